#include "jobs/ShopTables.h"

namespace osmira::jobs {

std::optional<ShopTable> shopTableFromWord(const QString& word)
{
    if (word == QLatin1String("films"))
        return ShopTable::Films;
    if (word == QLatin1String("customers"))
        return ShopTable::Customers;
    if (word == QLatin1String("options"))
        return ShopTable::Options;
    if (word == QLatin1String("daily"))
        return ShopTable::Daily;
    return std::nullopt;
}

const schema::Table& schemaTable(ShopTable table)
{
    switch (table) {
    case ShopTable::Films:
        return schema::table(QString::fromUtf8(schema::kFilms));
    case ShopTable::Customers:
        return schema::table(QString::fromUtf8(schema::kCustomers));
    case ShopTable::Options:
        return schema::table(QString::fromUtf8(schema::kOptions));
    case ShopTable::Daily:
        break;
    }
    return schema::table(QString::fromUtf8(schema::kDaily));
}

QString keyColumn(ShopTable table)
{
    switch (table) {
    case ShopTable::Films:
        return QStringLiteral("條碼");
    case ShopTable::Customers:
        return QStringLiteral("客戶");
    case ShopTable::Options:
    case ShopTable::Daily:
        break;
    }
    return QString();
}

QStringList namePasswordPairs()
{
    return {QStringLiteral("員工姓名"), QStringLiteral("員工密碼"), QStringLiteral("設定人員"),
            QStringLiteral("設定人員密碼")};
}

bool isPasswordColumn(const QString& column)
{
    return column == u"員工密碼" || column == u"設定人員密碼";
}

RowInserter::RowInserter(Store& store, const schema::Table& table)
    : m_table(table), m_rows(store.bulkInsert(table)), m_values(table.columns.size())
{
}

RowInserter::~RowInserter() = default;

void RowInserter::insert(const QStringList& values)
{
    for (std::size_t i = 0; i < m_table.columns.size(); ++i) {
        const auto at = static_cast<qsizetype>(i);
        m_values[i] = at < values.size() ? std::optional<QString>(values.at(at)) : std::nullopt;
    }
    m_rows->add(m_values);
}

} // namespace osmira::jobs
