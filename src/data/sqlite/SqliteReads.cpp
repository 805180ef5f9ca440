#include "data/sqlite/SqliteStore.h"

#include <QLocale>

// Reading rows: one by its id, the first, last, next and previous, finds, a column's list, a whole table in pieces.
namespace osmira::sqlite {

QString columnName(const schema::Table& table, int column)
{
    return schema::quoted(table.columns[static_cast<std::size_t>(column)].name);
}

// SQLite writes a real number with 15 digits, which for some (0.30000000000000004, or a double that came over from
// the old Access file) is another number: a copy would change it, and a write that compares with what was read
// would never find it again. Those few take the shortest text that reads back as the very same number.
QString textOf(const SQLite::Column& c)
{
    if (c.isNull())
        return QString();
    if (c.isFloat()) {
        const double number = c.getDouble();
        QString text = QString::fromUtf8(c.getText(), c.getBytes());
        bool ok = false;
        if (text.toDouble(&ok) != number || !ok)
            text = QString::number(number, 'g', QLocale::FloatingPointShortest);
        return text;
    }
    return QString::fromUtf8(c.getText(), c.getBytes());
}

std::optional<QString> valueOf(const SQLite::Column& c)
{
    if (c.isNull())
        return std::nullopt;
    return textOf(c);
}

namespace {

// valueOf for a table read from end to end: a text of plain ASCII goes into the string the column held in the
// row before, which a visitor that kept no copy leaves free, so most columns cost no allocation a row.
void readInto(std::optional<QString>& value, const SQLite::Column& column)
{
    const int type = column.getType();
    if (type == SQLITE_NULL) {
        value.reset();
        return;
    }
    if (type == SQLITE_FLOAT) {
        value = textOf(column);
        return;
    }
    const char* text = column.getText();
    const int bytes = column.getBytes();
    bool ascii = bytes > 0;
    for (int i = 0; i < bytes && ascii; ++i)
        ascii = static_cast<unsigned char>(text[i]) < 0x80;
    if (!ascii) {
        value = QString::fromUtf8(text, bytes);
        return;
    }
    if (!value)
        value.emplace();
    value->resize(bytes);
    QChar* out = value->data();
    for (int i = 0; i < bytes; ++i)
        out[i] = QChar(static_cast<char16_t>(text[i]));
}

} // namespace

QString reading(const schema::Table& table)
{
    return QStringLiteral("讀取資料表「%1」").arg(table.name);
}

QString SqliteStore::selectList(const schema::Table& table)
{
    auto it = m_selectLists.find(&table);
    if (it != m_selectLists.end())
        return it->second;
    QString list = QStringLiteral("rowid");
    for (const auto& c : table.columns)
        list += QStringLiteral(", ") + schema::quoted(c.name);
    return m_selectLists.emplace(&table, list).first->second;
}

std::optional<Store::Row> SqliteStore::stepRow(SQLite::Statement& st, const schema::Table& table, const QString& doing)
{
    std::optional<Row> out;
    try {
        if (st.executeStep()) {
            Row row;
            row.id = st.getColumn(0).getInt64();
            row.texts.reserve(static_cast<qsizetype>(table.columns.size()));
            for (std::size_t i = 0; i < table.columns.size(); ++i)
                row.texts << textOf(st.getColumn(static_cast<int>(i) + 1));
            out = std::move(row);
        }
        // A statement left standing on a row keeps the file's read lock: no other program could write the file.
        st.tryReset();
    } catch (const SQLite::Exception& e) {
        st.tryReset();
        throw translate(e, doing);
    }
    return out;
}

int SqliteStore::columnOrThrow(const schema::Table& table, const QString& column) const
{
    const int index = table.indexOf(column);
    if (index < 0)
        throw DataError(Kind::Usage, QStringLiteral("資料表「%1」沒有欄位「%2」").arg(table.name, column));
    return index;
}

std::optional<Store::Row> SqliteStore::row(const schema::Table& table, RowId id)
{
    Operation op(*this);
    try {
        auto& st = prepared({&table, kRow, 0}, [&] {
            return QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?")
                .arg(selectList(table), schema::quoted(table.name));
        });
        st.bind(1, static_cast<int64_t>(id));
        return stepRow(st, table, reading(table));
    } catch (const SQLite::Exception& e) {
        throw translate(e, reading(table)); // preparing reads the schema: the file may be held by another program
    }
}

std::optional<Store::Row> SqliteStore::move(const schema::Table& table, Move move, RowId from)
{
    Operation op(*this);
    static const char* const tails[] = {"ORDER BY rowid ASC LIMIT 1", "ORDER BY rowid DESC LIMIT 1",
                                        "WHERE rowid > ? ORDER BY rowid ASC LIMIT 1",
                                        "WHERE rowid < ? ORDER BY rowid DESC LIMIT 1"};
    const int which = static_cast<int>(move);
    try {
        auto& st = prepared({&table, kFirst + which, 0}, [&] {
            return QStringLiteral("SELECT %1 FROM %2 %3")
                .arg(selectList(table), schema::quoted(table.name), QLatin1String(tails[which]));
        });
        if (move == Move::Next || move == Move::Previous)
            st.bind(1, static_cast<int64_t>(from));
        return stepRow(st, table, reading(table));
    } catch (const SQLite::Exception& e) {
        throw translate(e, reading(table));
    }
}

std::optional<Store::Row> SqliteStore::find(const schema::Table& table, const Criterion& criterion, bool fromLast)
{
    Operation op(*this);
    const int column = columnOrThrow(table, criterion.column);
    // A pattern without pattern characters compares exactly as equality does, and takes the index. The index
    // folds only A-Z, so a value with another cased letter (É, Σ, Ｍ) is matched row by row by the pattern
    // function, which folds every alphabet; an equality becomes the pattern of exactly its text.
    const bool beyondAscii = hasCasedLetterBeyondAscii(criterion.value);
    const bool pattern = (criterion.op == Criterion::Op::Like && hasWildcards(criterion.value)) || beyondAscii;
    const QString bound =
        beyondAscii && criterion.op == Criterion::Op::Equal ? literalPattern(criterion.value) : criterion.value;
    try {
        auto& st = prepared({&table, pattern ? kFindLike : kFindEqual, column * 2 + (fromLast ? 1 : 0)}, [&] {
            const QString name = columnName(table, column);
            const QString test = pattern ? QStringLiteral("osmira_like(?, %1)").arg(name)
                                         : QStringLiteral("%1 = ? COLLATE NOCASE").arg(name);
            return QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY rowid %4 LIMIT 1")
                .arg(selectList(table), schema::quoted(table.name), test,
                     fromLast ? QStringLiteral("DESC") : QStringLiteral("ASC"));
        });
        const std::string value = bound.toStdString();
        st.bindNoCopy(1, value);
        return stepRow(st, table, reading(table));
    } catch (const SQLite::Exception& e) {
        throw translate(e, reading(table));
    }
}

QStringList SqliteStore::listColumn(const schema::Table& table, int column)
{
    Operation op(*this);
    if (column < 0 || column >= static_cast<int>(table.columns.size()))
        throw DataError(Kind::Usage, QStringLiteral("資料表「%1」沒有第 %2 欄").arg(table.name).arg(column));
    QStringList out;
    try {
        auto& st = prepared({&table, kList, column}, [&] {
            return QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid")
                .arg(columnName(table, column), schema::quoted(table.name));
        });
        while (st.executeStep()) {
            const QString value = textOf(st.getColumn(0));
            if (!value.isEmpty())
                out << value;
        }
        st.tryReset();
    } catch (const SQLite::Exception& e) {
        throw translate(e, reading(table));
    }
    return out;
}

void SqliteStore::forEachRow(const schema::Table& table, const std::vector<int>& columns,
                             const std::function<bool(RowId, const Values&)>& visit, RowId after)
{
    Operation op(*this);
    QStringList names;
    for (int c : columns) {
        if (c < 0 || c >= static_cast<int>(table.columns.size()))
            throw DataError(Kind::Usage, QStringLiteral("資料表「%1」沒有第 %2 欄").arg(table.name).arg(c));
        names << columnName(table, c);
    }
    try {
        SQLite::Statement st(*m_db, QStringLiteral("SELECT rowid%1%2 FROM %3 WHERE rowid > ? ORDER BY rowid")
                                        .arg(names.isEmpty() ? QString() : QStringLiteral(", "),
                                             names.join(QStringLiteral(", ")), schema::quoted(table.name))
                                        .toStdString());
        st.bind(1, static_cast<int64_t>(after));
        Values values(columns.size());
        while (st.executeStep()) {
            for (int i = 0; i < static_cast<int>(columns.size()); ++i)
                readInto(values[static_cast<std::size_t>(i)], st.getColumn(i + 1));
            if (!visit(st.getColumn(0).getInt64(), values))
                break;
        }
    } catch (const SQLite::Exception& e) {
        throw translate(e, reading(table));
    }
}

// While a statement reads, SQLite keeps the whole file locked for reading, and a desk saving meanwhile waits (five
// seconds at most, then the clerk is told the file is busy): a report over a year of daily sheets read in one go
// would hold up the counter. A whole table is read in pieces, the lock let go between them so that a waiting save
// goes through; a piece, with a report's own work on its rows, takes well under a second.
void SqliteStore::scanRows(const schema::Table& table, const std::vector<int>& columns,
                           const std::function<bool(RowId, const Values&)>& visit, RowId after)
{
    constexpr int kRowsPerPiece = 5000;
    RowId last = after;
    for (;;) {
        int inPiece = 0;
        bool stopped = false;
        forEachRow(
            table, columns,
            [&](RowId id, const Values& values) {
                last = id;
                ++inPiece;
                stopped = !visit(id, values);
                return !stopped && inPiece < kRowsPerPiece;
            },
            last);
        if (stopped || inPiece < kRowsPerPiece)
            return;
    }
}

// On a file each lookup costs no more than a find: they are the finds, each through the index, with only the asked
// columns read.
void SqliteStore::findFirstOfEach(const schema::Table& table, int column, const QStringList& values,
                                  const std::vector<int>& columns,
                                  const std::function<void(qsizetype, RowId, const Values&)>& visit)
{
    Operation op(*this);
    QString names;
    for (const int c : columns) {
        if (c < 0 || c >= static_cast<int>(table.columns.size()))
            throw DataError(Kind::Usage, QStringLiteral("資料表「%1」沒有第 %2 欄").arg(table.name).arg(c));
        names += QStringLiteral(", ") + columnName(table, c);
    }
    if (column < 0 || column >= static_cast<int>(table.columns.size()))
        throw DataError(Kind::Usage, QStringLiteral("資料表「%1」沒有第 %2 欄").arg(table.name).arg(column));
    if (values.isEmpty())
        return;
    // As find() compares: the index folds only A-Z, so a value with another cased letter is matched row by row by
    // the pattern function, as the pattern of exactly its text.
    const QString head = QStringLiteral("SELECT rowid%1 FROM %2 WHERE ").arg(names, schema::quoted(table.name));
    const QString tail = QStringLiteral(" ORDER BY rowid LIMIT 1");
    const QString name = columnName(table, column);
    Values row(columns.size());
    try {
        SQLite::Statement equal(*m_db, (head + name + QStringLiteral(" = ? COLLATE NOCASE") + tail).toStdString());
        SQLite::Statement pattern(*m_db, (head + QStringLiteral("osmira_like(?, %1)").arg(name) + tail).toStdString());
        for (qsizetype i = 0; i < values.size(); ++i) {
            const bool beyondAscii = hasCasedLetterBeyondAscii(values.at(i));
            SQLite::Statement& st = beyondAscii ? pattern : equal;
            const std::string bound = (beyondAscii ? literalPattern(values.at(i)) : values.at(i)).toStdString();
            st.bindNoCopy(1, bound);
            std::optional<RowId> id;
            if (st.executeStep()) {
                id = st.getColumn(0).getInt64();
                for (std::size_t c = 0; c < columns.size(); ++c)
                    readInto(row[c], st.getColumn(static_cast<int>(c) + 1));
            }
            // Reset before the visitor runs: a statement left on a row keeps the file locked for reading.
            st.reset();
            if (id)
                visit(i, *id, row);
        }
    } catch (const SQLite::Exception& e) {
        throw translate(e, reading(table));
    }
}

bool SqliteStore::hasTable(const schema::Table& table)
{
    Operation op(*this);
    try {
        auto& st = prepared({&table, kExists, -1}, [] {
            return QStringLiteral("SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = ?");
        });
        st.bind(1, table.name.toStdString());
        const bool there = st.executeStep();
        st.tryReset();
        return there;
    } catch (const SQLite::Exception& e) {
        throw translate(e, reading(table));
    }
}

bool SqliteStore::actionLanded(const QString& action)
{
    const auto& table = schema::table(QString::fromUtf8(schema::kActions));
    return hasTable(table) && find(table, Criterion::equal(schema::actions::kAction, action), false).has_value();
}

Store::RowId SqliteStore::lastRowId(const schema::Table& table)
{
    Operation op(*this);
    try {
        auto& st = prepared({&table, kLastId, 0}, [&] {
            return QStringLiteral("SELECT COALESCE(MAX(rowid), 0) FROM %1").arg(schema::quoted(table.name));
        });
        st.executeStep();
        const RowId id = st.getColumn(0).getInt64();
        st.tryReset();
        return id;
    } catch (const SQLite::Exception& e) {
        throw translate(e, reading(table));
    }
}

} // namespace osmira::sqlite
