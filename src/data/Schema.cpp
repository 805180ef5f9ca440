#include "data/Schema.h"

#include "data/DataError.h"

namespace osmira::schema {

namespace {

using K = Kind;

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

} // namespace

int Table::indexOf(const QString& column) const
{
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name == column)
            return static_cast<int>(i);
    return -1;
}

const std::vector<Table>& tables()
{
    static const std::vector<Table> all = makeTables();
    return all;
}

const Table& table(const QString& name)
{
    for (const auto& t : tables())
        if (t.name == name)
            return t;
    throw DataError(DataError::Kind::Usage, QStringLiteral("沒有資料表「%1」").arg(name));
}

QString quoted(const QString& identifier)
{
    QString inner = identifier;
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

QStringList createStatements(const TableDdl& ddl)
{
    QStringList out;
    for (const auto& t : tables()) {
        QString sql = QStringLiteral("CREATE TABLE %1 (%2").arg(quoted(t.name), ddl.idColumn);
        for (const auto& c : t.columns)
            sql += QStringLiteral(", %1 %2").arg(quoted(c.name), ddl.columnType(c));
        sql += QLatin1Char(')');
        out << sql;
        for (const auto& c : t.columns)
            if (c.searched)
                out << QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
                           .arg(quoted(QStringLiteral("idx_%1_%2").arg(t.name, c.name)), quoted(t.name),
                                ddl.indexed(quoted(c.name)));
    }
    return out;
}

} // namespace osmira::schema
