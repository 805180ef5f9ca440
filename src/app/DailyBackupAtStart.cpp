#include "app/DailyBackupAtStart.h"

#include "jobs/DailyBackup.h"
#include "jobs/JobError.h"

#include <QThread>

namespace osmira {

namespace {

// Stops the copy when the run ends before it does.
class StopWhenAsked final : public jobs::JobListener {
public:
    explicit StopWhenAsked(const std::atomic<bool>& stop) : m_stop(stop) {}
    bool cancelled() const override { return m_stop.load(); }

private:
    const std::atomic<bool>& m_stop;
};

} // namespace

DailyBackupAtStart::DailyBackupAtStart(const QString& shop, const QString& shopFolder, const Clock& clock,
                                       MessageBox& messages, QObject* parent)
    : QObject(parent), m_shop(shop), m_shopFolder(shopFolder), m_clock(clock), m_messages(messages)
{
}

DailyBackupAtStart::~DailyBackupAtStart()
{
    if (m_thread) {
        m_stop = true;
        m_thread->wait();
        delete m_thread;
    }
}

void DailyBackupAtStart::start()
{
    if (m_thread)
        return;
    jobs::DailyBackupSettings settings;
    try {
        settings = jobs::readDailyBackupSettings(m_shopFolder);
    } catch (const std::exception&) {
        settings.on = false; // settings that cannot be read leave the backup off; the run goes on
    }
    if (!settings.on) {
        emit finished(QString());
        return;
    }
    const QDate today = m_clock.today();
    m_failure.clear();
    m_thread = QThread::create([this, settings, today] {
        try {
            StopWhenAsked listener(m_stop);
            jobs::runDailyBackup(m_shop, settings, today, listener);
        } catch (const DataError& e) {
            m_failure = e.message();
        } catch (const std::exception&) {
            m_failure = QStringLiteral("發生了無法預期的錯誤。");
        }
    });
    connect(m_thread, &QThread::finished, this, [this] {
        m_thread->deleteLater();
        m_thread = nullptr;
        if (!m_failure.isEmpty())
            m_messages.inform(QStringLiteral("今天的自動備份沒有做成：%1\n櫃台照常可以使用。").arg(m_failure),
                              QStringLiteral("每日自動備份"));
        emit finished(m_failure);
    });
    m_thread->start(QThread::LowPriority);
}

} // namespace osmira
