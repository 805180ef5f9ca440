#include "jobs/ShopTables.h"

namespace osmira::jobs {

namespace {

// What the tool knows of each table, in one place: its word on the command line, its name in the schema, how
// messages name its rows, and the column a row is found by (none for the options and the daily sheet).
struct TableFacts {
    ShopTable table;
    const char* word;
    const char* schemaName;
    const char* label;
    const char* key;
};

const TableFacts kFacts[] = {
    {ShopTable::Films, "films", schema::kFilms, "影片", "條碼"},
    {ShopTable::Customers, "customers", schema::kCustomers, "客戶", "客戶"},
    {ShopTable::Options, "options", schema::kOptions, "選項", ""},
    {ShopTable::Daily, "daily", schema::kDaily, "日計表", ""},
};

const TableFacts& factsOf(ShopTable table)
{
    for (const TableFacts& facts : kFacts)
        if (facts.table == table)
            return facts;
    return kFacts[3];
}

} // namespace

std::optional<ShopTable> shopTableFromWord(const QString& word)
{
    for (const TableFacts& facts : kFacts)
        if (word == QLatin1String(facts.word))
            return facts.table;
    return std::nullopt;
}

const schema::Table& schemaTable(ShopTable table)
{
    return schema::table(QString::fromUtf8(factsOf(table).schemaName));
}

QString keyColumn(ShopTable table)
{
    return QString::fromUtf8(factsOf(table).key);
}

QString tableLabel(ShopTable table)
{
    return QString::fromUtf8(factsOf(table).label);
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
