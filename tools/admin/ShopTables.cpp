/*
 * Maps the command line's table words to the shop's schema tables and inserts whole rows into a
 * table. RowInserter prepares one INSERT naming every column once and reuses that statement for
 * each row.
 */
#include "admin/ShopTables.h"

#include <SQLiteCpp/SQLiteCpp.h>

namespace osmira::admin {

// Unknown words give nullopt, leaving the message to the caller.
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
    // Daily breaks out of the switch and is served by the return after it.
    case ShopTable::Daily:
        break;
    }
    return schema::table(QString::fromUtf8(schema::kDaily));
}

// Only films and customers have a key column; options and daily give an empty string.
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

// Each name column is followed by its password column, clerks first and then the settings person.
QStringList namePasswordPairs()
{
    return {QStringLiteral("員工姓名"), QStringLiteral("員工密碼"), QStringLiteral("設定人員"),
            QStringLiteral("設定人員密碼")};
}

bool isPasswordColumn(const QString& column)
{
    return column == u"員工密碼" || column == u"設定人員密碼";
}

RowInserter::RowInserter(SQLite::Database& db, const schema::Table& table) : m_table(table)
{
    QStringList names, holes;
    for (const auto& c : table.columns) {
        names << schema::quoted(c.name);
        holes << QStringLiteral("?");
    }
    const QString sql =
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(schema::quoted(table.name), names.join(QStringLiteral(", ")), holes.join(QStringLiteral(", ")));
    m_statement = std::make_unique<SQLite::Statement>(db, sql.toStdString());
}

RowInserter::~RowInserter() = default;

// A row shorter than the table is padded with empty values, and values beyond the last column are
// ignored. An empty value in a Number or Date column is bound as NULL; every other value is bound
// as text, so an empty Text column stores an empty string.
void RowInserter::insert(const QStringList& values)
{
    SQLite::Statement& st = *m_statement;
    // Readies the prepared statement for another run after the previous insert.
    st.reset();
    for (std::size_t i = 0; i < m_table.columns.size(); ++i) {
        const auto kind = m_table.columns[i].kind;
        const QString value =
            static_cast<qsizetype>(i) < values.size() ? values.at(static_cast<qsizetype>(i)) : QString();
        const int slot = static_cast<int>(i) + 1;
        if (value.isEmpty() && (kind == schema::Kind::Number || kind == schema::Kind::Date))
            st.bind(slot);
        else
            st.bind(slot, value.toStdString());
    }
    st.exec();
}

} // namespace osmira::admin
