#pragma once

#include "office/common/OwnerJobs.h"

#include <QCoreApplication>

#include <atomic>
#include <functional>
#include <memory>

namespace osmira::office {

// A long job's news from its thread to the window's: progress is posted to the window's thread as it comes (shown
// there, where the window checks that it still exists), refused rows are kept for the end, and the job stops when
// the window sets stop.
class PostedWatch final : public JobWatch {
public:
    using Shown = std::function<void(qint64 done, qint64 total, qint64 rows)>;

    PostedWatch(Shown shown, std::shared_ptr<std::atomic<bool>> stop)
        : m_shown(std::move(shown)), m_stop(std::move(stop))
    {
    }

    void progress(qint64 done, qint64 total, qint64 rows) override
    {
        // Posted to the application, which outlives every window: the window may be gone by the time it arrives.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [shown = m_shown, done, total, rows] { shown(done, total, rows); },
            Qt::QueuedConnection);
    }
    void refused(const QString& text) override { refusals.add(text); }
    bool cancelled() const override { return m_stop->load(); }

    RefusalList refusals; // read once the job is over

private:
    Shown m_shown;
    std::shared_ptr<std::atomic<bool>> m_stop;
};

} // namespace osmira::office
