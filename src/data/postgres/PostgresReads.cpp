#include "data/postgres/PgStore.h"

#include "data/postgres/PgSchema.h"

// Reading rows: by id, by moving along the table, by a find, a whole column or a table in pages; the statements
// they use, prepared once per connection.
namespace osmira::pgstore {

std::optional<Store::Row> PostgresStore::row(const schema::Table& table, RowId id)
{
    return read([&] { return firstRow(table, m_texts[tableIndex(table)].byId, {QByteArray::number(id)}); });
}

std::optional<Store::Row> PostgresStore::move(const schema::Table& table, Move move, RowId from)
{
    const auto& t = m_texts[tableIndex(table)];
    return read([&]() -> std::optional<Row> {
        switch (move) {
        case Move::First:
            return firstRow(table, t.first, {});
        case Move::Last:
            return firstRow(table, t.last, {});
        case Move::Next:
            return firstRow(table, t.next, {QByteArray::number(from)});
        case Move::Previous:
            return firstRow(table, t.previous, {QByteArray::number(from)});
        }
        return std::nullopt;
    });
}

std::optional<pq::Connection::Step> PostgresStore::findStep(const schema::Table& table, const Criterion& criterion,
                                                            bool fromLast)
{
    const int t = tableIndex(table);
    const int column = table.indexOf(criterion.column);
    if (column < 0)
        throw DataError(Kind::Usage, QStringLiteral("資料表「%1」沒有欄位「%2」").arg(table.name, criterion.column));
    // A text with a NUL character cannot be stored on the server, so no row holds it.
    if (criterion.value.contains(QChar(0)))
        return std::nullopt;
    // A pattern without pattern characters compares exactly as equality does, and takes the index.
    const bool pattern = criterion.op == Criterion::Op::Like && hasWildcards(criterion.value);
    QString bound = criterion.value;
    if (pattern) {
        const auto regex = pgschema::likeRegex(criterion.value);
        if (!regex)
            return std::nullopt;
        bound = *regex;
    }
    // Finds are the desk's most frequent reads: their statement is looked up by a small key, not by its text.
    const int key = ((t * 64 + column) * 2 + (pattern ? 1 : 0)) * 2 + (fromLast ? 1 : 0);
    auto it = m_findStatements.find(key);
    if (it == m_findStatements.end())
        it = m_findStatements
                 .emplace(key, &statement(QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY id %4 LIMIT 1")
                                              .arg(m_texts[t].selectList, schema::quoted(table.name),
                                                   pgschema::findCondition(criterion.column, pattern),
                                                   fromLast ? QStringLiteral("DESC") : QStringLiteral("ASC"))))
                 .first;
    return pq::Connection::Step{it->second, {pq::text(bound)}};
}

std::optional<Store::Row> PostgresStore::find(const schema::Table& table, const Criterion& criterion, bool fromLast)
{
    const auto step = findStep(table, criterion, fromLast);
    if (!step)
        return std::nullopt;
    return read([&] { return firstRow(table, *step->statement, step->values); });
}

// A lookup's finds (the member and the member's newest daily-sheet entry) go in one round trip.
std::vector<std::optional<Store::Row>> PostgresStore::findTogether(const std::vector<Find>& finds)
{
    std::vector<std::optional<Row>> rows(finds.size());
    std::vector<pq::Connection::Step> steps;
    std::vector<std::size_t> asked; // the find each step answers
    for (std::size_t i = 0; i < finds.size(); ++i) {
        if (auto step = findStep(*finds[i].table, finds[i].criterion, finds[i].fromLast)) {
            steps.push_back(std::move(*step));
            asked.push_back(i);
        }
    }
    if (steps.empty())
        return rows;
    const auto results = read([&] { return m_conn->readTogether(steps); });
    for (std::size_t k = 0; k < asked.size(); ++k)
        rows[asked[k]] = rowOf(*finds[asked[k]].table, results[k]);
    return rows;
}

QStringList PostgresStore::listColumn(const schema::Table& table, int column)
{
    checkColumn(table, column);
    const QString c = schema::quoted(table.columns[column].name);
    const auto& st =
        statement(QStringLiteral("SELECT %1 FROM %2 WHERE %1 <> '' ORDER BY id").arg(c, schema::quoted(table.name)));
    return read([&] {
        const auto r = m_conn->run(st, {});
        QStringList out;
        out.reserve(r.rows());
        for (int i = 0; i < r.rows(); ++i)
            out << r.text(i, 0);
        return out;
    });
}

void PostgresStore::forEachRow(const schema::Table& table, const std::vector<int>& columns,
                               const std::function<bool(RowId, const Values&)>& visit, RowId after)
{
    QStringList names;
    for (const int c : columns) {
        checkColumn(table, c);
        names << schema::quoted(table.columns[c].name);
    }
    // Pages of rows by id, all seen as of one moment: a whole table is never held at once, and a desk
    // writing meanwhile does not tear the picture.
    const auto& page = statement(
        QStringLiteral("SELECT id%1%2 FROM %3 WHERE id > $1 ORDER BY id LIMIT 1000")
            .arg(names.isEmpty() ? QString() : QStringLiteral(", "), names.join(u", "), schema::quoted(table.name)));
    inSnapshot(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ"), [&] {
        RowId last = after;
        Values values(columns.size());
        for (;;) {
            const auto r = guarded([&] { return m_conn->run(page, {QByteArray::number(last)}); });
            for (int i = 0; i < r.rows(); ++i) {
                for (int c = 1; c < r.columns(); ++c) {
                    auto& value = values[static_cast<std::size_t>(c - 1)];
                    if (r.isNull(i, c))
                        value.reset();
                    else
                        value = r.text(i, c);
                }
                last = r.toInt64(i, 0);
                if (!visit(last, values))
                    return;
            }
            if (r.rows() < 1000)
                return;
        }
    });
}

// A report or a backup reads whole tables: the table comes as one statement, its rows streamed as the server sends
// them, so a table of any size costs the same few round trips (pages of rows would cost one each).
void PostgresStore::scanRows(const schema::Table& table, const std::vector<int>& columns,
                             const std::function<bool(RowId, const Values&)>& visit, RowId after)
{
    const auto& all = statement(QStringLiteral("SELECT id%1 FROM %2 WHERE id > $1 ORDER BY id")
                                    .arg(selectedColumns(table, columns), schema::quoted(table.name)));
    // A whole table read at the pace of the work done on each row may take longer than any one statement of a desk
    // may: the server's limit is lifted for this transaction only (and put back where the transaction is the
    // caller's). A server that falls silent is still given up: the wait counts from the last row that came.
    const auto& lift = statement(
        QStringLiteral("SELECT current_setting('statement_timeout'), set_config('statement_timeout', '0', true)"));
    const auto& putBack = statement(QStringLiteral("SELECT set_config('statement_timeout', $1, true)"));
    finishBulk();
    // In a snapshot of its own, which a stop may leave cancelled on the server: then it is rolled back. Inside the
    // caller's transaction a stop reads the rest and drops it, so that the caller's transaction goes on.
    const bool own = m_depth == 0;
    if (own)
        beginOutermost(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ"));
    else
        beginOnServer();
    bool stopped = false;
    try {
        guarded([&] {
            const QString before = m_conn->run(lift, {}).text(0, 0);
            Values values(columns.size());
            const auto putItBack = [&] {
                if (!own && !m_conn->isBroken())
                    m_conn->run(putBack, {pq::text(before)});
            };
            try {
                m_conn->stream(
                    all, {QByteArray::number(after)},
                    [&](const pq::Result& r, int i) {
                        for (int c = 1; c < r.columns(); ++c) {
                            auto& value = values[static_cast<std::size_t>(c - 1)];
                            if (r.isNull(i, c))
                                value.reset();
                            else
                                value = r.text(i, c);
                        }
                        stopped = !visit(r.toInt64(i, 0), values);
                        return !stopped;
                    },
                    own);
            } catch (...) {
                try {
                    putItBack();
                } catch (...) {
                }
                throw;
            }
            putItBack();
            return 0;
        });
    } catch (...) {
        if (own)
            rollback();
        throw;
    }
    if (own) {
        if (stopped)
            rollback();
        else
            commit();
    }
}

// The month report's lookups of thousands of members, as one statement: each value looked up through the column's
// index as its own find would be, all of them in one round trip.
void PostgresStore::findFirstOfEach(const schema::Table& table, int column, const QStringList& values,
                                    const std::vector<int>& columns,
                                    const std::function<void(qsizetype, RowId, const Values&)>& visit)
{
    checkColumn(table, column);
    const QString list = selectedColumns(table, columns);
    // The values as one array literal: each quoted, its quotes and backslashes escaped. A text with a NUL
    // character cannot be stored on the server, so no row holds it and it is not asked.
    QString array = QStringLiteral("{");
    std::vector<qsizetype> asked;
    for (qsizetype i = 0; i < values.size(); ++i) {
        const QString& v = values.at(i);
        if (v.contains(QChar(0)))
            continue;
        QString quotedValue = v;
        quotedValue.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
        if (!asked.empty())
            array += u',';
        array += u'"' + quotedValue + u'"';
        asked.push_back(i);
    }
    array += u'}';
    if (asked.empty())
        return;
    const QString fold = QString::fromLatin1(pgschema::kFold);
    QStringList found;
    found << QStringLiteral("t.id");
    for (const int c : columns)
        found << QStringLiteral("t.") + schema::quoted(table.columns[static_cast<std::size_t>(c)].name);
    const auto& st =
        statement(QStringLiteral("SELECT k.n, %1 FROM unnest($1::text[]) WITH ORDINALITY AS k(v, n) CROSS JOIN LATERAL "
                                 "(SELECT id%2 FROM %3 WHERE %4(%5) = %4(k.v) ORDER BY id LIMIT 1) AS t ORDER BY k.n")
                      .arg(found.join(u", "), list, schema::quoted(table.name), fold,
                           schema::quoted(table.columns[static_cast<std::size_t>(column)].name)));
    const auto r = read([&] { return m_conn->run(st, {pq::text(array)}); });
    Values row(columns.size());
    for (int i = 0; i < r.rows(); ++i) {
        for (int c = 2; c < r.columns(); ++c) {
            auto& value = row[static_cast<std::size_t>(c - 2)];
            if (r.isNull(i, c))
                value.reset();
            else
                value = r.text(i, c);
        }
        visit(asked[static_cast<std::size_t>(r.toInt64(i, 0) - 1)], r.toInt64(i, 1), row);
    }
}

Store::RowId PostgresStore::lastRowId(const schema::Table& table)
{
    const auto& st = statement(QStringLiteral("SELECT coalesce(max(id), 0) FROM %1").arg(schema::quoted(table.name)));
    return read([&] { return m_conn->run(st, {}).toInt64(0, 0); });
}

void PostgresStore::prepareTexts()
{
    const auto& all = storedTables();
    m_texts.resize(all.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        const auto& t = *all[i];
        QStringList columns, holes;
        for (std::size_t c = 0; c < t.columns.size(); ++c) {
            columns << schema::quoted(t.columns[c].name);
            holes << QStringLiteral("$%1").arg(c + 1);
        }
        const QString table = schema::quoted(t.name);
        const QString select = QStringLiteral("SELECT id, %1 FROM %2 ").arg(columns.join(u", "), table);
        const std::string n = std::to_string(i);
        Texts& x = m_texts[i];
        x.selectList = QStringLiteral("id, ") + columns.join(u", ");
        x.byId = {"row_" + n, select + QStringLiteral("WHERE id = $1")};
        x.first = {"first_" + n, select + QStringLiteral("ORDER BY id ASC LIMIT 1")};
        x.last = {"last_" + n, select + QStringLiteral("ORDER BY id DESC LIMIT 1")};
        x.next = {"next_" + n, select + QStringLiteral("WHERE id > $1 ORDER BY id ASC LIMIT 1")};
        x.previous = {"previous_" + n, select + QStringLiteral("WHERE id < $1 ORDER BY id DESC LIMIT 1")};
        x.insert = {"insert_" + n, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING id")
                                       .arg(table, columns.join(u", "), holes.join(u", "))};
        x.exists = {"exists_" + n, QStringLiteral("SELECT 1 FROM %1 WHERE id = $1").arg(table)};
    }
}

// A statement prepared once per text; its name is short (the server cuts names at 63 bytes).
const pq::Statement& PostgresStore::statement(const QString& sql)
{
    auto it = m_statements.find(sql);
    if (it == m_statements.end())
        it = m_statements.emplace(sql, pq::Statement{"s" + std::to_string(m_statements.size()), sql}).first;
    return it->second;
}

std::optional<Store::Row> PostgresStore::firstRow(const schema::Table& table, const pq::Statement& st,
                                                  const pq::Values& values)
{
    return rowOf(table, m_conn->run(st, values));
}

std::optional<Store::Row> PostgresStore::rowOf(const schema::Table& table, const pq::Result& r)
{
    if (r.rows() == 0)
        return std::nullopt;
    Row row;
    row.id = r.toInt64(0, 0);
    row.texts.reserve(static_cast<int>(table.columns.size()));
    for (int c = 1; c < r.columns(); ++c)
        row.texts << r.text(0, c);
    return row;
}

// ", a, b" for the given columns, quoted, to follow the id in a select list; checked against the table.
QString PostgresStore::selectedColumns(const schema::Table& table, const std::vector<int>& columns) const
{
    QString out;
    for (const int c : columns) {
        checkColumn(table, c);
        out += QStringLiteral(", ") + schema::quoted(table.columns[static_cast<std::size_t>(c)].name);
    }
    return out;
}

void PostgresStore::checkColumn(const schema::Table& table, int column) const
{
    if (column < 0 || column >= static_cast<int>(table.columns.size()))
        throw DataError(Kind::Usage, QStringLiteral("資料表「%1」沒有第 %2 欄").arg(table.name).arg(column));
}

void PostgresStore::checkValues(const schema::Table& table, const NewRow& values) const
{
    if (values.size() != table.columns.size())
        throw DataError(Kind::Usage,
                        QStringLiteral("資料表「%1」的一列應有 %2 欄").arg(table.name).arg(table.columns.size()));
}

} // namespace osmira::pgstore
