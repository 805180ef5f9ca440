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

// What the copy ended with: a failure, or what the owner is told besides the copy made.
struct CopyOutcome {
    QString failure;
    QString notes;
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
    const jobs::DailyBackupSettings settings = jobs::readDailyBackupSettings(m_shopFolder);
    if (const QString refused = jobs::refusedDailyBackupSetting(m_shopFolder); !refused.isEmpty()) {
        m_messages.inform(QStringLiteral("今天的自動備份沒有做成：%1\n櫃台照常可以使用。").arg(refused),
                          QStringLiteral("每日自動備份"));
        emit finished(refused);
        return;
    }
    if (!settings.on) {
        emit finished(QString());
        return;
    }
    const QDate today = m_clock.today();
    const QString shop = m_shop;
    const jobs::DailyBackupStart when = m_start;
    const auto copy = [shop, settings, today, when](const jobs::StopFlag& stop) {
        CopyOutcome outcome;
        try {
            StopWhenAsked listener(stop);
            const jobs::DailyBackupResult made = jobs::runDailyBackup(shop, settings, today, listener, when);
            // Told once a day, with the copy: later starts that day find it made and say nothing.
            if (made.outcome == jobs::DailyBackupResult::Outcome::Made && !made.notes.isEmpty())
                outcome.notes = QStringLiteral("今天的自動備份已做成「%1」。\n%2")
                                    .arg(made.file, made.notes.join(QLatin1Char('\n')));
        } catch (const DataError& e) {
            outcome.failure = e.message();
        } catch (const std::exception&) {
            outcome.failure = QStringLiteral("發生了無法預期的錯誤。");
        }
        return outcome;
    };
    m_background.start(
        this, copy,
        [this](const CopyOutcome& outcome) {
            if (!outcome.failure.isEmpty())
                m_messages.inform(
                    QStringLiteral("今天的自動備份沒有做成：%1\n櫃台照常可以使用。").arg(outcome.failure),
                    QStringLiteral("每日自動備份"));
            else if (!outcome.notes.isEmpty())
                m_messages.inform(outcome.notes, QStringLiteral("每日自動備份"));
            emit finished(outcome.failure);
        },
        QThread::LowPriority);
}

} // namespace osmira
