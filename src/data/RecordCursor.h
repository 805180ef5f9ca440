#pragma once

#include "data/Criterion.h"
#include "data/Schema.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace SQLite {
class Statement;
}

namespace osmira {

class Database;

// A record cursor over one whole table of the shop's file: it stands on one row (or a new row, or
// none), holds that row's column texts with the pending changes of its bound fields, and writes the
// changed ones back when it leaves the row. It never reads more than the row it stands on, so it
// costs the same on a table of a thousand rows as on one of a million.
//
// The moving operations throw DataError when the pending changes cannot be written, or the file cannot
// be read (another program holds it); the cursor then stays where it was with its changes kept.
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

    RecordCursor(Database& db, const QString& table, QObject* parent = nullptr);
    ~RecordCursor() override;

    const schema::Table& table() const { return m_table; }

    void open();
    void close();
    bool isOpen() const { return m_open; }

    Bookmark bookmark() const;
    void setBookmark(const Bookmark& mark);

    void findFirst(const Criterion& criterion);
    void findLast(const Criterion& criterion);
    bool noMatch() const { return m_noMatch; }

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

    Position position() const { return m_position; }
    std::optional<qint64> rowId() const;

    // The current row's texts, as the bound fields show them (pending changes included).
    int columnIndex(const QString& column) const;
    QString text(int column) const;
    QString text(const QString& column) const { return text(columnIndex(column)); }
    // A change of a bound field: sets the field's changed mark.
    void setText(int column, const QString& value);
    bool isMarked(int column) const;
    bool hasMarks() const;

    // One column over all rows in row order (what list combos show); empty values left out.
    QStringList listColumn(const QString& column) const;

signals:
    // The cursor stands on another row (or none, or a new one): bound fields show it afresh.
    void rowChanged();

private:
    struct Row {
        std::vector<QString> texts;
        std::vector<bool> marks;
    };

    void saveRule();
    void find(const Criterion& criterion, bool fromLast);
    void standOn(SQLite::Statement& st);    // load the row a statement steps onto, or none
    bool tryStandOn(SQLite::Statement& st); // load the row a statement steps onto; false, unmoved, when none
    void standOnNothing();
    void loadRow(std::optional<qint64> rowId);
    void stepToEnd(bool last);
    // Prepared statements by what they do: the moves, then one per column, comparison and direction of a find.
    enum StatementKey { kRow, kFirst, kLast, kNext, kPrevious, kFind };
    template <typename Tail> SQLite::Statement& cached(int key, Tail tail);

    Database& m_db;
    const schema::Table& m_table;
    bool m_open = false;
    Position m_position = Position::None;
    qint64 m_rowId = 0;                // current stored row
    std::optional<qint64> m_beforeNew; // what Bookmark reads while a new row is current
    bool m_noMatch = false;
    Row m_row;
    QString m_selectList; // rowid, then every column of the table
    std::map<int, std::unique_ptr<SQLite::Statement>> m_statements;
};

} // namespace osmira
