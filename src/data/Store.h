#pragma once

#include "data/Criterion.h"
#include "data/DataError.h"
#include "data/Schema.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace osmira {

// Where the shop's rows are kept, seen the same way whatever engine keeps them: the cursors, the desk and
// the admin tool speak only to this, so every storage rule lives once, in the engine's own store. No type
// of any engine appears here. Every method throws DataError (with its kind) when it cannot do what it
// says; a failed write leaves the file as it was.
//
// Rows are named by a row id that grows with every row added, so row-id order is the order in which the
// rows were added, the order every cursor shows. Values travel as texts. A row read for the desk (row, move,
// find) shows a column that holds no value as the empty text, as its boxes do; forEachRow, which copies and
// backs up whole shops, tells the two apart, since a pattern find matches the empty text and never a column
// without a value. An empty text written to a number or date column is stored as no value.
class Store {
public:
    using RowId = qint64;

    // One stored row: its id and one text per column of its table, in the table's column order.
    struct Row {
        RowId id = 0;
        QStringList texts;
    };

    // Values of columns, as a row streamed by forEachRow or written by insert; nullopt: the column holds (or
    // gets) no value, which is not the empty text.
    using Values = std::vector<std::optional<QString>>;
    // The values of a new row, one per column of the table.
    using NewRow = Values;

    // One column of a write: what the writer read there, and what it writes now.
    struct Change {
        int column = -1; // index into the table's columns
        QString read;    // the text the writer was shown; the write happens only if the column still holds it
        QString value;   // the new text
    };

    enum class Move { First, Last, Next, Previous };
    enum class Check { Quick, Full };
    enum class OpenMode {
        Desk,     // an existing shop file, checked (schema, read-only, foreign triggers) before use
        Owner,    // an existing file for the admin tool: opened for writing, the caller checks what it needs
        ReadOnly, // an existing file read without any write (check, backup's source, export)
        Create,   // a new file with the four tables; refused when the file exists
    };

    // Told when a statement starts waiting (for a file another program holds, a row another desk is writing,
    // a server slow to answer), and when the wait ends, so a window can show that it waits (a wait cursor)
    // rather than seem frozen.
    using WaitObserver = std::function<void(bool waiting)>;

    // Told how far a long piece of work (a check, a copy) has come: done of total in the work's own measure, total 0
    // when it is not known. Returning false stops the work, which throws cancelledError() and leaves nothing
    // half-made.
    using Progress = std::function<bool(qint64 done, qint64 total)>;

    virtual ~Store() = default;

    // The shop's file as the clerk and the owner know it, for messages ("Osmira影片資料庫.mdb").
    virtual QString description() const = 0;

    // The row with that id, or nullopt when there is none.
    virtual std::optional<Row> row(const schema::Table& table, RowId id) = 0;
    // First or last row of the table, or the row after / before `from` in row order; nullopt past the ends
    // or on an empty table (`from` is ignored for First and Last).
    virtual std::optional<Row> move(const schema::Table& table, Move move, RowId from = 0) = 0;
    // The first (or, fromLast, the last) row that meets the criterion: equality compares whole texts with
    // letter case ignored and takes the column's index (a value with a cased letter beyond ASCII is matched
    // row by row as likeMatch() folds it); a pattern is matched by likeMatch(). A column
    // holding no value matches nothing. Throws DataError(Usage) for a column the table lacks.
    virtual std::optional<Row> find(const schema::Table& table, const Criterion& criterion, bool fromLast) = 0;
    // One find of findTogether().
    struct Find {
        const schema::Table* table = nullptr;
        Criterion criterion;
        bool fromLast = false;
    };
    // Several finds answered together (on a server, in one round trip); each answer is what find() gives for it.
    virtual std::vector<std::optional<Row>> findTogether(const std::vector<Find>& finds)
    {
        std::vector<std::optional<Row>> rows;
        rows.reserve(finds.size());
        for (const Find& f : finds)
            rows.push_back(find(*f.table, f.criterion, f.fromLast));
        return rows;
    }
    // One column over all rows in row order, rows without a value (or with the empty text) left out.
    virtual QStringList listColumn(const schema::Table& table, int column) = 0;
    // Every row of the table in row order with an id above `after` (0: all of them), the given columns only
    // (values in that order, nullopt where the column holds no value), one call per row; the visitor returns
    // false to stop. For copies, export and reports: the whole table is never held at once, and one Values is
    // filled anew for each row. A file stays locked for reading while the rows stream, so a long reader that
    // must not hold up the desks reads in pieces, each call going on after the last id the one before saw.
    virtual void forEachRow(const schema::Table& table, const std::vector<int>& columns,
                            const std::function<bool(RowId, const Values&)>& visit, RowId after = 0) = 0;
    // Every row of the table in row order with an id above `after`, as forEachRow gives them, for a reader of whole
    // tables (a report, a copy, a backup): the engine reads the table as is cheapest for it without holding up the
    // desks. A file is read in pieces, its lock let go between them, so that a desk saving meanwhile goes through
    // (outside a transaction a row written meanwhile may or may not be seen); a server sends the table as one
    // statement as of one moment, the same few round trips whatever the table's size. The visitor may stop the
    // scan (false, or an exception), which costs more than in forEachRow: a reader of a few rows uses that one.
    virtual void scanRows(const schema::Table& table, const std::vector<int>& columns,
                          const std::function<bool(RowId, const Values&)>& visit, RowId after = 0) = 0;
    // For each of the values, the first row in row order whose column equals it as an equality find compares (find()
    // with Criterion::equal): visit is told the value's index in values, the row's id and the given columns of it
    // (nullopt where a column holds no value), in the order of values, once for each value some row holds. Every
    // lookup takes the column's index; on a server all of them together cost one round trip, so that a report looks
    // up thousands of members at the price of one. Throws DataError(Usage) for a column the table lacks.
    virtual void findFirstOfEach(const schema::Table& table, int column, const QStringList& values,
                                 const std::vector<int>& columns,
                                 const std::function<void(qsizetype which, RowId, const Values&)>& visit) = 0;
    // The highest row id the table has handed out so far (0 when none).
    virtual RowId lastRowId(const schema::Table& table) = 0;

    // Adds one row at the end of the table and returns its id.
    virtual RowId insert(const schema::Table& table, const NewRow& values) = 0;
    // Writes the changed columns of one row, and only if each of them still holds what the writer read
    // (compare and write as one step). Otherwise writes nothing and throws DataError with kind
    // ChangedElsewhere, or Gone when the row is no longer there.
    virtual void update(const schema::Table& table, RowId id, const std::vector<Change>& changes) = 0;
    // Removes one row, and only if every column still holds what the remover read (read: one text per column, as
    // row() gave them), so that nothing another desk wrote meanwhile goes unseen. Otherwise removes nothing and
    // throws DataError with kind ChangedElsewhere, or Gone when the row is no longer there.
    virtual void remove(const schema::Table& table, RowId id, const QStringList& read) = 0;

    // Adds many rows to one table as fast as the engine can; inside a Transaction, all or none.
    class BulkInsert {
    public:
        virtual ~BulkInsert() = default;
        virtual RowId add(const NewRow& values) = 0;
    };
    virtual std::unique_ptr<BulkInsert> bulkInsert(const schema::Table& table) = 0;

    // Whether the shop has the table. The four it always has; a table of the program's own (schema::ownTables())
    // only once it was made, which in a shop made by an earlier version happens at the back office's first write.
    virtual bool hasTable(const schema::Table& table) = 0;
    // Makes a table of the program's own, with its indexes, where the shop lacks it; nothing where it is there. Part
    // of the open transaction, so the first write that needs the table and the table come together or not at all.
    // Throws DataError(Usage) for one of the four tables.
    virtual void addOwnTable(const schema::Table& table) = 0;

    // A desk action's transaction carries an id of its own, made by the desk: recordAction writes it into the shop's
    // table of actions (schema::kActions) as part of the open transaction, making the table there first in a shop of
    // an earlier version. After a commit whose answer never came, actionLanded asks whether the action is in the
    // shop: the one way to tell "saved" from "not saved" that no other desk's writes can blur. An engine whose
    // commit is never in doubt (a file on this machine) need not write it.
    virtual void recordAction(const QString& action) = 0;
    // Throws DataError when the shop cannot be asked.
    virtual bool actionLanded(const QString& action) = 0;
    // Adds a row to a table of the program's own as part of the open transaction (a record a desk action keeps beside
    // its writes), making the table there first in a shop of an earlier version. On a server the row goes with the
    // transaction's other writes and its commit, in the same round trip. Throws DataError(Usage) outside a
    // transaction and for one of the four tables.
    virtual void appendOwnRow(const schema::Table& table, const NewRow& values) = 0;

    // Everything wrong with the file's storage (damage found by the engine's check); empty when whole. A full check
    // reads every page, minutes on a large shop: progress hears it and may stop it.
    virtual QStringList integrityProblems(Check depth, const Progress& progress = {}) = 0;
    // Tables or columns the desk needs but the file lacks, columns a table of the program's own lacks where the
    // table is there, and triggers or views the shop's schema does not have, each named; empty when the file is
    // this shop's.
    virtual QStringList schemaProblems() = 0;
    // Writes a whole copy of the shop, as of one moment, into a new file at path (which must not exist);
    // the desk may keep writing meanwhile. Progress hears the copy and may stop it (the file is removed then).
    virtual void backupTo(const QString& path, const Progress& progress = {}) = 0;

    // How long a statement waits for a file another program holds (on a server: a row another desk is
    // writing) before it gives up with Busy.
    virtual void setBusyWait(std::chrono::milliseconds wait) = 0;
    virtual void setWaitObserver(WaitObserver observer) = 0;

    // Transactions nest: the outermost one commits or rolls back the file; an inner one only its own part.
    // Use Transaction rather than these.
    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() noexcept = 0;
};

// What a long piece of work throws when its progress asked it to stop.
inline DataError cancelledError()
{
    return DataError(DataError::Kind::Other, QStringLiteral("已取消，沒有留下做到一半的東西。"));
}

// Opens the shop at location on whichever engine it names (a file path or a server's connection string; see
// data/ShopLocation.h). Throws DataError: Missing, NotShopFile, Exists (Create), ReadOnly (Desk), Busy, Damaged,
// Unsafe (Desk), Unreachable (a server).
std::unique_ptr<Store> openStore(const QString& location, Store::OpenMode mode);

// Several writes as one: begun here, written by commit(), rolled back when it goes out of scope uncommitted
// (an exception on the way).
class Transaction {
public:
    explicit Transaction(Store& store) : m_store(store) { m_store.begin(); }
    ~Transaction()
    {
        if (!m_done)
            m_store.rollback();
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit()
    {
        m_store.commit();
        m_done = true;
    }
    void rollback() noexcept
    {
        if (!m_done)
            m_store.rollback();
        m_done = true;
    }

private:
    Store& m_store;
    bool m_done = false;
};

} // namespace osmira
