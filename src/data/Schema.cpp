/*
 * Builds the shop's table lists once, looks tables and columns up by name, and writes the SQL that
 * creates them. makeTables and makeOwnTables fill function-local statics in tables() and
 * ownTables() on their first call. table() searches the four shop tables before the program's own.
 * tableStatements turns one Table into a CREATE TABLE followed by one CREATE INDEX for each
 * searched column; the engine's TableDdl supplies the id column, the column types and what each
 * index holds. createStatements runs it over both lists.
 */
#include "data/Schema.h"

#include "data/DataError.h"

namespace osmira::schema {

namespace {

using K = Kind;

// The order of columns here is the order of each Table's columns vector, so it fixes what indexOf
// returns and the column order of CREATE TABLE. Reordering shifts every column index a cursor
// uses. The third field, searched, decides which columns get an index.
std::vector<Table> makeTables()
{
    namespace o = options;
    namespace f = films;
    namespace c = customers;
    namespace d = daily;
    return {
        {QString::fromUtf8(kOptions),
         {{o::kClerk, K::Text, true},
          {o::kClerkPassword, K::Text, false},
          {o::kSettingsPerson, K::Text, true},
          {o::kSettingsPassword, K::Text, false},
          {o::kDescription, K::Text, false},
          {o::kTakenIn, K::Number, false},
          {o::kPaidOut, K::Number, false},
          {o::kCardFee, K::Number, false},
          {o::kPricePerFilm, K::Number, false},
          {o::kBonusFilms, K::Number, false},
          {o::kPeriod, K::Text, false},
          {o::kMostPerDay, K::Text, false},
          {o::kMostPerVisit, K::Text, false}}},
        {QString::fromUtf8(kFilms),
         {{f::kBarcode, K::Text, true},
          {f::kTitle, K::Text, false},
          {f::kFilmPoints, K::Number, false},
          {f::kDisc, K::Text, false},
          {f::kContractDays, K::Number, false},
          {f::kReleaseDate, K::Date, false}}},
        {QString::fromUtf8(kCustomers),
         {{c::kMember, K::Text, true},
          {c::kTelephone, K::Text, true},
          {c::kName, K::Text, false},
          {c::kAddress, K::Text, false},
          {c::kPoints, K::Number, false},
          {c::kDeduction, K::Number, false},
          {c::kDayCount, K::Number, false},
          {c::kLastRentalDate, K::Date, false},
          {c::kRentalsLog, K::LongText, false},
          {c::kReturnsLog, K::LongText, false},
          {c::kRemarks, K::LongText, false}}},
        {QString::fromUtf8(kDaily),
         {{d::kMember, K::Text, true},
          {d::kTelephone, K::Text, true},
          {d::kDate, K::Date, false},
          {d::kTakenIn, K::Number, false},
          {d::kPaidOut, K::Number, false},
          {d::kDescription, K::Text, false},
          {d::kClerk, K::Text, false}}},
    };
}

std::vector<Table> makeOwnTables()
{
    namespace c = contacts;
    // The actions table has one searched column, so tableStatements gives it an index alongside
    // the table.
    return {
        {QString::fromUtf8(kContacts),
         {{c::kMember, K::Text, false},
          {c::kTitle, K::Text, false},
          {c::kRentalDate, K::Text, false},
          {c::kContactDate, K::Date, false},
          {c::kClerk, K::Text, false},
          {c::kMark, K::Text, false}}},
        {QString::fromUtf8(kActions), {{actions::kAction, K::Text, true}}},
        {QString::fromUtf8(kShopSettings),
         {{shopsettings::kKey, K::Text, true}, {shopsettings::kValue, K::Text, false}}},
        {QString::fromUtf8(kDayCloses),
         {{daycloses::kDay, K::Date, false},
          {daycloses::kClosedAt, K::Text, false},
          {daycloses::kClerk, K::Text, false},
          {daycloses::kFloat, K::Number, false},
          {daycloses::kTakenIn, K::Number, false},
          {daycloses::kPaidOut, K::Number, false},
          {daycloses::kCounted, K::Number, false},
          {daycloses::kDifference, K::Number, false}}},
        {QString::fromUtf8(kCopyRecord),
         {{copies::kBarcode, K::Text, true},
          {copies::kTitle, K::Text, true},
          {copies::kMember, K::Text, true},
          {copies::kMove, K::Text, false},
          {copies::kTime, K::Text, false},
          {copies::kClerk, K::Text, false},
          {copies::kDesk, K::Text, false},
          {copies::kPointsBefore, K::Number, false},
          {copies::kPointsAfter, K::Number, false},
          {copies::kSource, K::Text, false}}},
        {QString::fromUtf8(kCopySettled),
         {{settled::kRow, K::Text, false},
          {settled::kKind, K::Text, false},
          {settled::kDate, K::Date, false},
          {settled::kClerk, K::Text, false}}},
    };
}

} // namespace

int Table::indexOf(const QString& column) const
{
    // A linear scan that returns the first exact, case-sensitive match. It returns -1 when the
    // table lacks the column, and callers must check for that.
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name == column)
            return static_cast<int>(i);
    return -1;
}

const std::vector<Table>& tables()
{
    // Built on the first call; a C++11 function-local static is initialised once even under
    // concurrent calls. The reference stays valid until the program ends.
    static const std::vector<Table> all = makeTables();
    return all;
}

const std::vector<Table>& ownTables()
{
    static const std::vector<Table> all = makeOwnTables();
    return all;
}

bool isOwnTable(const Table& table)
{
    // Matches by address or by name, so a copy of an own Table, or any Table carrying an own
    // table's name, counts as own.
    for (const auto& t : ownTables())
        if (&t == &table || t.name == table.name)
            return true;
    return false;
}

const Table& table(const QString& name)
{
    // The four shop tables are searched first, so a name found in both lists resolves to the
    // shop's table.
    for (const auto& t : tables())
        if (t.name == name)
            return t;
    for (const auto& t : ownTables())
        if (t.name == name)
            return t;
    // Throws rather than returning, since a reference cannot be empty.
    throw DataError(DataError::Kind::Usage, QStringLiteral("沒有資料表「%1」").arg(name));
}

QString quoted(const QString& identifier)
{
    QString inner = identifier;
    // Embedded double quotes are doubled before wrapping; for example, a"b becomes "a""b".
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

QStringList tableStatements(const TableDdl& ddl, const Table& t, bool ifMissing)
{
    const QString ifNotExists = ifMissing ? QStringLiteral("IF NOT EXISTS ") : QString();
    QStringList out;
    // The engine's idColumn goes straight after the opening parenthesis, ahead of the schema
    // columns, so it must be a whole column definition on its own.
    QString sql = QStringLiteral("CREATE TABLE %1%2 (%3").arg(ifNotExists, quoted(t.name), ddl.idColumn);
    for (const auto& c : t.columns)
        sql += QStringLiteral(", %1 %2").arg(quoted(c.name), ddl.columnType(c));
    sql += QLatin1Char(')');
    out << sql;
    for (const auto& c : t.columns)
        if (c.searched)
            out << QStringLiteral("CREATE INDEX %1%2 ON %3 (%4)")
                       .arg(ifNotExists, quoted(QStringLiteral("idx_%1_%2").arg(t.name, c.name)), quoted(t.name),
                            ddl.indexed(quoted(c.name)));
    return out;
}

QStringList createStatements(const TableDdl& ddl)
{
    QStringList out;
    for (const auto& t : tables())
        out << tableStatements(ddl, t, false);
    for (const auto& t : ownTables())
        out << tableStatements(ddl, t, false);
    return out;
}

} // namespace osmira::schema
