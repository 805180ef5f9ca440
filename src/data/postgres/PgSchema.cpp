#include "data/postgres/PgSchema.h"

#include "data/Criterion.h"
#include "data/Schema.h"
#include "data/postgres/Pq.h"

#include <set>

namespace osmira::pgschema {

namespace {

// Every character the fold changes, and what it becomes: the server's fold function is a translate() over
// these, so a server compares letter case exactly as the pattern matcher on the file does.
std::pair<QString, QString> foldPairs()
{
    QString from, to;
    for (char32_t u = 0; u <= 0xFFFF; ++u) {
        const QChar c(static_cast<char16_t>(u));
        if (c.isSurrogate())
            continue;
        const QChar f = foldLetterCase(c);
        if (f != c) {
            from += c;
            to += f;
        }
    }
    return {from, to};
}

// One character as a regular-expression escape: the same inside and outside a bracket list, and never
// syntax of its own.
QString escaped(char32_t c)
{
    if (c <= 0xffff)
        return QStringLiteral("\\u%1").arg(static_cast<uint>(c), 4, 16, QLatin1Char('0'));
    return QStringLiteral("\\U%1").arg(static_cast<uint>(c), 8, 16, QLatin1Char('0'));
}

// The character at i (a surrogate pair counts as one) and how many UTF-16 units it takes.
std::pair<char32_t, int> codePointAt(const QString& s, int i)
{
    const QChar c = s[i];
    if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate())
        return {QChar::surrogateToUcs4(c, s[i + 1]), 2};
    return {foldLetterCase(c).unicode(), 1};
}

// The identity hands out ever larger numbers, so ordering by it is the order rows were added in. An index holds the
// fold first, then the row order: an equality find reads the first or last match straight off the index, without
// sorting.
schema::TableDdl serverDdl()
{
    return {QStringLiteral("id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY"),
            [](const schema::Column&) { return QStringLiteral("text"); },
            [](const QString& column) { return QStringLiteral("%1(%2), id").arg(QString::fromLatin1(kFold), column); }};
}

// The columns a table has in the database; none when the table is not there.
std::set<QString> columnsOf(pq::Connection& conn, const QString& table)
{
    const auto r = conn.exec(QStringLiteral("SELECT column_name FROM information_schema.columns "
                                            "WHERE table_schema = current_schema() AND table_name = $1"),
                             {pq::text(table)});
    std::set<QString> have;
    for (int i = 0; i < r.rows(); ++i)
        have.insert(r.text(i, 0));
    return have;
}

void addMissingColumns(QStringList& found, const schema::Table& t, const std::set<QString>& have)
{
    if (!have.count(QStringLiteral("id")))
        found << QStringLiteral("資料表「%1」缺少欄位「%2」").arg(t.name, QStringLiteral("id"));
    for (const auto& c : t.columns)
        if (!have.count(c.name))
            found << QStringLiteral("資料表「%1」缺少欄位「%2」").arg(t.name, c.name);
}

} // namespace

QStringList createStatements()
{
    QStringList out;
    const auto [from, to] = foldPairs();
    out << QStringLiteral("CREATE FUNCTION %1(text) RETURNS text LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE "
                          "AS $$ SELECT translate($1, '%2', '%3') $$")
               .arg(QString::fromLatin1(kFold), from, to);
    out << schema::createStatements(serverDdl());
    return out;
}

QStringList addTableStatements(const schema::Table& table)
{
    return schema::tableStatements(serverDdl(), table, true);
}

bool hasAnyTable(pq::Connection& conn)
{
    QStringList holes;
    pq::Values values;
    for (const auto* all : {&schema::tables(), &schema::ownTables()})
        for (const auto& t : *all) {
            values.push_back(pq::text(t.name));
            holes << QStringLiteral("$%1").arg(values.size());
        }
    const auto r = conn.exec(QStringLiteral("SELECT count(*) FROM information_schema.tables "
                                            "WHERE table_schema = current_schema() AND table_name IN (%1)")
                                 .arg(holes.join(u", ")),
                             values);
    return r.toInt64(0, 0) > 0;
}

QString problems(pq::Connection& conn)
{
    QStringList found;
    for (const auto& t : schema::tables()) {
        const std::set<QString> have = columnsOf(conn, t.name);
        if (have.empty()) {
            found << QStringLiteral("缺少資料表「%1」").arg(t.name);
            continue;
        }
        addMissingColumns(found, t, have);
    }
    // A table of the program's own may be missing (a shop made by an earlier version); one that is there must have
    // its columns.
    for (const auto& t : schema::ownTables()) {
        const std::set<QString> have = columnsOf(conn, t.name);
        if (!have.empty())
            addMissingColumns(found, t, have);
    }
    if (found.isEmpty()) {
        const auto r = conn.exec(QStringLiteral("SELECT count(*) FROM pg_proc p JOIN pg_namespace n ON n.oid = "
                                                "p.pronamespace WHERE p.proname = $1 AND n.nspname = current_schema()"),
                                 {QByteArray(kFold)});
        if (r.toInt64(0, 0) == 0)
            found << QStringLiteral("缺少函式「%1」").arg(QString::fromLatin1(kFold));
    }
    return found.join(QStringLiteral("；"));
}

std::optional<QString> likeRegex(const QString& p)
{
    // Mirrors likeMatch (data/Criterion.cpp) element by element; the column side is folded by the fold
    // function, so literals and list members are folded here the same way.
    QString re = QStringLiteral("^");
    int i = 0;
    while (i < p.size()) {
        const QChar c = p[i];
        if (c == u'*') {
            re += QStringLiteral(".*");
            ++i;
            continue;
        }
        if (c == u'?') {
            re += QLatin1Char('.');
            ++i;
            continue;
        }
        if (c == u'#') {
            re += QStringLiteral("[0-9]");
            ++i;
            continue;
        }
        if (c == u'[') {
            const int close = p.indexOf(u']', i + 1);
            if (close > i) {
                int j = i + 1;
                bool negated = false;
                if (j < close && p[j] == u'!') {
                    negated = true;
                    ++j;
                }
                QString members;
                while (j < close) {
                    if (j + 2 < close && p[j + 1] == u'-') {
                        char32_t lo = foldLetterCase(p[j]).unicode(), hi = foldLetterCase(p[j + 2]).unicode();
                        if (hi < lo)
                            std::swap(lo, hi);
                        members += escaped(lo) + QLatin1Char('-') + escaped(hi);
                        j += 3;
                    } else {
                        members += escaped(foldLetterCase(p[j]).unicode());
                        ++j;
                    }
                }
                if (members.isEmpty()) {
                    if (!negated)
                        return std::nullopt; // "[]" takes a character that no list holds
                    re += QLatin1Char('.');
                } else {
                    re += (negated ? QStringLiteral("[^") : QStringLiteral("[")) + members + QLatin1Char(']');
                }
                i = close + 1;
                continue;
            }
        }
        const auto [code, units] = codePointAt(p, i);
        re += escaped(code);
        i += units;
    }
    re += QLatin1Char('$');
    return re;
}

} // namespace osmira::pgschema

namespace osmira::pgschema {

QString findCondition(const QString& column, bool pattern)
{
    const QString fold = QString::fromLatin1(kFold);
    if (pattern)
        return QStringLiteral("%1(%2) ~ $1").arg(fold, schema::quoted(column));
    return QStringLiteral("%1(%2) = %1($1)").arg(fold, schema::quoted(column));
}

} // namespace osmira::pgschema
