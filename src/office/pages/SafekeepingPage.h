#pragma once

#include "jobs/Background.h"
#include "widgets/Platform.h"

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace osmira::office {

class JobWatch;
class ProgressPanel;
struct JobOutcome;

// Keeping the shop safe: a backup now, a check with its result in words, a backup put back in the shop's place, a table
// exported to CSV, the whole shop copied onto a server or from one into a new file, and the settings of the automatic
// daily backup. Each job runs on a thread of its own with its own connections, one at a time: the page says what it
// waits for, shows how far the job has come and can stop it, and a stopped job leaves nothing half-made.
class SafekeepingPage : public QWidget {
    Q_OBJECT

public:
    // shopFolder: the folder the back office started in, where the daily backup's settings are kept.
    SafekeepingPage(const Services& services, const QString& shopFolder, QWidget* parent = nullptr);
    ~SafekeepingPage() override;

    bool busy() const { return m_background.running(); }

signals:
    // A job has ended and its outcome is shown.
    void jobFinished(bool ok);
    // A restore is about to put a backup in the shop's place: nothing else of the back office may write meanwhile.
    void restoreStarting();
    // A backup now stands in the shop's place: every connection the back office holds reads the shop as it was, so
    // the back office must start again. The owner has been told so.
    void shopRestored();

private:
    class Watch;

    void backUp();
    void check();
    void restore();
    void confirmRestore(const QString& backup, const QString& contents);
    void exportTable();
    void copyToServer();
    void copyFromServer();
    void cancel();
    // The shop's day (the clock's) at this time of day: what the suggested names carry.
    QDateTime now() const;
    void chooseDailyFolder();
    void saveDailySettings();

    // Starts a job on its own thread: waitingFor says what the page waits for until the job names its first step.
    // then, when set, hears the outcome once it is shown.
    void run(const QString& waitingFor, std::function<JobOutcome(JobWatch&)> job,
             std::function<void(const JobOutcome&)> then = {});
    // Called on the window's thread as the job reports.
    void showStep(const QString& text);
    void showProgress(qint64 done, qint64 total);
    void finish(const JobOutcome& outcome);
    void setJobsEnabled(bool enabled);

    Services m_services;
    QString m_shop;
    QString m_shopFolder;

    QPushButton* m_backupButton = nullptr;
    QPushButton* m_checkButton = nullptr;
    QPushButton* m_restoreButton = nullptr;
    QComboBox* m_exportTableCombo = nullptr;
    QPushButton* m_exportButton = nullptr;
    QLineEdit* m_serverEdit = nullptr;
    QPushButton* m_copyToServerButton = nullptr;
    QPushButton* m_copyFromServerButton = nullptr;

    ProgressPanel* m_panel = nullptr;
    QLabel* m_resultLabel = nullptr;
    QPlainTextEdit* m_problemsText = nullptr;

    QCheckBox* m_dailyOnCheck = nullptr;
    QLineEdit* m_dailyFolderEdit = nullptr;
    QPushButton* m_dailyFolderButton = nullptr;
    QSpinBox* m_dailyKeepSpin = nullptr;
    QPushButton* m_dailySaveButton = nullptr;
    QLabel* m_dailyStatusLabel = nullptr;

    jobs::Background m_background;
    // The owner asked to stop: the steps the job still tells are not shown over the words that say so.
    bool m_cancelling = false;
    std::function<void(const JobOutcome&)> m_then;
};

} // namespace osmira::office
