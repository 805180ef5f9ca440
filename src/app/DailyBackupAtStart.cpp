#include "app/DailyBackupAtStart.h"

#include "jobs/DailyBackup.h"
#include "jobs/JobError.h"

namespace osmira {

namespace {

// Stops the copy when the run ends before it does.
class StopWhenAsked final : public jobs::JobListener {
public:
    explicit StopWhenAsked(const jobs::StopFlag& stop) : m_stop(stop) {}
    bool cancelled() const override { return m_stop.requested(); }

private:
    const jobs::StopFlag& m_stop;
};

} // namespace

DailyBackupAtStart::DailyBackupAtStart(const QString& shop, const QString& shopFolder, const Clock& clock,
                                       MessageBox& messages, QObject* parent)
    : QObject(parent), m_shop(shop), m_shopFolder(shopFolder), m_clock(clock), m_messages(messages)
{
}

// The handle asks a copy under way to stop and waits for it.
DailyBackupAtStart::~DailyBackupAtStart() = default;

void DailyBackupAtStart::start()
{
    if (m_background.running())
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
    const QString shop = m_shop;
    const auto copy = [shop, settings, today](const jobs::StopFlag& stop) {
        try {
            StopWhenAsked listener(stop);
            jobs::runDailyBackup(shop, settings, today, listener);
        } catch (const DataError& e) {
            return e.message();
        } catch (const std::exception&) {
            return QStringLiteral("發生了無法預期的錯誤。");
        }
        return QString();
    };
    m_background.start(
        this, copy,
        [this](const QString& failure) {
            if (!failure.isEmpty())
                m_messages.inform(QStringLiteral("今天的自動備份沒有做成：%1\n櫃台照常可以使用。").arg(failure),
                                  QStringLiteral("每日自動備份"));
            emit finished(failure);
        },
        QThread::LowPriority);
}

} // namespace osmira
