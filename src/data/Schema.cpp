#include "data/Schema.h"

#include "data/DataError.h"

namespace osmira::schema {

namespace {

using K = Kind;

std::vector<Table> makeTables()
{
    return {
        {QString::fromUtf8(kOptions),
         {{QStringLiteral("員工姓名"), K::Text, true},
          {QStringLiteral("員工密碼"), K::Text, false},
          {QStringLiteral("設定人員"), K::Text, true},
          {QStringLiteral("設定人員密碼"), K::Text, false},
          {QStringLiteral("選項"), K::Text, false},
          {QStringLiteral("收到"), K::Number, false},
          {QStringLiteral("支出"), K::Number, false},
          {QStringLiteral("(卡別)繳費"), K::Number, false},
          {QStringLiteral("每支"), K::Number, false},
          {QStringLiteral("加片"), K::Number, false},
          {QStringLiteral("限期"), K::Text, false},
          {QStringLiteral("每天最多"), K::Text, false},
          {QStringLiteral("每次最多"), K::Text, false}}},
        {QString::fromUtf8(kFilms),
         {{QStringLiteral("條碼"), K::Text, true},
          {QStringLiteral("片名"), K::Text, false},
          {QStringLiteral("計片點數"), K::Number, false},
          {QStringLiteral("DVD or VCD"), K::Text, false},
          {QStringLiteral("租約天數"), K::Number, false},
          {QStringLiteral("出片日期"), K::Date, false}}},
        {QString::fromUtf8(kCustomers),
         {{QStringLiteral("客戶"), K::Text, true},
          {QStringLiteral("電話"), K::Text, true},
          {QStringLiteral("姓名"), K::Text, false},
          {QStringLiteral("地址"), K::Text, false},
          {QStringLiteral("片數"), K::Number, false},
          {QStringLiteral("扣取片數"), K::Number, false},
          {QStringLiteral("天數"), K::Number, false},
          {QStringLiteral("租片日期"), K::Date, false},
          {QStringLiteral("租片"), K::LongText, false},
          {QStringLiteral("還片"), K::LongText, false},
          {QStringLiteral("附註"), K::LongText, false}}},
        {QString::fromUtf8(kDaily),
         {{QStringLiteral("客戶"), K::Text, true},
          {QStringLiteral("電話"), K::Text, true},
          {QStringLiteral("日期"), K::Date, false},
          {QStringLiteral("收到"), K::Number, false},
          {QStringLiteral("支出"), K::Number, false},
          {QStringLiteral("說明"), K::Text, false},
          {QStringLiteral("員工姓名"), K::Text, false}}},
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
