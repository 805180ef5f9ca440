#include "office/common/ShopWorker.h"

#include "data/Shop.h"

#include <memory>

namespace osmira::office {

ShopWorker::ShopWorker(QString location, QObject* parent) : QObject(parent), m_location(std::move(location))
{
    // The connection lives on this one worker for the page's life: a queue of jobs, not a thread per job.
    m_worker.start(
        this, [this](const jobs::StopFlag&) { serve(); }, [] {});
}

ShopWorker::~ShopWorker()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_queue.clear();
    }
    m_wake.notify_one();
    // The job that runs ends, and the connection is closed on the worker with nobody else left to use it.
    m_worker.wait();
}

void ShopWorker::run(std::function<void(Shop&)> work, QObject* context, Done done)
{
    ++m_running;
    {
        const std::lock_guard lock(m_mutex);
        m_queue.push_back(Job{std::move(work), QPointer<QObject>(context), std::move(done)});
    }
    m_wake.notify_one();
}

void ShopWorker::serve()
{
    std::unique_ptr<Shop> db;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return m_stopping || !m_queue.empty(); });
        if (m_stopping)
            return;
        Job job = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        std::optional<DataError> error;
        try {
            if (!db)
                db = Shop::openExisting(m_location);
            job.work(*db);
        } catch (const DataError& e) {
            error = e;
        }
        // Back on the window's thread through the worker itself: its count is kept even when the asker is gone,
        // and a note still on its way when the page goes is dropped with it.
        QMetaObject::invokeMethod(
            this, [this, job = std::move(job), error] { ended(job, error); }, Qt::QueuedConnection);
        lock.lock();
    }
}

void ShopWorker::ended(const Job& job, const std::optional<DataError>& error)
{
    --m_running;
    if (job.asker)
        job.done(error);
}

} // namespace osmira::office
