#include "data/sqlite/SqliteStore.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <SQLiteCpp/Backup.h>

#include <algorithm>
#include <set>

// The file's own check (integrity and the shop's schema) and the page-by-page backup.
namespace osmira::sqlite {

namespace {

// SQLite calls the progress handler every so many steps of its machine; the check makes about this many steps per
// entry of a table or an index (measured on the shop's tables), which gives the bar its end before the check runs.
constexpr int kStepsBetweenCalls = 1000;
constexpr qint64 kStepsPerEntry = 6;

// Hears a statement's progress through SQLite's handler for as long as it lives, and stops it when asked to.
class ProgressHandler {
public:
    ProgressHandler(sqlite3* db, const Store::Progress& progress, qint64 totalCalls)
        : m_db(db), m_progress(progress), m_total(qMax<qint64>(totalCalls, 1))
    {
        if (m_progress)
            sqlite3_progress_handler(m_db, kStepsBetweenCalls, &ProgressHandler::called, this);
    }
    ~ProgressHandler()
    {
        if (m_progress)
            sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
    }
    ProgressHandler(const ProgressHandler&) = delete;
    ProgressHandler& operator=(const ProgressHandler&) = delete;

    bool stopped() const { return m_stopped; }
    // The end, whatever the estimate said.
    void finished()
    {
        if (m_progress && !m_progress(m_total, m_total))
            throw cancelledError();
    }

private:
    static int called(void* self)
    {
        auto* handler = static_cast<ProgressHandler*>(self);
        // An estimate may fall short: the bar waits just before its end until the check is done.
        const qint64 done = qMin(++handler->m_calls, handler->m_total - 1);
        if (!handler->m_progress(done, handler->m_total))
            handler->m_stopped = true;
        return handler->m_stopped ? 1 : 0; // non-zero interrupts the statement
    }

    sqlite3* m_db;
    const Store::Progress& m_progress;
    qint64 m_total;
    qint64 m_calls = 0;
    bool m_stopped = false;
};

// How many pages one step of a backup copies. A step holds the shop's read lock, and a desk's save waits for the
// step under way to end: the steps are kept to about kStepMs each, measured as they go (the pages per millisecond
// depend on the disk and on whether the file is in the system's cache).
class PageSteps {
public:
    static constexpr qint64 kStepMs = 10;

    int pages() const { return m_pages; }

    void stepTook(qint64 ms)
    {
        if (ms > kStepMs)
            m_pages = std::max(kFewestPages, m_pages / 2);
        else if (ms * 2 < kStepMs)
            m_pages = std::min(m_pages * 2, kMostPages);
    }

private:
    static constexpr int kFewestPages = 8;
    static constexpr int kMostPages = 1 << 16;

    int m_pages = 64; // a quarter of a megabyte with the shop's pages
};

// A save by a desk makes SQLite start the copy over from the first page at its next step, so that the copy is of
// one moment. Rather than copy pages the next save throws away, the copy waits after a start over until the shop
// has gone kQuietMs without a save. Desks that never pause (or pause too seldom for kStartsOverInSteps copies in
// steps) must still get their backup: the copy then takes the rest in one step, holding their saves while it lasts,
// as every copy did before the steps.
constexpr int kQuietMs = 1000;
constexpr int kQuietPatienceMs = 5000;
constexpr int kStartsOverInSteps = 3;

} // namespace

QStringList SqliteStore::integrityProblems(Check depth, const Progress& progress)
{
    Operation op(*this);
    QStringList found;
    try {
        qint64 entries = 0;
        if (progress) {
            // Every row of every table and index is visited once; a table's last row id counts its rows without
            // reading them, and each index holds one entry per row of its table.
            SQLite::Statement tables(*m_db, "SELECT name, (SELECT count(*) FROM sqlite_schema AS i WHERE "
                                            "i.type = 'index' AND i.tbl_name = t.name) FROM sqlite_schema AS t "
                                            "WHERE t.type = 'table'");
            while (tables.executeStep()) {
                const std::string name = tables.getColumn(0).getString();
                qint64 rows = 0;
                try {
                    SQLite::Statement last(*m_db, "SELECT max(rowid) FROM \"" +
                                                      QString::fromStdString(name)
                                                          .replace(QLatin1Char('"'), QStringLiteral("\"\""))
                                                          .toStdString() +
                                                      "\"");
                    if (last.executeStep())
                        rows = last.getColumn(0).getInt64();
                } catch (const SQLite::Exception&) {
                    // A table without row ids, or one too damaged to read: the check itself will say so.
                }
                entries += rows * (1 + tables.getColumn(1).getInt64());
            }
        }
        ProgressHandler handler(m_db->getHandle(), progress, entries * kStepsPerEntry / kStepsBetweenCalls);
        try {
            SQLite::Statement check(*m_db, depth == Check::Full ? "PRAGMA integrity_check" : "PRAGMA quick_check");
            while (check.executeStep()) {
                const QString line = textOf(check.getColumn(0));
                if (line != QLatin1String("ok"))
                    found << line;
            }
        } catch (const SQLite::Exception&) {
            if (handler.stopped())
                throw cancelledError();
            throw;
        }
        handler.finished();
    } catch (const SQLite::Exception& e) {
        const DataError error = translate(e, QStringLiteral("完整性檢查"));
        if (error.kind() != Kind::Damaged)
            throw error;
        found << error.detail();
    }
    return found;
}

QStringList SqliteStore::schemaProblems()
{
    Operation op(*this);
    QStringList found;
    try {
        SQLite::Statement info(*m_db, "SELECT name FROM pragma_table_info(?)");
        const auto columnsOf = [&](const schema::Table& t) {
            info.tryReset();
            info.bind(1, t.name.toStdString());
            std::set<QString> have;
            while (info.executeStep())
                have.insert(textOf(info.getColumn(0)));
            return have;
        };
        for (const auto& t : schema::tables()) {
            const std::set<QString> have = columnsOf(t);
            if (have.empty()) {
                found << QStringLiteral("缺少資料表「%1」").arg(t.name);
                continue;
            }
            for (const auto& c : t.columns)
                if (!have.count(c.name))
                    found << QStringLiteral("資料表「%1」缺少欄位「%2」").arg(t.name, c.name);
        }
        // A table of the program's own may be missing (a shop made by an earlier version); one that is there must
        // have its columns.
        for (const auto& t : schema::ownTables()) {
            const std::set<QString> have = columnsOf(t);
            for (const auto& c : t.columns)
                if (!have.empty() && !have.count(c.name))
                    found << QStringLiteral("資料表「%1」缺少欄位「%2」").arg(t.name, c.name);
        }
        // The shop's schema has no triggers and no views: any in the file were put there by someone else.
        SQLite::Statement extra(*m_db, "SELECT type, name FROM sqlite_schema WHERE type IN ('trigger', 'view') "
                                       "ORDER BY type, name");
        while (extra.executeStep()) {
            const bool trigger = textOf(extra.getColumn(0)) == QLatin1String("trigger");
            found << QStringLiteral("多出%1「%2」")
                         .arg(trigger ? QStringLiteral("觸發程序") : QStringLiteral("檢視表"),
                              textOf(extra.getColumn(1)));
        }
    } catch (const SQLite::Exception& e) {
        throw translate(e, QStringLiteral("檢查資料表"));
    }
    return found;
}

bool SqliteStore::waitForQuiet(const Progress& progress)
{
    // The connection's data version changes whenever another connection has saved since it last looked.
    SQLite::Statement version(*m_db, "PRAGMA data_version");
    const auto look = [&version] {
        version.reset();
        return version.executeStep() ? version.getColumn(0).getInt64() : 0;
    };
    qint64 seen = look();
    QElapsedTimer still;
    still.start();
    QElapsedTimer waited;
    waited.start();
    while (still.elapsed() < kQuietMs) {
        if (waited.elapsed() > kQuietPatienceMs)
            return false;
        sqlite3_sleep(50);
        if (progress && !progress(0, 1))
            throw cancelledError();
        if (const qint64 now = look(); now != seen) {
            seen = now;
            still.restart();
        }
    }
    return true;
}

void SqliteStore::backupTo(const QString& path, const Progress& progress)
{
    Operation op(*this);
    const QString copyName = QFileInfo(path).fileName();
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        throw alreadyThere(copyName);
    if (progress && !progress(0, 1))
        throw cancelledError();
    try {
        SQLite::Database copy(QFile::encodeName(path).toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // The copy is a temporary its maker checks and flushes before it takes a name: no journal and no flush of
        // its own, so the last step, which ends the copy while it holds the shop's read lock, writes only what is
        // left in the cache instead of flushing the whole file meanwhile.
        copy.exec("PRAGMA journal_mode = OFF");
        copy.exec("PRAGMA synchronous = OFF");
        {
            SQLite::Backup backup(copy, *m_db);
            PageSteps steps;
            QDeadlineTimer patience(kBackupPatienceMs);
            int startsOver = 0;
            bool restInOneStep = false;
            for (;;) {
                const int remainingBefore = backup.getRemainingPageCount();
                QElapsedTimer held;
                held.start();
                const int rc = backup.executeStep(restInOneStep ? -1 : steps.pages());
                if (rc == SQLITE_DONE)
                    break;
                if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
                    // A desk saving: it holds the file for the moment of its save.
                    if (patience.hasExpired())
                        throw SQLite::Exception("the source stayed locked", SQLITE_BUSY);
                    sqlite3_sleep(kPauseBetweenStepsMs);
                    continue;
                }
                if (rc != SQLITE_OK)
                    throw SQLite::Exception(sqlite3_errstr(rc), rc);
                patience = QDeadlineTimer(kBackupPatienceMs);
                const int remaining = backup.getRemainingPageCount();
                const int total = backup.getTotalPageCount();
                steps.stepTook(held.elapsed());
                if (progress && !progress(total - remaining, total))
                    throw cancelledError();
                if (remainingBefore > 0 && remaining > remainingBefore)
                    restInOneStep = ++startsOver >= kStartsOverInSteps || !waitForQuiet(progress);
                // The read lock is let go between two steps: a desk that waits for it saves now.
                sqlite3_sleep(kPauseBetweenStepsMs);
            }
        }
        // The copy stands alone in one file, whatever journal the source keeps.
        copy.exec("PRAGMA journal_mode = DELETE");
        if (progress && !progress(1, 1))
            throw cancelledError();
    } catch (const SQLite::Exception& e) {
        removeWithSideFiles(path);
        throw translate(e, QStringLiteral("備份"));
    } catch (...) {
        removeWithSideFiles(path);
        throw;
    }
}

} // namespace osmira::sqlite
