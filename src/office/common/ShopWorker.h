#pragma once

#include "data/DataError.h"
#include "jobs/Background.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

namespace osmira {
class Shop;
}

namespace osmira::office {

// A page's writes off the window's thread: one worker of jobs::Background for the page's life, with a connection
// of its own to the shop, opened at the first job, so that a save or an import never freezes the window. Jobs
// wait in a queue and run one after another, on that one connection.
class ShopWorker : public QObject {
    Q_OBJECT

public:
    // What a job ends with: nothing, or the shop's refusal (opening the shop included).
    using Done = std::function<void(const std::optional<DataError>& error)>;

    explicit ShopWorker(QString location, QObject* parent = nullptr);
    // Waits for the job that runs; jobs not begun yet are dropped.
    ~ShopWorker() override;

    // Runs work on the worker over its connection, then done on the window's thread. A DataError thrown by the
    // work comes to done; done is not called once context is gone.
    void run(std::function<void(Shop&)> work, QObject* context, Done done);

    bool busy() const { return m_running > 0; }

private:
    struct Job {
        std::function<void(Shop&)> work;
        QPointer<QObject> asker;
        Done done;
    };

    void serve(); // the worker's side: takes the jobs in turn until the page goes
    void ended(const Job& job, const std::optional<DataError>& error);

    QString m_location;
    int m_running = 0; // the window's count: jobs asked for whose done has not come yet

    // Between the window and the worker, under m_mutex.
    std::mutex m_mutex;
    std::condition_variable m_wake; // a job, or the end
    std::deque<Job> m_queue;
    bool m_stopping = false;
    jobs::Background m_worker;
};

} // namespace osmira::office
