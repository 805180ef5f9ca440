#pragma once

#include <QObject>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace osmira::jobs {

// Asked by the window's thread, read by the work between its steps: the work decides where it can stop cleanly.
class StopFlag {
public:
    void request() { m_stop.store(true); }
    bool requested() const { return m_stop.load(); }

private:
    std::atomic<bool> m_stop{false};
};

// The one way the programs run long work: work(const StopFlag&) on a thread of its own, then done(result) on the
// thread of a context object (a window, a page), through the event loop. The owner holds one of these as a member:
// dropping it asks the work to stop and waits, so the work never outlives what it reads; a context gone first
// (or a dropped handle) gets no callback.
class Background {
public:
    Background() = default;
    ~Background();
    Q_DISABLE_COPY_MOVE(Background)

    // Starts the work unless some is running (then returns false and nothing starts).
    template <typename Work, typename Done>
    bool start(QObject* context, Work work, Done done, QThread::Priority priority = QThread::InheritPriority);

    bool running() const { return m_thread != nullptr; }
    // Asks the running work to stop; done still comes, with what the work returned.
    void stop();
    // Blocks until the running work has returned (done comes later, through the event loop).
    void wait();

private:
    void launch(QObject* context, std::function<void(const StopFlag&)> work, std::function<void()> done,
                QThread::Priority priority);
    void release();

    std::unique_ptr<QThread> m_thread;
    std::shared_ptr<StopFlag> m_stop;
    // Lives as long as this handle: a callback that arrives after the handle is gone finds it expired.
    std::shared_ptr<char> m_alive = std::make_shared<char>();
};

template <typename Work, typename Done>
bool Background::start(QObject* context, Work work, Done done, QThread::Priority priority)
{
    if (running())
        return false;
    using Result = std::invoke_result_t<Work&, const StopFlag&>;
    if constexpr (std::is_void_v<Result>) {
        launch(context, std::move(work), std::move(done), priority);
    } else {
        auto result = std::make_shared<std::optional<Result>>();
        launch(
            context, [result, work = std::move(work)](const StopFlag& stop) mutable { result->emplace(work(stop)); },
            [result, done = std::move(done)]() mutable { done(std::move(**result)); }, priority);
    }
    return true;
}

} // namespace osmira::jobs
