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
    m_failure.clear();
    m_notes.clear();
    m_thread = QThread::create([this, settings, today] {
        try {
            StopWhenAsked listener(m_stop);
            const jobs::DailyBackupResult made = jobs::runDailyBackup(m_shop, settings, today, listener, m_start);
            // Told once a day, with the copy: later starts that day find it made and say nothing.
            if (made.outcome == jobs::DailyBackupResult::Outcome::Made && !made.notes.isEmpty())
                m_notes = QStringLiteral("今天的自動備份已做成「%1」。\n%2")
                              .arg(made.file, made.notes.join(QLatin1Char('\n')));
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
        else if (!m_notes.isEmpty())
            m_messages.inform(m_notes, QStringLiteral("每日自動備份"));
        emit finished(m_failure);
    });
    m_thread->start(QThread::LowPriority);
}

} // namespace osmira
