#include "office/common/ShopWorker.h"

#include "data/Shop.h"

#include <QPointer>

namespace osmira::office {

// The worker thread's side: its connection, touched only on that thread.
class ShopWorker::Connection : public QObject {
public:
    explicit Connection(QString location) : m_location(std::move(location)) {}

    Shop& db()
    {
        if (!m_db)
            m_db = Shop::openExisting(m_location);
        return *m_db;
    }

private:
    QString m_location;
    std::unique_ptr<Shop> m_db;
};

ShopWorker::ShopWorker(QString location, QObject* parent) : QObject(parent), m_location(std::move(location))
{
    m_thread.setObjectName(QStringLiteral("shopWorker"));
    m_connection = new Connection(m_location);
    m_connection->moveToThread(&m_thread);
    m_thread.start();
}

ShopWorker::~ShopWorker()
{
    m_thread.quit();
    m_thread.wait();
    // The thread has ended: its connection is closed here, with nobody else left to use it.
    delete m_connection;
}

void ShopWorker::run(std::function<void(Shop&)> work, QObject* context, Done done)
{
    ++m_running;
    QPointer<QObject> asker(context);
    QMetaObject::invokeMethod(
        m_connection,
        [this, connection = m_connection, work = std::move(work), asker, done = std::move(done)] {
            std::optional<DataError> error;
            try {
                work(connection->db());
            } catch (const DataError& e) {
                error = e;
            }
            // Back on the window's thread, through the worker itself: its count is kept even when the asker is
            // gone.
            QMetaObject::invokeMethod(
                this,
                [this, asker, done, error] {
                    --m_running;
                    if (asker)
                        done(error);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

} // namespace osmira::office
