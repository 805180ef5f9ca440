/*
 * Runs a CSV import of films or members in a window-modal dialog, with both slow steps on the shop
 * worker so the window stays responsive. The file's encoding is detected first and preselected;
 * until that finishes, the encoding choice, 「開始匯入」 and 「關閉」 are all off. startImport runs
 * importCsv with a PostedWatch that carries progress back to the dialog and shares the m_stop
 * flag. That flag is set by 「取消」, by rejecting the dialog while a job runs, and by the destructor.
 * After a successful import the dialog emits imported and disables a second start.
 */
#include "office/common/CsvImport.h"

#include "data/Shop.h"
#include "office/common/OwnerJobs.h"
#include "office/common/PagedTableModel.h"
#include "office/common/PostedWatch.h"
#include "office/common/ProgressPanel.h"
#include "office/common/ShopWorker.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace osmira::office {

CsvImportDialog::CsvImportDialog(ImportTable table, const QString& file, ShopWorker& worker, QWidget* parent)
    : QDialog(parent), m_table(table),
      m_rowsNoun(table == ImportTable::Films ? QStringLiteral("影片") : QStringLiteral("會員")), m_file(file),
      m_worker(worker), m_stop(std::make_shared<std::atomic<bool>>(false))
{
    setObjectName(table == ImportTable::Films ? QStringLiteral("filmImportDialog")
                                              : QStringLiteral("memberImportDialog"));
    setWindowTitle(QStringLiteral("匯入%1 CSV").arg(m_rowsNoun));
    setWindowModality(Qt::WindowModal);

    m_fileLabel = new QLabel(QDir::toNativeSeparators(file), this);
    m_fileLabel->setObjectName(QStringLiteral("importFileLabel"));
    m_fileLabel->setWordWrap(true);
    m_encodingCombo = new QComboBox(this);
    m_encodingCombo->setObjectName(QStringLiteral("importEncodingCombo"));
    m_encodingCombo->addItem(encodingName(CsvEncoding::Utf8), int(CsvEncoding::Utf8));
    m_encodingCombo->addItem(encodingName(CsvEncoding::Big5), int(CsvEncoding::Big5));
    // Stays off until detectEncoding has finished.
    m_encodingCombo->setEnabled(false);
    m_startButton = new QPushButton(QStringLiteral("開始匯入"), this);
    m_startButton->setObjectName(QStringLiteral("startImportButton"));
    m_startButton->setEnabled(false);
    m_panel = new ProgressPanel(QString(), this);
    m_panel->waitingText()->setObjectName(QStringLiteral("importStatus"));
    m_panel->bar()->setObjectName(QStringLiteral("importProgress"));
    m_panel->cancelButton()->setObjectName(QStringLiteral("cancelImportButton"));
    m_errors = new QPlainTextEdit(this);
    m_errors->setObjectName(QStringLiteral("importErrors"));
    m_errors->setReadOnly(true);
    m_errors->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_errors->hide();
    m_closeButton = new QPushButton(QStringLiteral("關閉"), this);
    m_closeButton->setObjectName(QStringLiteral("closeImportButton"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("檔案："), m_fileLabel);
    form->addRow(QStringLiteral("編碼："), m_encodingCombo);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_startButton);
    buttons->addStretch();
    buttons->addWidget(m_closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    // The refused rows above the last word about them, which points up to them (「見上方」).
    layout->addWidget(m_errors, 1);
    layout->addWidget(m_panel);
    layout->addLayout(buttons);
    resize(620, 420);

    connect(m_startButton, &QPushButton::clicked, this, &CsvImportDialog::startImport);
    connect(m_panel, &ProgressPanel::cancelRequested, this, &CsvImportDialog::cancelImport);
    connect(m_closeButton, &QPushButton::clicked, this, &CsvImportDialog::reject);

    detectEncoding();
}

CsvImportDialog::~CsvImportDialog()
{
    // Asks any job still running to stop. The worker's copy of the flag outlives the dialog.
    m_stop->store(true);
}

void CsvImportDialog::reject()
{
    // 「關閉」 is disabled while running, so this branch is reached by Escape or the window's close
    // box. Those stop the job instead of closing, and the dialog stays open.
    if (m_running) {
        cancelImport();
        return;
    }
    QDialog::reject();
}

void CsvImportDialog::detectEncoding()
{
    // The file is read through to tell its encoding: a large one takes a moment, off the window's thread.
    auto found = std::make_shared<CsvEncoding>(CsvEncoding::Utf8);
    const QString file = m_file;
    setRunning(true);
    m_panel->begin(QStringLiteral("正在判斷檔案的編碼…"));
    // The reading of the encoding has no place to stop: 「取消」 is not offered for it.
    m_panel->cancelButton()->setEnabled(false);
    // The job captures a copy of the file name rather than m_file, so it never reads the dialog
    // from the worker's thread.
    m_worker.run([file, found](Shop&) { *found = detectCsvEncoding(file); }, this,
                 [this, found](const std::optional<DataError>& error) {
                     // setRunning(false) turns the start button on again, and the error branch
                     // then turns it off, so a file whose encoding could not be read cannot be
                     // imported.
                     setRunning(false);
                     if (error) {
                         m_panel->end(false, error->message());
                         m_startButton->setEnabled(false);
                         return;
                     }
                     // findData finds the entry whose data is the detected encoding's int, as
                     // stored by addItem in the constructor.
                     m_encodingCombo->setCurrentIndex(m_encodingCombo->findData(int(*found)));
                     m_panel->end(false,
                                  QStringLiteral("檔案看來是 %1 編碼（不對可以改選）。按「開始匯入」把檔案中的%2加入"
                                                 "本店；有任何一列錯誤就全部不匯入。")
                                      .arg(encodingName(*found), m_rowsNoun));
                 });
}

void CsvImportDialog::setRunning(bool running)
{
    m_running = running;
    m_encodingCombo->setEnabled(!running);
    m_startButton->setEnabled(!running);
    m_closeButton->setEnabled(!running);
}

void CsvImportDialog::startImport()
{
    m_errors->clear();
    m_errors->hide();
    // Cleared so that a stop left over from an earlier cancel does not end this run at once.
    m_stop->store(false);
    setRunning(true);
    m_panel->begin(QStringLiteral("匯入中…"));

    const QString file = m_file;
    const auto encoding = static_cast<CsvEncoding>(m_encodingCombo->currentData().toInt());
    // self becomes null if the dialog is deleted, so progress posted after that is dropped instead
    // of reaching a deleted dialog.
    QPointer<CsvImportDialog> self(this);
    auto watch = std::make_shared<PostedWatch>(
        [self](qint64 done, qint64 total, qint64 rows) {
            if (self)
                self->showProgress(done, total, rows);
        },
        m_stop);
    // Filled on the worker's thread and read only in the finishing callback, after the job has
    // returned.
    auto outcome = std::make_shared<ImportOutcome>();
    const ImportTable table = m_table;
    m_worker.run(
        [table, file, encoding, watch, outcome](Shop& db) { *outcome = importCsv(db, table, file, encoding, *watch); },
        this,
        [this, watch, outcome](const std::optional<DataError>& error) {
            setRunning(false);
            // Refused rows are shown even when the import failed as a whole or threw a DataError,
            // so the owner sees which rows to correct.
            const QStringList refused = watch->refusals.lines();
            if (!refused.isEmpty()) {
                m_errors->setPlainText(refused.join(QLatin1Char('\n')));
                m_errors->show();
            }
            if (error) {
                m_panel->end(false, error->message());
                return;
            }
            m_panel->end(outcome->ok(), outcome->said);
            if (outcome->ok()) {
                // Written once: a second press would only be refused for keys the shop now has.
                m_startButton->setEnabled(false);
                m_encodingCombo->setEnabled(false);
                emit imported();
            }
        });
}

void CsvImportDialog::cancelImport()
{
    // The flag is only a request. The dialog counts as running until the worker's callback calls
    // setRunning(false).
    m_stop->store(true);
    m_panel->cancelling(QStringLiteral("正在取消，匯入到一半的%1都不會留下…").arg(m_rowsNoun));
}

void CsvImportDialog::showProgress(qint64 done, qint64 total, qint64 rows)
{
    // Progress that arrives after the job has finished is ignored.
    if (!m_running)
        return;
    // Once 「取消」 is pressed the panel goes on saying so, whatever the import still reports.
    m_panel->showProgress(done, total, m_stop->load() ? QString() : QStringLiteral("匯入中…已讀 %1 列").arg(rows));
}

CsvImportDialog* CsvImportDialog::chooseAndOpen(ImportTable table, const Services& services, ShopWorker& worker,
                                                PagedTableModel& list, QWidget* parent)
{
    // Without file dialogs no file can be chosen, so no import dialog opens and nullptr is
    // returned.
    if (!services.files)
        return nullptr;
    const QFileInfo shop(services.db.path());
    // Starts in the folder of the shop's file, or in the home folder when the shop's path is not a
    // file.
    const QString start = shop.isFile() ? shop.absolutePath() : QDir::homePath();
    const QString file =
        services.files->openFile(table == ImportTable::Films ? QStringLiteral("選擇要匯入的影片 CSV 檔")
                                                             : QStringLiteral("選擇要匯入的會員 CSV 檔"),
                                 start, QStringLiteral("CSV 檔 (*.csv);;所有檔案 (*)"));
    if (file.isEmpty())
        return nullptr;
    auto* dialog = new CsvImportDialog(table, file, worker, parent);
    // The dialog deletes itself when closed, so the returned pointer is valid only until then.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The list reads its table again, as it is after the import.
    QObject::connect(dialog, &CsvImportDialog::imported, &list, [&list] { list.setFilter(list.filter()); });
    dialog->show();
    return dialog;
}

} // namespace osmira::office
