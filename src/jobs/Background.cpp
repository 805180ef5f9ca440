#include "jobs/Background.h"

namespace osmira::jobs {

Background::~Background()
{
    m_alive.reset();
    if (m_thread) {
        m_stop->request();
        m_thread->wait();
    }
}

void Background::stop()
{
    if (m_stop)
        m_stop->request();
}

void Background::wait()
{
    if (m_thread)
        m_thread->wait();
}

void Background::release()
{
    m_thread->wait(); // finished is told just before the thread's last step
    m_thread.reset();
    m_stop.reset();
}

void Background::launch(QObject* context, std::function<void(const StopFlag&)> work, std::function<void()> done,
                        QThread::Priority priority)
{
    m_stop = std::make_shared<StopFlag>();
    m_thread.reset(QThread::create([stop = m_stop, work = std::move(work)] { work(*stop); }));
    // A connection to the context ends with the context, and Qt drops a queued call to an object that is gone.
    QObject::connect(
        m_thread.get(), &QThread::finished, context,
        [this, alive = std::weak_ptr<char>(m_alive), done = std::move(done)] {
            if (alive.expired())
                return;
            release();
            done();
        },
        Qt::QueuedConnection);
    m_thread->start(priority);
}

} // namespace osmira::jobs
