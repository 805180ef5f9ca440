/*
 * Adapts the command-line tool's job library to the back office's windows. Staff changes run
 * through refusalOf, which turns a JobError of kind Other into refusal text and lets every other
 * error through. Long jobs wrap the window's JobWatch in a WatchListener and run inside outcomeOf,
 * which turns a DataError into a failed JobOutcome, or into the cancel sentence when the watch was
 * cancelled. The rest maps the windows' enums onto the library's and holds small helpers for file
 * names, replacing a file and the daily backup settings.
 */
#include "office/common/OwnerJobs.h"

#include "data/Criterion.h"
#include "data/Shop.h"
#include "data/ShopLocation.h"
#include "formats/Csv.h"
#include "formats/CsvFile.h"
#include "jobs/CopyShop.h"
#include "jobs/JobError.h"
#include "jobs/JobListener.h"
#include "jobs/Maintenance.h"
#include "jobs/Migrate.h"
#include "jobs/Reports.h"
#include "jobs/Restore.h"
#include "jobs/ShopFile.h"
#include "jobs/ShopTables.h"
#include "jobs/Targets.h"
#include "jobs/Transfer.h"
#include "shop/ShopText.h"
#include "widgets/Platform.h"

#include <QDir>
#include <QFileInfo>

#include <functional>

namespace osmira::office {

namespace {

// Reads the result from what job throws: nothing thrown gives the empty text, a JobError of kind
// Other gives its message as the refusal, and any other kind is rethrown unchanged for the caller.
QString refusalOf(const std::function<void()>& job)
{
    try {
        job();
    } catch (const jobs::JobError& e) {
        if (e.kind() == DataError::Kind::Other)
            return e.message();
        throw;
    }
    return {};
}

} // namespace

bool staffExists(Shop& db, const QString& name)
{
    return jobs::staffExists(db, name);
}

QString addStaff(Shop& db, const QString& name, const QString& password)
{
    // The tool's own refusal names its command for a new password; here it is the page's box below. The rule is
    // the tool's (staffExists), and addStaff checks it again in its transaction.
    if (!name.trimmed().isEmpty() && jobs::staffExists(db, name))
        return QStringLiteral("已經有員工「%1」；要換密碼請用下方的「變更密碼」。").arg(name.trimmed());
    // A blank name skips the check above and reaches jobs::addStaff, whose own refusal is then
    // returned.
    return refusalOf([&] { jobs::addStaff(db, {name, password}); });
}

QString changeStaffPassword(Shop& db, const QString& name, const QString& password)
{
    return refusalOf([&] { jobs::changeStaffPassword(db, {name, password}); });
}

QString setSettingsPerson(Shop& db, const QString& name, const QString& password)
{
    return refusalOf([&] { jobs::setSettingsPerson(db, {name, password}); });
}

std::vector<OverdueFilm> overdueFilms(Shop& db, const QDate& on, const std::function<void(qint64)>& rowsRead)
{
    jobs::ScanProgress progress;
    // With no rowsRead the progress stays empty; otherwise each scan report passes on its row
    // count and drops its text. The lambda holds rowsRead by reference, so it is used only while
    // filmsOut runs.
    if (rowsRead)
        progress = [&](const QString&, qint64 rows) { rowsRead(rows); };
    std::vector<OverdueFilm> films;
    for (const jobs::FilmOut& film : jobs::filmsOut(db, on, true, progress)) {
        // The texts as the report prints them: a film that cannot be judged has no due day and no days over.
        const auto& due = film.due;
        // Fields go in OverdueFilm's order; an invalid rental date becomes the empty text.
        films.push_back({film.member, film.name, film.telephone, film.title,
                         film.rented.isValid() ? text::dateText(film.rented) : QString(),
                         due ? text::dateText(due->due) : QString(),
                         due ? QString::number(due->overdueDays) : QString(), film.note});
    }
    return films;
}

void RefusalList::add(const QString& text)
{
    // The first kListedRefusals texts are kept and later ones only counted: with a limit of 3,
    // five adds keep three texts and leave m_unlisted at 2.
    if (m_listed.size() < jobs::kListedRefusals)
        m_listed << text;
    else
        ++m_unlisted;
}

QStringList RefusalList::lines() const
{
    QStringList out = m_listed;
    // The count becomes one extra line after the listed ones, and only when some were left out.
    if (m_unlisted > 0)
        out << jobs::unlistedRefusalsText(m_unlisted);
    return out;
}

namespace {

formats::Encoding formatsEncoding(CsvEncoding encoding)
{
    // Only Big5 maps to Big5; every other value is UTF-8.
    return encoding == CsvEncoding::Big5 ? formats::Encoding::Big5 : formats::Encoding::Utf8;
}

// The window's watch as the jobs' listener. lines: true when a refused row is told with its line in a file (the
// migration's reasons name their table and place themselves).
class WatchListener final : public jobs::JobListener {
public:
    // Holds the watch by reference, so each job makes its listener inside its own scope, where the
    // watch outlives it.
    WatchListener(JobWatch& watch, bool lines) : m_watch(watch), m_lines(lines) {}
    void step(const QString& text) override { m_watch.step(text); }
    void progress(qint64 done, qint64 total, qint64 rows) override { m_watch.progress(done, total, rows); }
    void refused(qint64 line, const QString& reason) override
    {
        m_watch.refused(m_lines ? jobs::refusedRowText(line, reason) : reason);
    }
    bool cancelled() const override { return m_watch.cancelled(); }

private:
    JobWatch& m_watch;
    bool m_lines;
};

} // namespace

QString encodingName(CsvEncoding encoding)
{
    return jobs::encodingName(formatsEncoding(encoding));
}

CsvEncoding detectCsvEncoding(const QString& file)
{
    return jobs::withFormats([&] {
        // Any detection result but Big5 is taken as UTF-8.
        return formats::detectEncoding(file) == formats::Encoding::Big5 ? CsvEncoding::Big5 : CsvEncoding::Utf8;
    });
}

ImportOutcome importCsv(Shop& db, ImportTable table, const QString& file, CsvEncoding encoding, JobWatch& watch)
{
    // lines is true, so each refused row reaches the watch with its line in the file.
    WatchListener listener(watch, true);
    // Members are the library's Customers table.
    const jobs::ShopTable into = table == ImportTable::Films ? jobs::ShopTable::Films : jobs::ShopTable::Customers;
    const jobs::ImportResult result = jobs::importCsv(db, {into, file, formatsEncoding(encoding)}, listener);
    ImportOutcome outcome;
    outcome.imported = result.imported;
    outcome.badRows = result.badRows;
    // A clean import says how many rows went in; any refused row gives the refusal line with the
    // bad-row count instead.
    outcome.said = result.ok() ? jobs::importDoneText(result, into) : jobs::importRefusedText(result.badRows);
    return outcome;
}

namespace {

// Runs a job; a refusal or failure becomes the outcome's words, as the command line would print them. A job the
// owner stopped says so whatever its error said.
JobOutcome outcomeOf(JobWatch& watch, const std::function<JobOutcome()>& job)
{
    try {
        return job();
    } catch (const DataError& e) {
        // The watch is asked after the error, so an error raised by a cancel shows the cancel
        // sentence instead of its own message. Only DataError is caught; other exceptions leave
        // this function.
        if (watch.cancelled())
            return {false, QStringLiteral("已取消，沒有留下做到一半的檔案，也沒有改動任何東西。"), {}};
        return {false, e.message(), {}};
    }
}

// The order is the one exportTableLabels lists and exportTable indexes: 0 films, 1 customers, 2
// options, 3 the daily sheet.
const jobs::ShopTable kExported[] = {jobs::ShopTable::Films, jobs::ShopTable::Customers, jobs::ShopTable::Options,
                                     jobs::ShopTable::Daily};

} // namespace

JobOutcome backupShop(const QString& shop, const QString& target, bool replace, JobWatch& watch)
{
    return outcomeOf(watch, [&] {
        WatchListener listener(watch, false);
        jobs::BackupOptions options{shop, target, replace};
        options.window = true;
        jobs::backupShop(options, listener);
        return JobOutcome{true,
                          QStringLiteral("已把%1備份到「%2」，備份檔已檢查過，完整無誤。")
                              .arg(describeLocation(shop), QFileInfo(target).fileName()),
                          {}};
    });
}

JobOutcome lookIntoBackup(const QString& shop, const QString& backup, JobWatch& watch)
{
    return outcomeOf(watch, [&] {
        WatchListener listener(watch, false);
        const jobs::BackupContents contents = jobs::lookIntoBackup(shop, backup, listener);
        const QString name = QFileInfo(backup).fileName();
        // Any problem makes the backup unfit: the outcome is not ok, the text counts the problems,
        // and the list carries them.
        if (!contents.problems.isEmpty())
            return JobOutcome{
                false,
                QStringLiteral("備份檔「%1」有 %2 個問題，不能用來還原：").arg(name).arg(contents.problems.size()),
                contents.problems};
        QStringList lines{QStringLiteral("備份檔「%1」檢查完畢，是完整的，裡面有：").arg(name)};
        // One indented line per table with its row count; all lines are joined with newlines into
        // one text.
        for (const auto& [table, rows] : contents.tables)
            lines << QStringLiteral("  %1 %2 筆").arg(table).arg(rows);
        lines << (contents.lastDay ? QStringLiteral("  日計表的最後一天：%1").arg(text::dateText(*contents.lastDay))
                                   : QStringLiteral("  日計表沒有資料"));
        return JobOutcome{true, lines.join(QLatin1Char('\n')), {}};
    });
}

JobOutcome restoreShop(const QString& shop, const QString& backup, const QDateTime& now, JobWatch& watch)
{
    return outcomeOf(watch, [&] {
        WatchListener listener(watch, false);
        const jobs::RestoreResult result = jobs::restoreBackup({shop, backup, now}, listener);
        QStringList parts;
        // counts[i] is named by schema::tables()[i], so the counts are read in the schema's table
        // order.
        for (std::size_t i = 0; i < result.counts.size(); ++i)
            parts << QStringLiteral("%1 %2 筆").arg(schema::tables()[i].name).arg(result.counts[i]);
        QString text = QStringLiteral("已用「%1」還原%2：%3。")
                           .arg(QFileInfo(backup).fileName(), describeLocation(shop), parts.join(QStringLiteral("、")));
        // The kept-aside file is mentioned only when the restore reports one.
        if (!result.keptAside.isEmpty())
            text += QStringLiteral("原來的檔案留存為「%1」，沒有刪除。").arg(QFileInfo(result.keptAside).fileName());
        return JobOutcome{true, text, {}};
    });
}

QString keptAsideFileName(const QString& shop, const QDateTime& now)
{
    // Only the file name is returned, without the folder it sits in.
    return QFileInfo(jobs::keptAsideName(shop, now)).fileName();
}

JobOutcome checkShop(const QString& shop, JobWatch& watch)
{
    return outcomeOf(watch, [&] {
        WatchListener listener(watch, false);
        const QStringList problems = jobs::checkFile(shop, listener);
        // Privacy warnings are read in both cases, but they travel only with a whole shop, as the
        // outcome's problems list; a shop with problems lists those instead.
        const QStringList warnings = jobs::privacyWarnings(shop);
        if (problems.isEmpty())
            return JobOutcome{true,
                              QStringLiteral("%1檢查完畢：完整，四個資料表和欄位都齊全。").arg(describeLocation(shop)),
                              warnings};
        return JobOutcome{false,
                          QStringLiteral("%1有 %2 個問題，請先不要再寫入，並向維修人員求助：")
                              .arg(describeLocation(shop))
                              .arg(problems.size()),
                          problems};
    });
}

JobOutcome copyShop(const QString& from, const QString& to, JobWatch& watch)
{
    return outcomeOf(watch, [&] {
        WatchListener listener(watch, false);
        const TableCounts counts = jobs::copyWholeShop({from, to}, listener);
        QStringList parts;
        for (std::size_t i = 0; i < counts.size(); ++i)
            parts << QStringLiteral("%1 %2 筆").arg(schema::tables()[i].name).arg(counts[i]);
        return JobOutcome{true,
                          QStringLiteral("已把%1複製到%2：%3。")
                              .arg(describeLocation(from), describeLocation(to), parts.join(QStringLiteral("、"))),
                          {}};
    });
}

QStringList exportTableLabels()
{
    QStringList labels;
    for (const jobs::ShopTable table : kExported)
        labels << jobs::tableLabel(table);
    return labels;
}

JobOutcome exportTable(const QString& shop, int table, const QString& target, bool replace, JobWatch& watch)
{
    return outcomeOf(watch, [&] {
        // An index outside the table is clamped to its ends: -1 exports films and 9 the daily
        // sheet.
        const jobs::ShopTable which = kExported[qBound(0, table, int(std::size(kExported)) - 1)];
        WatchListener listener(watch, false);
        watch.step(QStringLiteral("正在匯出%1……").arg(jobs::tableLabel(which)));
        // Written aside and put in place only when whole: a cancelled export leaves no file.
        jobs::OutputFile out(target, shop, replace, jobs::Said::InAWindow);
        // The shop is opened here on a connection of this job's own.
        auto db = Shop::openExisting(shop);
        const qint64 rows = jobs::exportCsv(*db, {which, {}}, out.device(), listener);
        // Reached only when exportCsv returns; a thrown error, a cancel included, skips the
        // commit.
        out.commit();
        return JobOutcome{true,
                          QStringLiteral("已匯出 %1 筆%2資料到「%3」。")
                              .arg(rows)
                              .arg(jobs::tableLabel(which), QFileInfo(target).fileName()),
                          {}};
    });
}

WriteAnswer askToReplace(const QString& target, const QString& shop, MessageBox& messages)
{
    // The never-replaced check comes first, so the shop's own file or a database is refused before
    // any question; a missing target goes ahead with nothing to replace.
    if (const auto refusal = jobs::neverReplaced(target, shop))
        return {false, false, *refusal};
    const QFileInfo there(target);
    if (!there.exists())
        return {true, false, {}};
    // The question defaults to No, and any answer but Yes stops with an empty refusal, so the
    // window shows nothing more.
    if (messages.askYesNo(QStringLiteral("「%1」已經存在。要取代嗎？").arg(there.fileName()),
                          MessageBox::Icon::Question, MessageBox::Answer::No,
                          QStringLiteral("取代檔案")) != MessageBox::Answer::Yes)
        return {false, false, {}};
    return {true, true, {}};
}

QString timedName(const QString& stem, const QDateTime& now, const QString& suffix)
{
    // The time has minutes but no seconds, so two files made in the same minute get the same name;
    // the suffix is appended as given, its dot included.
    return QStringLiteral("%1-%2%3").arg(stem, now.toString(QStringLiteral("yyyy-MM-dd-HHmm")), suffix);
}

QString describeShop(const QString& location)
{
    return describeLocation(location);
}

QString serverSettingOf(const QString& shopFolder)
{
    try {
        // A folder with no server set also gives the empty text.
        return settingServer(shopFolder).value_or(QString());
    } catch (const DataError&) {
        return QString(); // a setting that does not read: the owner types the server
    }
}

bool isFileShop(const QString& location)
{
    return inFileSystem(location);
}

jobs::DailyBackupSettings dailyBackupSettings(const QString& shopFolder)
{
    return jobs::readDailyBackupSettings(shopFolder);
}

QString saveDailyBackupSettings(const QString& shopFolder, const jobs::DailyBackupSettings& settings)
{
    // The folder is checked only when the backup is on, so switching it off saves whatever folder
    // is set. The checks run in order: empty folder, missing folder, then the write.
    if (settings.on && settings.folder.isEmpty())
        return QStringLiteral("請先選一個放備份的資料夾。");
    if (settings.on && !QDir(settings.folder).exists())
        return QStringLiteral("資料夾「%1」不存在。").arg(settings.folder);
    try {
        jobs::writeDailyBackupSettings(shopFolder, settings);
    } catch (const DataError& e) {
        // A failed write returns its message instead of throwing.
        return e.message();
    }
    return QString();
}

} // namespace osmira::office
