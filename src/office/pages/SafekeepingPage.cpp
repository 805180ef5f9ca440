/*
 * Builds the safekeeping page: buttons for a backup, a check, a restore, a CSV export and copies
 * to or from a server, a panel for the running job, and a group for the daily backup settings.
 * Each job handler first gathers its paths or answers on the window's thread, then hands a lambda
 * to run. run disables the job widgets, starts the lambda on m_background and routes its outcome
 * to finish. While the job works, a Watch sends its steps and throttled progress back through
 * queued calls to showStep and showProgress. finish re-enables the widgets, shows the outcome,
 * emits jobFinished and calls the one-shot follow-up m_then, which restore uses to chain its check
 * into a confirmation and then the real restore.
 */
#include "office/pages/SafekeepingPage.h"

#include "data/Shop.h"
#include "office/common/OwnerJobs.h"
#include "office/common/ProgressPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <memory>
#include <utility>

namespace osmira::office {

namespace {

// Watch queues a progress report only when the value on this scale changes, so a job that counts
// millions of rows still causes a bounded number of repaints for a known total.
constexpr int kBarSteps = 1000; // the bar's own scale, whatever the job counts in

// Shared by the backup, restore and copy-from-server dialogs: database files first, then any file.
const QString kDatabaseFilter = QStringLiteral("Osmira 資料庫 (*.mdb);;所有檔案 (*)");

// The button is created without a parent; it gets one when the layout holding it is set on a group
// box or on the page, and its object name lets the widget be found by name.
QPushButton* button(const QString& name, const QString& text)
{
    auto* b = new QPushButton(text);
    b->setObjectName(name);
    return b;
}

} // namespace

// What a running job tells the page, carried over to the window's thread. Only a change the owner can see is sent:
// a check calls in thousands of times a second.
class SafekeepingPage::Watch final : public JobWatch {
public:
    // m_stop refers to the flag that run's background lambda receives; the Watch is a local of
    // that lambda, so the reference lives as long as the job does.
    Watch(SafekeepingPage* page, const jobs::StopFlag& stop) : m_page(page), m_stop(stop) {}

    void step(const QString& text) override
    {
        // A new step restarts the throttling, so the first progress report of the new phase is
        // sent even if it lands on the same step as the last report of the previous phase.
        m_lastStep = -1;
        // The text is captured by value, so it is still there when the queued call runs on the
        // page's thread.
        QMetaObject::invokeMethod(
            m_page, [page = m_page, text] { page->showStep(text); }, Qt::QueuedConnection);
    }
    void progress(qint64 done, qint64 total, qint64) override
    {
        // With a known total, done is scaled onto 0..kBarSteps and clamped, e.g. done 3 of total 7
        // gives 3*1000/7 = 428. With no total, done is wrapped modulo kBarSteps so that a count
        // without an end still changes the value.
        const int step = total > 0 ? static_cast<int>(qBound(qint64(0), done * kBarSteps / total, qint64(kBarSteps)))
                                   : static_cast<int>(done % kBarSteps);
        // Reports that would not move the bar are dropped here, on the job's thread, before any
        // queued call is made.
        if (step == m_lastStep)
            return;
        m_lastStep = step;
        // Only done and total go over. showProgress ignores reports without a total, so in that
        // case the modulo value only decides when a report is sent.
        QMetaObject::invokeMethod(
            m_page, [page = m_page, done, total] { page->showProgress(done, total); }, Qt::QueuedConnection);
    }
    // Answers from the StopFlag that m_background handed to this job.
    bool cancelled() const override { return m_stop.requested(); }

private:
    SafekeepingPage* m_page;
    const jobs::StopFlag& m_stop;
    // -1 never equals a step computed from non-negative counts, so the first report after
    // construction or after step() always goes out.
    int m_lastStep = -1;
};

// m_shop is the database path, taken once from the services; every job lambda captures its own
// copy of this string, not the page.
SafekeepingPage::SafekeepingPage(const Services& services, const QString& shopFolder, QWidget* parent)
    : QWidget(parent), m_services(services), m_shop(services.db.path()), m_shopFolder(shopFolder)
{
    setObjectName(QStringLiteral("safekeepingPage"));

    auto* shopBox = new QGroupBox(QStringLiteral("本店資料：%1").arg(describeShop(m_shop)));
    m_backupButton = button(QStringLiteral("backupButton"), QStringLiteral("立即備份…"));
    m_checkButton = button(QStringLiteral("checkButton"), QStringLiteral("檢查資料庫"));
    m_restoreButton = button(QStringLiteral("restoreButton"), QStringLiteral("從備份還原…"));
    m_exportTableCombo = new QComboBox;
    m_exportTableCombo->setObjectName(QStringLiteral("exportTableCombo"));
    // The combo's current index is what exportTable passes as the table number, so the items must
    // keep the order exportTableLabels gives.
    m_exportTableCombo->addItems(exportTableLabels());
    m_exportButton = button(QStringLiteral("exportButton"), QStringLiteral("匯出成 CSV…"));
    auto* shopRow = new QHBoxLayout;
    shopRow->addWidget(m_backupButton);
    shopRow->addWidget(m_checkButton);
    shopRow->addWidget(m_restoreButton);
    shopRow->addSpacing(24);
    shopRow->addWidget(new QLabel(QStringLiteral("資料表：")));
    shopRow->addWidget(m_exportTableCombo);
    shopRow->addWidget(m_exportButton);
    shopRow->addStretch();
    shopBox->setLayout(shopRow);

    auto* serverBox = new QGroupBox(QStringLiteral("搬到伺服器或從伺服器搬回"));
    // Prefilled from the server setting kept for the shop folder.
    m_serverEdit = new QLineEdit(serverSettingOf(m_shopFolder));
    m_serverEdit->setObjectName(QStringLiteral("serverEdit"));
    m_serverEdit->setPlaceholderText(QStringLiteral("host=主機 dbname=資料庫 user=使用者（密碼放在 ~/.pgpass）"));
    m_copyToServerButton = button(QStringLiteral("copyToServerButton"), QStringLiteral("把本店複製到這台伺服器"));
    m_copyFromServerButton =
        button(QStringLiteral("copyFromServerButton"), QStringLiteral("從這台伺服器複製成新檔案…"));
    auto* serverLayout = new QVBoxLayout;
    auto* serverForm = new QFormLayout;
    serverForm->addRow(QStringLiteral("伺服器連線設定："), m_serverEdit);
    serverLayout->addLayout(serverForm);
    auto* serverRow = new QHBoxLayout;
    serverRow->addWidget(m_copyToServerButton);
    serverRow->addWidget(m_copyFromServerButton);
    serverRow->addStretch();
    serverLayout->addLayout(serverRow);
    serverBox->setLayout(serverLayout);

    auto* jobBox = new QGroupBox(QStringLiteral("進行中的工作"));
    m_panel = new ProgressPanel(QStringLiteral("目前沒有進行中的工作。"));
    // Object names on the panel's parts let them be found by name, like the page's own widgets.
    m_panel->waitingText()->setObjectName(QStringLiteral("waitingLabel"));
    m_panel->bar()->setObjectName(QStringLiteral("jobProgressBar"));
    m_panel->cancelButton()->setObjectName(QStringLiteral("cancelButton"));
    m_resultLabel = new QLabel;
    m_resultLabel->setObjectName(QStringLiteral("resultLabel"));
    m_resultLabel->setWordWrap(true);
    // Selectable, so the owner can copy a file name or an error out of the outcome.
    m_resultLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_problemsText = new QPlainTextEdit;
    m_problemsText->setObjectName(QStringLiteral("problemsText"));
    m_problemsText->setReadOnly(true);
    // Stays hidden until an outcome carries problems; run clears it and hides it again for the
    // next job.
    m_problemsText->hide();
    auto* jobLayout = new QVBoxLayout;
    jobLayout->addWidget(m_panel);
    jobLayout->addWidget(m_resultLabel);
    jobLayout->addWidget(m_problemsText);
    jobBox->setLayout(jobLayout);

    // The daily settings are read once, here; saveDailySettings writes what the widgets hold and
    // does not read them back.
    const jobs::DailyBackupSettings daily = dailyBackupSettings(m_shopFolder);
    auto* dailyBox = new QGroupBox(QStringLiteral("每日自動備份"));
    m_dailyOnCheck = new QCheckBox(QStringLiteral("每天第一次開啟櫃台或後台時，自動備份一份並檢查"));
    m_dailyOnCheck->setObjectName(QStringLiteral("dailyOnCheck"));
    m_dailyOnCheck->setChecked(daily.on);
    m_dailyFolderEdit = new QLineEdit(daily.folder);
    m_dailyFolderEdit->setObjectName(QStringLiteral("dailyFolderEdit"));
    m_dailyFolderButton = button(QStringLiteral("dailyFolderButton"), QStringLiteral("選擇資料夾…"));
    m_dailyKeepSpin = new QSpinBox;
    m_dailyKeepSpin->setObjectName(QStringLiteral("dailyKeepSpin"));
    // Because setRange comes before setValue, a stored keep count outside 1..kMostKept is clamped
    // by the spin box to the nearest end.
    m_dailyKeepSpin->setRange(1, jobs::DailyBackupSettings::kMostKept);
    m_dailyKeepSpin->setValue(daily.keep);
    m_dailyKeepSpin->setSuffix(QStringLiteral(" 份"));
    m_dailySaveButton = button(QStringLiteral("dailySaveButton"), QStringLiteral("儲存設定"));
    m_dailyStatusLabel = new QLabel;
    m_dailyStatusLabel->setObjectName(QStringLiteral("dailyStatusLabel"));
    m_dailyStatusLabel->setWordWrap(true);
    // A refusal already recorded for the stored daily setting is shown in red as soon as the page
    // opens, before any save.
    if (const QString refused = jobs::refusedDailyBackupSetting(m_shopFolder); !refused.isEmpty()) {
        m_dailyStatusLabel->setStyleSheet(QStringLiteral("color: #c00000;"));
        m_dailyStatusLabel->setText(refused);
    }
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(m_dailyFolderEdit, 1);
    folderRow->addWidget(m_dailyFolderButton);
    auto* dailyForm = new QFormLayout;
    dailyForm->addRow(m_dailyOnCheck);
    dailyForm->addRow(QStringLiteral("備份放在："), folderRow);
    auto* keepRow = new QHBoxLayout;
    keepRow->addWidget(m_dailyKeepSpin);
    keepRow->addStretch();
    dailyForm->addRow(QStringLiteral("保留最近："), keepRow);
    auto* saveRow = new QHBoxLayout;
    saveRow->addWidget(m_dailySaveButton);
    saveRow->addStretch();
    dailyForm->addRow(saveRow);
    dailyForm->addRow(m_dailyStatusLabel);
    dailyForm->addRow(
        new QLabel(QStringLiteral("備份檔名是當天的日期（Osmira備份-年-月-日.mdb）；只會刪除這樣命名的舊備份，"
                                  "資料夾裡的其他檔案都不會動。")));
    dailyBox->setLayout(dailyForm);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(shopBox);
    layout->addWidget(serverBox);
    layout->addWidget(jobBox);
    layout->addWidget(dailyBox);
    layout->addStretch();

    connect(m_backupButton, &QPushButton::clicked, this, &SafekeepingPage::backUp);
    connect(m_checkButton, &QPushButton::clicked, this, &SafekeepingPage::check);
    connect(m_restoreButton, &QPushButton::clicked, this, &SafekeepingPage::restore);
    connect(m_exportButton, &QPushButton::clicked, this, &SafekeepingPage::exportTable);
    connect(m_copyToServerButton, &QPushButton::clicked, this, &SafekeepingPage::copyToServer);
    connect(m_copyFromServerButton, &QPushButton::clicked, this, &SafekeepingPage::copyFromServer);
    // Cancelling comes from the panel's own button through cancelRequested, not from a button
    // owned by the page.
    connect(m_panel, &ProgressPanel::cancelRequested, this, &SafekeepingPage::cancel);
    connect(m_dailyFolderButton, &QPushButton::clicked, this, &SafekeepingPage::chooseDailyFolder);
    connect(m_dailySaveButton, &QPushButton::clicked, this, &SafekeepingPage::saveDailySettings);
}

// The window is closing: the handle stops the job at its next piece and waits, and nothing it was making is left.
SafekeepingPage::~SafekeepingPage() = default;

void SafekeepingPage::backUp()
{
    // Without a files service there is no dialog to ask for a target, so the click does nothing.
    if (!m_services.files)
        return;
    // Named by the day and the time, so a second backup the same day gets a name of its own; not as the daily
    // backup names its own copies, which it may remove later.
    const QString suggested =
        QDir(m_shopFolder).filePath(timedName(QStringLiteral("本店備份"), now(), QStringLiteral(".mdb")));
    // An empty path means the dialog was dismissed; nothing is written and no message is shown.
    const QString target = m_services.files->saveFile(QStringLiteral("備份到哪個檔案"), suggested, kDatabaseFilter);
    if (target.isEmpty())
        return;
    // The answer carries go, a refusal text and replace; replace travels into the job unchanged.
    const WriteAnswer answer = askToReplace(target, m_shop, m_services.messages);
    if (!answer.go) {
        // finish is called with no job running, so the result label still says why nothing
        // happened. A refusal text from askToReplace is shown as is; otherwise the message names
        // the file that was not replaced.
        finish({false,
                answer.refusal.isEmpty()
                    ? QStringLiteral("沒有取代「%1」，沒有備份。").arg(QFileInfo(target).fileName())
                    : answer.refusal,
                {}});
        return;
    }
    // The lambda captures m_shop, target and replace by value, not this, because it runs on the
    // job's thread.
    run(QStringLiteral("正在備份到「%1」……").arg(QFileInfo(target).fileName()),
        [shop = m_shop, target, replace = answer.replace](JobWatch& watch) {
            return backupShop(shop, target, replace, watch);
        });
}

void SafekeepingPage::check()
{
    // The check's verdict and any problems it lists reach the owner through finish.
    run(QStringLiteral("正在檢查%1……").arg(describeShop(m_shop)),
        [shop = m_shop](JobWatch& watch) { return checkShop(shop, watch); });
}

void SafekeepingPage::restore()
{
    if (!m_services.files)
        return;
    const QString backup =
        m_services.files->openFile(QStringLiteral("選擇要還原的備份檔"), m_shopFolder, kDatabaseFilter);
    if (backup.isEmpty())
        return;
    // First what the backup holds and whether it is whole; the owner decides on that.
    run(
        QStringLiteral("正在檢查備份檔「%1」……").arg(QFileInfo(backup).fileName()),
        [shop = m_shop, backup](JobWatch& watch) { return lookIntoBackup(shop, backup, watch); },
        [this, backup](const JobOutcome& outcome) {
            if (outcome.ok)
                confirmRestore(backup, outcome.text);
        });
}

void SafekeepingPage::confirmRestore(const QString& backup, const QString& contents)
{
    using Answer = MessageBox::Answer;
    // Taken once so that the kept-aside name in the question and the time handed to restoreShop
    // come from the same moment; a second reading could differ by a second, or by a day.
    const QDateTime now = QDateTime::currentDateTime();
    // A file shop is kept aside under a new name, while a server shop is overwritten in place;
    // this decides both the wording and whether a second question is asked.
    const bool file = isFileShop(m_shop);
    const QString question =
        file ? QStringLiteral("%1\n\n要用這個備份取代本店嗎？目前的資料庫檔案會改名為「%2」留存，不會刪除。"
                              "還原之前請先關閉所有櫃台；還原之後後台會關閉，請再開啟。")
                   .arg(contents, keptAsideFileName(m_shop, now))
             : QStringLiteral("%1\n\n要用這個備份取代%2上的本店嗎？還原之前請先關閉所有櫃台和其他後台；"
                              "還原之後後台會關閉，請再開啟。")
                   .arg(contents, describeShop(m_shop));
    // No is the default, so anything but an explicit Yes, including closing the box, leaves the
    // shop untouched.
    if (m_services.messages.askYesNo(question, MessageBox::Icon::Question, Answer::No, QStringLiteral("從備份還原")) !=
        Answer::Yes) {
        finish({false, QStringLiteral("沒有還原，本店保持原樣。"), {}});
        return;
    }
    // A server's shop is not kept aside: its rows are replaced in place, so the owner is asked a second time.
    if (!file && m_services.messages.askYesNo(
                     QStringLiteral("伺服器上本店現在的資料會全部換成備份的內容，不會另外留存（需要的話請先按「立即"
                                    "備份…」）。確定要還原嗎？"),
                     MessageBox::Icon::Warning, Answer::No, QStringLiteral("從備份還原")) != Answer::Yes) {
        finish({false, QStringLiteral("沒有還原，本店保持原樣。"), {}});
        return;
    }
    // Sent before the job starts, so listeners can stop writing to the shop before restoreShop
    // begins.
    emit restoreStarting();
    run(
        QStringLiteral("正在用「%1」還原……").arg(QFileInfo(backup).fileName()),
        [shop = m_shop, backup, now](JobWatch& watch) { return restoreShop(shop, backup, now, watch); },
        [this](const JobOutcome& outcome) {
            if (!outcome.ok)
                return;
            m_services.messages.inform(outcome.text +
                                           QStringLiteral("\n\n後台現在會關閉，請再開啟；各櫃台也請重新開啟。"),
                                       QStringLiteral("從備份還原"));
            emit shopRestored();
        });
}

void SafekeepingPage::exportTable()
{
    if (!m_services.files)
        return;
    // The row number is what the job gets as the table; the label text only names the suggested
    // file, as the label plus the day and time with .csv.
    const int table = m_exportTableCombo->currentIndex();
    const QString suggested =
        QDir(m_shopFolder).filePath(timedName(m_exportTableCombo->currentText(), now(), QStringLiteral(".csv")));
    const QString target =
        m_services.files->saveFile(QStringLiteral("匯出到哪個 CSV 檔"), suggested, QStringLiteral("CSV 檔 (*.csv)"));
    if (target.isEmpty())
        return;
    const WriteAnswer answer = askToReplace(target, m_shop, m_services.messages);
    if (!answer.go) {
        finish({false,
                answer.refusal.isEmpty()
                    ? QStringLiteral("沒有取代「%1」，沒有匯出。").arg(QFileInfo(target).fileName())
                    : answer.refusal,
                {}});
        return;
    }
    run(QStringLiteral("正在匯出到「%1」……").arg(QFileInfo(target).fileName()),
        [shop = m_shop, table, target, replace = answer.replace](JobWatch& watch) {
            // Qualified with office:: because the member exportTable would otherwise hide the free
            // function of the same name inside the class.
            return office::exportTable(shop, table, target, replace, watch);
        });
}

void SafekeepingPage::copyToServer()
{
    const QString server = m_serverEdit->text().trimmed();
    // A blank field, or one that isFileShop takes for a file, is refused before any job starts,
    // with a hint showing the expected host, dbname and user fields.
    if (server.isEmpty() || isFileShop(server)) {
        finish({false, QStringLiteral("請先填入伺服器的連線設定（例如 host=主機 dbname=資料庫 user=使用者）。"), {}});
        return;
    }
    // copyShop takes the source first and the target second: here the current shop goes onto the
    // server.
    run(QStringLiteral("正在把本店複製到%1……").arg(describeShop(server)),
        [shop = m_shop, server](JobWatch& watch) { return copyShop(shop, server, watch); });
}

void SafekeepingPage::copyFromServer()
{
    const QString server = m_serverEdit->text().trimmed();
    if (server.isEmpty() || isFileShop(server)) {
        finish({false, QStringLiteral("請先填入伺服器的連線設定（例如 host=主機 dbname=資料庫 user=使用者）。"), {}});
        return;
    }
    // The server is checked before the files service, so an empty field gets its message even when
    // there is no dialog to show.
    if (!m_services.files)
        return;
    const QString target = m_services.files->saveFile(
        QStringLiteral("複製成哪個新檔案"),
        QDir(m_shopFolder).filePath(timedName(QStringLiteral("伺服器的複本"), now(), QStringLiteral(".mdb"))),
        kDatabaseFilter);
    if (target.isEmpty())
        return;
    // Here the server is the source and the new file is the target; the current shop takes no
    // part, so m_shop is not captured.
    run(QStringLiteral("正在把%1複製到「%2」……").arg(describeShop(server), QFileInfo(target).fileName()),
        [server, target](JobWatch& watch) { return copyShop(server, target, watch); });
}

QDateTime SafekeepingPage::now() const
{
    // The date comes from the services clock and the time from the system, e.g. a clock set to the
    // 3rd at a system time of 14:05 gives the 3rd at 14:05.
    return QDateTime(m_services.clock.today(), QTime::currentTime());
}

void SafekeepingPage::cancel()
{
    // With nothing running, a stray cancel is ignored, so m_cancelling is only ever set while a
    // job exists.
    if (!m_background.running())
        return;
    // Set before stop, so that step texts already queued are dropped by showStep instead of
    // covering the cancelling message.
    m_cancelling = true;
    m_background.stop();
    m_panel->cancelling(QStringLiteral("正在取消，等工作停在安全的地方……"));
}

void SafekeepingPage::chooseDailyFolder()
{
    if (!m_services.files)
        return;
    // The dialog starts from the typed folder, or from the shop folder when the field is empty; a
    // dismissed dialog returns empty and leaves the field as it was.
    const QString folder =
        m_services.files->folder(QStringLiteral("每日備份放在哪個資料夾"),
                                 m_dailyFolderEdit->text().isEmpty() ? m_shopFolder : m_dailyFolderEdit->text());
    if (!folder.isEmpty())
        m_dailyFolderEdit->setText(folder);
}

void SafekeepingPage::saveDailySettings()
{
    jobs::DailyBackupSettings settings;
    settings.on = m_dailyOnCheck->isChecked();
    settings.folder = m_dailyFolderEdit->text().trimmed();
    settings.keep = m_dailyKeepSpin->value();
    // An empty string means the settings were saved; anything else is the reason they were not,
    // shown in red. Either way the widgets keep what was typed.
    const QString refusal = saveDailyBackupSettings(m_shopFolder, settings);
    m_dailyStatusLabel->setStyleSheet(refusal.isEmpty() ? QString() : QStringLiteral("color: #c00000;"));
    if (!refusal.isEmpty())
        m_dailyStatusLabel->setText(refusal);
    else if (settings.on)
        m_dailyStatusLabel->setText(QStringLiteral("已儲存：每天第一次開啟時備份到「%1」，保留最近 %2 份。")
                                        .arg(settings.folder)
                                        .arg(settings.keep));
    else
        m_dailyStatusLabel->setText(QStringLiteral("已儲存：不自動備份。"));
}

void SafekeepingPage::run(const QString& waitingFor, std::function<JobOutcome(JobWatch&)> job,
                          std::function<void(const JobOutcome&)> then)
{
    // One job at a time: a second call while a job runs is dropped together with its then, so the
    // running job's m_then is never replaced.
    if (m_background.running())
        return;
    m_cancelling = false;
    // Stored before the start; finish takes it out, so it fires once, for this job only.
    m_then = std::move(then);
    setJobsEnabled(false);
    m_resultLabel->clear();
    m_problemsText->clear();
    m_problemsText->hide();
    m_panel->begin(waitingFor); // the bar moves until the job says how far it has come
    // The Watch is built inside the background lambda, on that thread's stack, so its StopFlag
    // reference stays valid for the whole job; the last lambda hands the outcome to finish.
    m_background.start(
        this,
        [this, job = std::move(job)](const jobs::StopFlag& stop) {
            Watch watch(this, stop);
            return job(watch);
        },
        [this](const JobOutcome& outcome) { finish(outcome); });
}

void SafekeepingPage::showStep(const QString& text)
{
    // A queued step can arrive after the job ended or after cancelling began; both are dropped so
    // they do not cover the final text or the cancelling text.
    if (!m_background.running() || m_cancelling)
        return;
    m_panel->waitFor(text);
}

void SafekeepingPage::showProgress(qint64 done, qint64 total)
{
    // Reports without a total leave the panel as begin set it, and late reports arriving after the
    // job ended are dropped.
    if (!m_background.running() || total <= 0)
        return;
    m_panel->showProgress(done, total);
}

void SafekeepingPage::finish(const JobOutcome& outcome)
{
    // finish also serves the handlers' refusals, when no job ran at all, so nothing here depends
    // on m_background having run.
    setJobsEnabled(true);
    m_panel->end(outcome.ok);
    m_resultLabel->setText(outcome.text);
    m_resultLabel->setStyleSheet(outcome.ok ? QString() : QStringLiteral("color: #c00000;"));
    if (!outcome.problems.isEmpty()) {
        m_problemsText->setPlainText(outcome.problems.join(QLatin1Char('\n')));
        m_problemsText->show();
    }
    // Sent for refusals without a job as well, with ok false.
    emit jobFinished(outcome.ok);
    // std::exchange empties m_then before the call, so a then that starts another job through run,
    // as restore's confirmation does, keeps the follow-up it stores for that next job.
    if (auto then = std::exchange(m_then, {}))
        then(outcome);
}

void SafekeepingPage::setJobsEnabled(bool enabled)
{
    // The daily-backup widgets are not in this list, so they stay usable while a job runs.
    for (QWidget* w : {static_cast<QWidget*>(m_backupButton), static_cast<QWidget*>(m_checkButton),
                       static_cast<QWidget*>(m_restoreButton), static_cast<QWidget*>(m_exportButton),
                       static_cast<QWidget*>(m_exportTableCombo), static_cast<QWidget*>(m_copyToServerButton),
                       static_cast<QWidget*>(m_copyFromServerButton), static_cast<QWidget*>(m_serverEdit)})
        w->setEnabled(enabled);
}

} // namespace osmira::office
