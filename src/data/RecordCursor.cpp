#include "data/RecordCursor.h"

#include "data/Database.h"

#include <SQLiteCpp/SQLiteCpp.h>

namespace osmira {

namespace {

QString columnText(const SQLite::Column& c)
{
    if (c.isNull())
        return QString();
    const char* text = c.getText();
    return QString::fromUtf8(text, c.getBytes());
}

DataError readError(const QString& table, const SQLite::Exception& e)
{
    return DataError(QStringLiteral("無法讀取資料表「%1」：%2").arg(table, QString::fromUtf8(e.what())));
}

} // namespace

RecordCursor::RecordCursor(Database& db, const QString& table, QObject* parent)
    : QObject(parent), m_db(db), m_table(schema::table(table))
{
    m_selectList = QStringLiteral("rowid");
    for (const auto& c : m_table.columns)
        m_selectList += QStringLiteral(", ") + schema::quoted(c.name);
    m_row.texts.resize(m_table.columns.size());
    m_row.marks.resize(m_table.columns.size(), false);
}

RecordCursor::~RecordCursor()
{
    // A window that goes away writes what its fields still hold; there is nobody left to tell of a
    // failure here, and a destructor must not throw.
    try {
        close();
    } catch (...) {
    }
}

// Every read of the cursor is one row of "SELECT <all columns> FROM <table> <tail>", prepared once per cursor. The
// text is only built when the statement is first needed: an indexed find takes microseconds, and building and
// preparing the text anew each time would cost as much again.
template <typename Tail> SQLite::Statement& RecordCursor::cached(int key, Tail tail)
{
    auto it = m_statements.find(key);
    if (it == m_statements.end()) {
        const QString sql =
            QStringLiteral("SELECT %1 FROM %2 %3").arg(m_selectList, schema::quoted(m_table.name), tail());
        try {
            it = m_statements.emplace(key, std::make_unique<SQLite::Statement>(m_db.sql(), sql.toStdString())).first;
        } catch (const SQLite::Exception& e) {
            throw readError(m_table.name, e); // preparing reads the schema: the file may be held by another program
        }
    }
    SQLite::Statement& st = *it->second;
    st.reset();
    st.clearBindings();
    return st;
}

void RecordCursor::open()
{
    m_open = true;
    m_noMatch = false;
    m_beforeNew.reset();
    moveFirst();
}

void RecordCursor::close()
{
    if (!m_open)
        return;
    saveRule();
    m_open = false;
    m_statements.clear();
    standOnNothing();
}

void RecordCursor::standOnNothing()
{
    m_position = Position::None;
    m_rowId = 0;
    std::fill(m_row.texts.begin(), m_row.texts.end(), QString());
    std::fill(m_row.marks.begin(), m_row.marks.end(), false);
    emit rowChanged();
}

void RecordCursor::standOn(SQLite::Statement& st)
{
    if (!tryStandOn(st))
        standOnNothing();
}

bool RecordCursor::tryStandOn(SQLite::Statement& st)
{
    qint64 rowId = 0;
    std::vector<QString> texts(m_table.columns.size());
    try {
        if (!st.executeStep())
            return false;
        rowId = st.getColumn(0).getInt64();
        for (std::size_t i = 0; i < texts.size(); ++i)
            texts[i] = columnText(st.getColumn(static_cast<int>(i) + 1));
        // A statement left standing on a row keeps the file's read lock: no other program could write the file
        // for as long as the cursor stays on that row.
        st.tryReset();
    } catch (const SQLite::Exception& e) {
        // The file could not be read (held by another program): the cursor stays on the row it had.
        st.tryReset();
        throw readError(m_table.name, e);
    }
    m_position = Position::Stored;
    m_rowId = rowId;
    m_row.texts = std::move(texts);
    std::fill(m_row.marks.begin(), m_row.marks.end(), false);
    emit rowChanged();
    return true;
}

void RecordCursor::loadRow(std::optional<qint64> rowId)
{
    if (!rowId) {
        standOnNothing();
        return;
    }
    auto& st = cached(kRow, [] { return QStringLiteral("WHERE rowid = ?"); });
    st.bind(1, static_cast<int64_t>(*rowId));
    standOn(st);
}

void RecordCursor::stepToEnd(bool last)
{
    auto& st = last ? cached(kLast, [] { return QStringLiteral("ORDER BY rowid DESC LIMIT 1"); })
                    : cached(kFirst, [] { return QStringLiteral("ORDER BY rowid ASC LIMIT 1"); });
    standOn(st);
}

RecordCursor::Bookmark RecordCursor::bookmark() const
{
    switch (m_position) {
    case Position::Stored:
        return {m_rowId};
    case Position::New:
        return {m_beforeNew};
    case Position::None:
        break;
    }
    return {};
}

void RecordCursor::setBookmark(const Bookmark& mark)
{
    saveRule();
    loadRow(mark.rowId);
}

std::optional<qint64> RecordCursor::rowId() const
{
    if (m_position == Position::Stored)
        return m_rowId;
    return std::nullopt;
}

void RecordCursor::findFirst(const Criterion& criterion)
{
    find(criterion, false);
}

void RecordCursor::findLast(const Criterion& criterion)
{
    find(criterion, true);
}

void RecordCursor::find(const Criterion& criterion, bool fromLast)
{
    saveRule();
    const int col = columnIndex(criterion.column);
    if (col < 0)
        throw DataError(QStringLiteral("資料表「%1」沒有欄位「%2」").arg(m_table.name, criterion.column));

    // A pattern without pattern characters compares exactly as equality does, and takes the index.
    const bool pattern = criterion.op == Criterion::Op::Like && hasWildcards(criterion.value);
    const int key = kFind + 4 * col + (pattern ? 2 : 0) + (fromLast ? 1 : 0);
    auto& st = cached(key, [&] {
        const QString column = schema::quoted(criterion.column);
        const QString test = pattern ? QStringLiteral("osmira_like(?, %1)").arg(column)
                                     : QStringLiteral("%1 = ? COLLATE NOCASE").arg(column);
        return QStringLiteral("WHERE %1 ORDER BY rowid %2 LIMIT 1")
            .arg(test, fromLast ? QStringLiteral("DESC") : QStringLiteral("ASC"));
    });
    st.bind(1, criterion.value.toStdString());
    standOn(st);
    m_noMatch = m_position == Position::None;
}

void RecordCursor::addNew()
{
    // Bookmark reads the row that was current before the new one; a second AddNew keeps that row.
    const auto previous = m_position == Position::New ? m_beforeNew : bookmark().rowId;
    saveRule();
    m_beforeNew = m_position == Position::Stored ? std::optional<qint64>(m_rowId) : previous;
    m_position = Position::New;
    m_rowId = 0;
    // No column has a default value, so a new row shows empty texts.
    std::fill(m_row.texts.begin(), m_row.texts.end(), QString());
    std::fill(m_row.marks.begin(), m_row.marks.end(), false);
    emit rowChanged();
}

void RecordCursor::refresh()
{
    saveRule();
    m_noMatch = false;
    m_beforeNew.reset();
    // The prepared statements stay: each run reads the table as it is now, rows added elsewhere included.
    stepToEnd(false);
}

void RecordCursor::moveFirst()
{
    saveRule();
    stepToEnd(false);
}

void RecordCursor::moveLast()
{
    saveRule();
    stepToEnd(true);
}

void RecordCursor::moveNext()
{
    const auto from = bookmark().rowId;
    if (!from) {
        moveFirst();
        return;
    }
    saveRule();
    auto& st = cached(kNext, [] { return QStringLiteral("WHERE rowid > ? ORDER BY rowid ASC LIMIT 1"); });
    st.bind(1, static_cast<int64_t>(*from));
    if (!tryStandOn(st))
        loadRow(from); // the last row: stay on it
}

void RecordCursor::movePrevious()
{
    const auto from = bookmark().rowId;
    if (!from) {
        moveLast();
        return;
    }
    saveRule();
    auto& st = cached(kPrevious, [] { return QStringLiteral("WHERE rowid < ? ORDER BY rowid DESC LIMIT 1"); });
    st.bind(1, static_cast<int64_t>(*from));
    if (!tryStandOn(st))
        loadRow(from); // the first row: stay on it
}

bool RecordCursor::hasMarks() const
{
    return std::find(m_row.marks.begin(), m_row.marks.end(), true) != m_row.marks.end();
}

bool RecordCursor::isMarked(int column) const
{
    return column >= 0 && column < static_cast<int>(m_row.marks.size()) && m_row.marks[column];
}

void RecordCursor::writePending()
{
    if (m_position == Position::None || !hasMarks())
        return;

    // Every marked field goes into the row in one transaction: the row is written whole or not at all.
    std::vector<int> marked;
    for (std::size_t i = 0; i < m_row.marks.size(); ++i)
        if (m_row.marks[i])
            marked.push_back(static_cast<int>(i));

    QString sql;
    if (m_position == Position::Stored) {
        QStringList sets;
        for (int i : marked)
            sets << schema::quoted(m_table.columns[i].name) + QStringLiteral(" = ?");
        sql = QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?").arg(schema::quoted(m_table.name), sets.join(", "));
    } else {
        QStringList cols, holes;
        for (int i : marked) {
            cols << schema::quoted(m_table.columns[i].name);
            holes << QStringLiteral("?");
        }
        sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(schema::quoted(m_table.name), cols.join(", "), holes.join(", "));
    }

    try {
        SQLite::Transaction tx(m_db.sql());
        SQLite::Statement st(m_db.sql(), sql.toStdString());
        int slot = 1;
        for (int i : marked) {
            const auto& column = m_table.columns[i];
            const QString& value = m_row.texts[i];
            // An empty number or date is no value at all; an empty text stays an empty text.
            if (value.isEmpty() && (column.kind == schema::Kind::Number || column.kind == schema::Kind::Date))
                st.bind(slot++);
            else
                st.bind(slot++, value.toStdString());
        }
        if (m_position == Position::Stored)
            st.bind(slot, static_cast<int64_t>(m_rowId));
        const int written = st.exec();
        if (written == 0) {
            // Another program deleted the row: the change has nowhere to go. The clerk is told, and the marks
            // go, so that the cursor can still move on.
            std::fill(m_row.marks.begin(), m_row.marks.end(), false);
            throw DataError(QStringLiteral("這筆資料已不在資料表「%1」中（可能已被其他程式刪除），變更未能儲存。")
                                .arg(m_table.name));
        }
        tx.commit();
        if (m_position == Position::New) {
            m_position = Position::Stored;
            m_rowId = m_db.sql().getLastInsertRowid();
            m_beforeNew.reset();
        }
    } catch (const SQLite::Exception& e) {
        throw DataError(QStringLiteral("無法寫入資料表「%1」：%2").arg(m_table.name, QString::fromUtf8(e.what())));
    }
    std::fill(m_row.marks.begin(), m_row.marks.end(), false);
}

void RecordCursor::saveRule()
{
    if (!m_open)
        throw DataError(QStringLiteral("資料表「%1」尚未開啟").arg(m_table.name));
    if (m_position == Position::New && !hasMarks()) {
        m_position = Position::None; // a new row nobody filled in leaves no trace
        return;
    }
    writePending();
    std::fill(m_row.marks.begin(), m_row.marks.end(), false);
}

int RecordCursor::columnIndex(const QString& column) const
{
    return m_table.indexOf(column);
}

QString RecordCursor::text(int column) const
{
    if (column < 0 || column >= static_cast<int>(m_row.texts.size()))
        return QString();
    return m_row.texts[column];
}

void RecordCursor::setText(int column, const QString& value)
{
    if (column < 0 || column >= static_cast<int>(m_row.texts.size()))
        return;
    m_row.texts[column] = value;
    // A field changed while the cursor has no row has nowhere to go; it shows until the cursor moves.
    if (m_position != Position::None)
        m_row.marks[column] = true;
}

QStringList RecordCursor::listColumn(const QString& column) const
{
    QStringList out;
    if (columnIndex(column) < 0)
        return out;
    try {
        SQLite::Statement st(m_db.sql(), QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid")
                                             .arg(schema::quoted(column), schema::quoted(m_table.name))
                                             .toStdString());
        while (st.executeStep()) {
            const QString value = columnText(st.getColumn(0));
            if (!value.isEmpty())
                out << value;
        }
    } catch (const SQLite::Exception& e) {
        throw readError(m_table.name, e);
    }
    return out;
}

} // namespace osmira
