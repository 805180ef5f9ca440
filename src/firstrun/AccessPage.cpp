/*
 * Lets the owner pick the old program's Access file, lists its tables with their row counts, and
 * then migrates it into the folder or onto the server named by the shared target. Both the
 * catalogue read and the migration run through the page's WizardJob. A work function returns
 * refusal text, empty on success, and a finish function deals with that text on the page.
 * validatePage only starts the migration and returns false; on success migrated() sets m_made and
 * calls next(), whose repeat validatePage returns true. MigrationListener carries progress,
 * refused rows and the stop flag between the running migration and the page.
 */
#include "firstrun/AccessPage.h"

#include "firstrun/FirstRunWizard.h"
#include "firstrun/ShopTarget.h"
#include "firstrun/WizardJob.h"
#include "formats/AccessReader.h"
#include "jobs/JobError.h"
#include "jobs/JobListener.h"
#include "jobs/Migrate.h"
#include "jobs/Transfer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <atomic>
#include <functional>
#include <vector>

namespace osmira::firstrun {

namespace {

// A table of the old file, as its catalogue counts its rows.
struct OldTable {
    QString name;
    qint64 rows = 0;
};

// Copies each table's name and catalogue row count out of a reader that is local to the call, so
// nothing of the reader outlives it.
std::vector<OldTable> accessTables(const QString& file)
{
    return jobs::withFormats([&] {
        const formats::AccessReader reader(file);
        std::vector<OldTable> tables;
        for (const formats::AccessTable& table : reader.tables())
            tables.push_back({table.name, table.rows});
        return tables;
    });
}

// The migration's news for the page: progress posted to the window's thread as it comes (shown there, where the
// page checks that it still exists), refused rows kept for the end as the command line lists them (the first with
// their reasons, which name their table and place, the rest counted), and a stop when the page sets it.
class MigrationListener final : public jobs::JobListener {
public:
    using Shown = std::function<void(qint64 done, qint64 total, qint64 rows)>;

    // The stop flag is the page job's own, so a stop set from the window reaches cancelled() while
    // the migration runs.
    MigrationListener(Shown shown, std::shared_ptr<std::atomic<bool>> stop)
        : m_shown(std::move(shown)), m_stop(std::move(stop))
    {
    }

    void progress(qint64 done, qint64 total, qint64 rows) override
    {
        // Posted to the application, which outlives every window: the page may be gone by the time it arrives.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [shown = m_shown, done, total, rows] { shown(done, total, rows); },
            Qt::QueuedConnection);
    }
    // Past jobs::kListedRefusals reasons only a count grows, so a file with very many bad rows
    // keeps a bounded list; the row number is not used.
    void refused(qint64, const QString& reason) override
    {
        if (m_listed.size() < jobs::kListedRefusals)
            m_listed << reason;
        else
            ++m_unlisted;
    }
    bool cancelled() const override { return m_stop->load(); }

    // Read once the migration is over.
    QStringList refusedLines() const
    {
        // When rows were left out, one extra line from unlistedRefusalsText says how many;
        // otherwise the listed reasons come back as they are.
        QStringList out = m_listed;
        if (m_unlisted > 0)
            out << jobs::unlistedRefusalsText(m_unlisted);
        return out;
    }

private:
    Shown m_shown;
    std::shared_ptr<std::atomic<bool>> m_stop;
    QStringList m_listed;
    qint64 m_unlisted = 0;
};

} // namespace

AccessPage::AccessPage(std::shared_ptr<ShopTarget> target, FileDialogs& files)
    : m_target(std::move(target)), m_files(files)
{
    setTitle(QStringLiteral("舊程式的 Access 檔"));
    auto* form = new QWidget;
    auto* rows = new QVBoxLayout(form);
    rows->setContentsMargins(0, 0, 0, 0);
    auto* fileRow = new QHBoxLayout;
    m_fileLabel = new QLabel(QStringLiteral("（還沒有選擇檔案）"));
    m_fileLabel->setObjectName(QStringLiteral("accessFileLabel"));
    m_fileLabel->setWordWrap(true);
    auto* choose = new QPushButton(QStringLiteral("選擇檔案…"));
    choose->setObjectName(QStringLiteral("chooseAccessFile"));
    fileRow->addWidget(m_fileLabel, 1);
    fileRow->addWidget(choose);
    rows->addLayout(fileRow);
    m_tables = new QTableWidget(0, 2);
    m_tables->setObjectName(QStringLiteral("accessTables"));
    m_tables->setHorizontalHeaderLabels({QStringLiteral("資料表"), QStringLiteral("筆數")});
    m_tables->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_tables->verticalHeader()->hide();
    m_tables->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tables->setSelectionMode(QAbstractItemView::NoSelection);
    rows->addWidget(m_tables);
    m_refused = new QPlainTextEdit;
    m_refused->setObjectName(QStringLiteral("accessRefusals"));
    m_refused->setReadOnly(true);
    m_refused->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_refused->hide();
    connect(choose, &QPushButton::clicked, this, [this] { chooseFile(); });
    m_job = std::make_unique<WizardJob>(this, form);
    m_refusal = refusalLabel(QStringLiteral("accessError"));
    layOutJobPage(this, form, m_refusal, *m_job);
    // The refused rows above the refusal, which points up to them (「見上方」).
    static_cast<QVBoxLayout*>(layout())->insertWidget(1, m_refused, 1);
}

AccessPage::~AccessPage() = default;

void AccessPage::initializePage()
{
    // Set on entry rather than in the constructor because the target can change between visits
    // (the choice page clears its server).
    setSubTitle(
        QStringLiteral("選擇舊程式的資料檔（.mdb），看過其中的資料表和筆數後按「下一步」，轉成%1。轉入時有任何一筆"
                       "不能轉，就什麼都不建立，並列出不能轉的資料。")
            .arg(m_target->server ? QStringLiteral("%1上本店的資料").arg(describeLocation(m_target->server->conninfo()))
                                  : QStringLiteral("本店的資料檔")));
}

bool AccessPage::isComplete() const
{
    // Next stays off while any job runs and until a file's catalogue has been read successfully.
    return !m_job->running() && !m_oldFile.isEmpty();
}

int AccessPage::nextId() const
{
    return FirstRunWizard::DonePage;
}

bool AccessPage::validatePage()
{
    // This is the repeat call made by next() after a successful migration: move on without
    // migrating again.
    if (m_made)
        return true;
    if (m_oldFile.isEmpty())
        return false;
    say(m_refusal, QString());
    m_refused->clear();
    m_refused->hide();
    // Copied for the work function, so choosing another file or changing the target while it runs
    // cannot reach it.
    const ShopTarget target = *m_target;
    const QString oldFile = m_oldFile;
    // A late progress post checks this QPointer first; the captured this is only used once the
    // page is known to still exist.
    QPointer<QObject> self(this);
    auto listener = std::make_shared<MigrationListener>(
        [self, this](qint64 done, qint64 total, qint64 rows) {
            // A total of 0 is skipped so there is no division by zero; for example, done 250 of
            // total 1000 shows 25, and the bound caps a done above total at 100.
            if (self && total > 0)
                m_job->showProgress(static_cast<int>(qBound(qint64(0), done * 100 / total, qint64(100))),
                                    QStringLiteral("正在轉入舊檔案的資料…已轉入 %1 筆").arg(rows));
        },
        m_job->stopFlag());
    // The work function fills these summary lines and the finish function reads them; both lambdas
    // hold the same shared list.
    auto lines = std::make_shared<QStringList>();
    m_job->start(
        wizard(), QStringLiteral("正在轉入舊檔案的資料…（按「取消」可以停止，什麼都不會留下）"),
        [target, oldFile, listener, lines] {
            // withServer or makeInFolder calls this with the location to migrate into; the
            // refusalOf result is the text handed to the finish function.
            const auto migrate = [&](const QString& location) {
                return refusalOf([&] {
                    const jobs::MigrationSummary summary = jobs::migrateAccessFile({oldFile, location}, *listener);
                    *lines = jobs::migrationSummaryLines(summary, oldFile, location);
                });
            };
            if (target.server)
                return withServer(*target.server, migrate);
            return makeInFolder(target.folder, migrate);
        },
        [this, target, listener, lines](const QString& refusal) {
            // Refused rows are shown even when the migration was refused, because the refusal text
            // points up to them.
            const QStringList refused = listener->refusedLines();
            if (!refused.isEmpty()) {
                m_refused->setPlainText(refused.join(QLatin1Char('\n')));
                m_refused->show();
            }
            if (!refusal.isEmpty()) {
                say(m_refusal, refusal);
                return;
            }
            migrated(target, *lines);
        },
        true);
    return false;
}

void AccessPage::migrated(const ShopTarget& target, const QStringList& lines)
{
    QString summary = lines.join(QLatin1Char('\n'));
    if (target.server) {
        // The server setting is written only after the migration succeeded; if writing fails,
        // m_made stays false and the refusal shows instead.
        const QString unwritten = writeServerSetting(target, *target.server);
        if (!unwritten.isEmpty()) {
            say(m_refusal, unwritten);
            return;
        }
        summary += QStringLiteral("\n") + settingWrittenText(target, *target.server);
    }
    m_made = true;
    static_cast<FirstRunWizard*>(wizard())->setSummary(
        summary + QStringLiteral("\n\n按「完成」後，舊程式的員工就可以用原來的密碼登入。"));
    wizard()->next();
}

void AccessPage::chooseFile()
{
    // The dialog opens in the target's home folder; an empty result means it was cancelled, and
    // the earlier choice stays.
    const QString file = m_files.openFile(QStringLiteral("選擇舊程式的 Access 檔"), m_target->home,
                                          QStringLiteral("Access 檔 (*.mdb);;所有檔案 (*)"));
    if (file.isEmpty())
        return;
    // The old choice is cleared before reading, so Next stays off until this file's catalogue has
    // been read.
    m_oldFile.clear();
    m_tables->setRowCount(0);
    m_refused->hide();
    say(m_refusal, QString());
    m_fileLabel->setText(QDir::toNativeSeparators(file));
    // The file's catalogue is read by a process of its own, as the migration reads it: off the window's thread.
    auto tables = std::make_shared<std::vector<OldTable>>();
    m_job->start(
        wizard(), QStringLiteral("正在讀取「%1」…").arg(QFileInfo(file).fileName()),
        [file, tables] { return refusalOf([&] { *tables = accessTables(file); }); },
        [this, file, tables](const QString& refusal) {
            if (!refusal.isEmpty()) {
                say(m_refusal, refusal);
                return;
            }
            m_tables->setRowCount(static_cast<int>(tables->size()));
            for (int r = 0; r < static_cast<int>(tables->size()); ++r) {
                const OldTable& table = tables->at(static_cast<std::size_t>(r));
                m_tables->setItem(r, 0, new QTableWidgetItem(table.name));
                auto* count = new QTableWidgetItem(QString::number(table.rows));
                count->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                m_tables->setItem(r, 1, count);
            }
            // The file is accepted only here; completeChanged makes the wizard ask isComplete
            // again, which turns Next on.
            m_oldFile = file;
            emit completeChanged();
        });
}

} // namespace osmira::firstrun
