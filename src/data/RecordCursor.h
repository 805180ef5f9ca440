#pragma once

#include "data/Criterion.h"
#include "data/Schema.h"
#include "data/Store.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>
#include <vector>

namespace osmira {

class Shop;

// A record cursor over one whole table of the shop's file: it stands on one row (or a new row, or
// none), holds that row's column texts with the pending changes of its bound fields, and writes the
// changed ones back when it leaves the row. It never reads more than the row it stands on, so it
// costs the same on a table of a thousand rows as on one of a million.
//
// The moving operations throw DataError when the pending changes cannot be written, or the file cannot
// be read (another program holds it); the cursor then stays where it was with its changes kept. A change
// is written only where the row still holds what the cursor read: when someone else wrote those columns
// meanwhile (another desk), nothing is written, the error's kind is ChangedElsewhere and the cursor shows
// the row as it now is. A change the program made only to tidy what it shows (the lookup's lead space of
// the logs) is not the clerk's: when that is all a row has pending and the row changed elsewhere, the cursor
// shows the row afresh and reports nothing.
class RecordCursor : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY(RecordCursor)

public:
    // Opaque position; valid on the cursor that gave it.
    struct Bookmark {
        std::optional<qint64> rowId;
        bool operator==(const Bookmark&) const = default;
    };

    enum class Position { None, Stored, New };

    RecordCursor(Shop& db, const QString& table, QObject* parent = nullptr);
    ~RecordCursor() override;

    const schema::Table& table() const { return m_table; }

    void open();
    void close();
    bool isOpen() const { return m_open; }

    Bookmark bookmark() const;
    void setBookmark(const Bookmark& mark);
    // The bookmark of where the cursor stands, its row kept: returnTo() comes back to it without reading the row
    // again, and shows it as this cursor last read or wrote it (the end of a scan chain, a lookup that met nobody).
    // One place is kept at a time; coming back to any other bookmark reads its row, as setBookmark does.
    Bookmark keepPlace();
    void returnTo(const Bookmark& mark);

    void findFirst(const Criterion& criterion);
    void findLast(const Criterion& criterion);
    bool noMatch() const { return m_noMatch; }

    // Finds on several cursors of one store in one go (on a server, one round trip), each as findFirst (or, fromLast,
    // findLast) makes it; every cursor's pending changes are written first.
    struct FindOn {
        RecordCursor* cursor = nullptr;
        Criterion criterion;
        bool fromLast = false;
    };
    static void findTogether(const std::vector<FindOn>& finds);

    void addNew();
    void refresh();

    // The navigation bar's four moves; they stop at the ends and do nothing on an empty table.
    void moveFirst();
    void movePrevious();
    void moveNext();
    void moveLast();

    // The save rule without leaving the row: the marked fields reach the file now. A new row becomes
    // a stored row.
    void writePending();

    // One desk action that changed rows of several cursors (a scan's film and customer, an account entry's
    // daily-sheet row and remark) reaches the file as one transaction: all of it, or none. When none, the
    // cursors keep their changes pending (the file was busy; the message says so), or, when a row was
    // changed or deleted elsewhere, every cursor of the action shows its row afresh without the action's
    // changes. The cursors must share one store.
    static void writeTogether(std::initializer_list<RecordCursor*> cursors);
    static void writeTogether(const std::vector<RecordCursor*>& cursors);
    // A row of a table of the program's own that the action adds beside the rows it changes (a scan's copy record).
    struct AddedRow {
        const schema::Table* table = nullptr;
        Store::NewRow values;
    };
    // The same, with rows added in the same transaction (Store::appendOwnRow). They belong to the cursors' changes:
    // when no cursor has anything pending, nothing is written, they neither.
    static void writeTogether(const std::vector<RecordCursor*>& cursors, const std::vector<AddedRow>& added);

    Position position() const { return m_position; }
    std::optional<qint64> rowId() const;

    // The current row's texts, as the bound fields show them (pending changes included). A column name the
    // table lacks throws DataError (kind Usage), in every build.
    int columnIndex(const QString& column) const;
    QString text(int column) const;
    QString text(const QString& column) const { return text(columnIndex(column)); }
    // A change of the column, by a bound field or by the program: sets the field's changed mark, and the fields
    // bound to the column show the new text.
    void setText(int column, const QString& value);
    void setText(const QString& column, const QString& value) { setText(columnIndex(column), value); }
    // The change now pending in the column is the program's own tidying, not anything the clerk did. The
    // column's next setText makes it an ordinary change again.
    void markTidying(int column);
    bool isMarked(int column) const;
    bool hasMarks() const;

    // A write whose end the server never confirmed (the connection went at the commit) may have landed or
    // not. Until the cursors of that write are settled they keep its changes, marked, and write nothing more: a
    // write whose fate is unknown is never sent again.
    bool isUnsettled() const { return m_unsettled; }
    enum class Settled {
        Landed,    // the write's action id is in the shop: it was committed
        NotLanded, // it is not: nothing of the write was
    };
    // Asks the store whether the unsettled write landed (by the id its transaction recorded), then reads again every
    // unsettled cursor's row and shows what the server holds now, a row the write added included. nullopt when none
    // was unsettled. Throws DataError when the store cannot be asked or the rows cannot be read (the cursors stay
    // unsettled, to be asked again).
    static std::optional<Settled> settle(std::initializer_list<RecordCursor*> cursors);

    // One column over all rows in row order (what list combos show); empty values left out.
    QStringList listColumn(const QString& column) const;

signals:
    // The cursor stands on another row (or none, or a new one): bound fields show it afresh.
    void rowChanged();
    // One column of the current row was set (setText): the fields bound to it show its text.
    void columnChanged(int column);
    // Changes of this cursor were committed.
    void wrote();

private:
    struct Row {
        std::vector<QString> texts;
        std::vector<bool> marks;
        std::vector<bool> tidying; // a marked column whose change is the program's tidying only
    };

    bool onlyTidying() const;

    void saveRule();
    void find(const Criterion& criterion, bool fromLast);
    void standOn(const std::optional<Store::Row>& row); // the row read, or none
    void standOnNothing();
    // The kept place's row follows what this cursor reads or writes there.
    void keepCurrent();
    void clearMarks(); // the row's changed marks, and with them its tidying and unsettled state
    void loadRow(std::optional<qint64> rowId);
    // The marked columns into the store, inside the caller's transaction; the row id of a new row.
    std::optional<qint64> writeMarked();
    // After the transaction committed: the written texts are what the cursor read.
    void written(std::optional<qint64> newRowId);
    // After a change was refused because the row changed or went elsewhere.
    void showAfresh();

    Shop& m_db;
    const schema::Table& m_table;
    bool m_open = false;
    Position m_position = Position::None;
    qint64 m_rowId = 0;                // current stored row
    std::optional<qint64> m_beforeNew; // what Bookmark reads while a new row is current
    bool m_noMatch = false;
    Row m_row;
    QStringList m_read; // the current row's texts as the file held them when read or last written
    bool m_unsettled = false;
    QString m_unsettledAction;              // the id the unsettled write's transaction recorded
    std::optional<qint64> m_unsettledNewId; // the row the unsettled write added, had it landed
    std::optional<Store::Row> m_kept;       // the row of the kept place, as last read or written here
};

} // namespace osmira
