#include "data/Schema.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <set>
#include <stdexcept>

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

QString sqlType(const Column& c)
{
    switch (c.kind) {
    case K::Number:
        return QStringLiteral("NUMERIC");
    case K::Text:
        return c.searched ? QStringLiteral("TEXT COLLATE NOCASE") : QStringLiteral("TEXT");
    case K::Date:
    case K::LongText:
        return QStringLiteral("TEXT");
    }
    return QStringLiteral("TEXT");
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
    throw std::invalid_argument("unknown table");
}

QString quoted(const QString& identifier)
{
    QString inner = identifier;
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

QStringList createStatements()
{
    QStringList out;
    for (const auto& t : tables()) {
        // AUTOINCREMENT: a row id is never handed out twice, so row order is insertion order for good.
        QString sql = QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY AUTOINCREMENT").arg(quoted(t.name));
        for (const auto& c : t.columns)
            sql += QStringLiteral(", %1 %2").arg(quoted(c.name), sqlType(c));
        sql += QLatin1Char(')');
        out << sql;
        for (const auto& c : t.columns)
            if (c.searched)
                out << QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
                           .arg(quoted(QStringLiteral("idx_%1_%2").arg(t.name, c.name)), quoted(t.name),
                                quoted(c.name));
    }
    return out;
}

QString problems(SQLite::Database& db)
{
    QStringList found;
    for (const auto& t : tables()) {
        SQLite::Statement info(db, "SELECT name FROM pragma_table_info(?)");
        info.bind(1, t.name.toStdString());
        std::set<QString> have;
        while (info.executeStep())
            have.insert(QString::fromStdString(info.getColumn(0).getString()));
        if (have.empty()) {
            found << QStringLiteral("缺少資料表「%1」").arg(t.name);
            continue;
        }
        for (const auto& c : t.columns)
            if (!have.count(c.name))
                found << QStringLiteral("資料表「%1」缺少欄位「%2」").arg(t.name, c.name);
    }
    return found.join(QStringLiteral("；"));
}

} // namespace osmira::schema
