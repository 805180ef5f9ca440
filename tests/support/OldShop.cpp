/*
 * Builds a copy of the old program's Access data for tests and writes it through a JetWriter. Four
 * functions give each table's columns in order, with a type and, for text columns, a number.
 * sampleOldShop fills four row lists whose values follow those column orders position by position,
 * using a null QVariant where a cell holds nothing. writeOldShop pairs each column list with its
 * row list by index and writes the tables one after another.
 */
#include "support/OldShop.h"

#include <QDate>
#include <QDateTime>

namespace osmira::test {

// Thirteen columns; every options row in sampleOldShop carries thirteen values in this order.
std::vector<JetColumn> oldOptionsColumns()
{
    return {{QStringLiteral("員工姓名"), JetType::Text, 20}, {QStringLiteral("員工密碼"), JetType::Text, 20},
            {QStringLiteral("設定人員"), JetType::Text, 20}, {QStringLiteral("設定人員密碼"), JetType::Text, 20},
            {QStringLiteral("選項"), JetType::Text, 50},     {QStringLiteral("收到"), JetType::Currency},
            {QStringLiteral("支出"), JetType::Currency},     {QStringLiteral("(卡別)繳費"), JetType::Long},
            {QStringLiteral("每支"), JetType::Double},       {QStringLiteral("加片"), JetType::Integer},
            {QStringLiteral("限期"), JetType::Text, 10},     {QStringLiteral("每天最多"), JetType::Text, 10},
            {QStringLiteral("每次最多"), JetType::Text, 10}};
}

// Eight columns, matched by position to each films row.
std::vector<JetColumn> oldFilmsColumns()
{
    return {{QStringLiteral("條碼"), JetType::Text, 20},    {QStringLiteral("片名"), JetType::Text, 100},
            {QStringLiteral("計片點數"), JetType::Double},  {QStringLiteral("DVD or VCD"), JetType::Text, 10},
            {QStringLiteral("租約天數"), JetType::Integer}, {QStringLiteral("出片日期"), JetType::DateTime},
            {QStringLiteral("類別"), JetType::Byte},        {QStringLiteral("備註"), JetType::Text, 100}};
}

// Twelve columns, ending in three Memo columns and a Bool.
std::vector<JetColumn> oldCustomersColumns()
{
    return {{QStringLiteral("客戶"), JetType::Text, 20}, {QStringLiteral("電話"), JetType::Text, 20},
            {QStringLiteral("姓名"), JetType::Text, 30}, {QStringLiteral("地址"), JetType::Text, 100},
            {QStringLiteral("片數"), JetType::Double},   {QStringLiteral("扣取片數"), JetType::Single},
            {QStringLiteral("天數"), JetType::Long},     {QStringLiteral("租片日期"), JetType::DateTime},
            {QStringLiteral("租片"), JetType::Memo},     {QStringLiteral("還片"), JetType::Memo},
            {QStringLiteral("附註"), JetType::Memo},     {QStringLiteral("會員"), JetType::Bool}};
}

// Seven columns, matched by position to each daily row.
std::vector<JetColumn> oldDailyColumns()
{
    return {{QStringLiteral("客戶"), JetType::Text, 20},    {QStringLiteral("電話"), JetType::Text, 20},
            {QStringLiteral("日期"), JetType::DateTime},    {QStringLiteral("收到"), JetType::Currency},
            {QStringLiteral("支出"), JetType::Currency},    {QStringLiteral("說明"), JetType::Text, 50},
            {QStringLiteral("員工姓名"), JetType::Text, 20}};
}

OldShop sampleOldShop()
{
    // A default QVariant is null and stands for an empty cell in every table below.
    const QVariant none;
    OldShop shop;
    // Three rows: the first fills only the 設定人員 columns and leaves 員工姓名 and 員工密碼 null; the next
    // two are clerks with 設定人員 null; the last has only 員工姓名, 員工密碼 and 支出 set.
    shop.options = {
        {none, none, QStringLiteral("店長"), QStringLiteral("boss123"), QStringLiteral("會員卡"), 500.0, 100.0,
         qint64(1000), 25.5, qint64(2), QStringLiteral("90"), QStringLiteral("3"), QStringLiteral("5")},
        {QStringLiteral("小美"), QStringLiteral("1234"), none, none, QStringLiteral("押金"), 300.0, none, qint64(2000),
         22.0, qint64(5), QStringLiteral("180"), QStringLiteral("4"), QStringLiteral("6")},
        {QStringLiteral("阿明"), QStringLiteral("5678"), none, none, none, none, 50.0, none, none, none, none, none,
         none},
    };
    // The 出片日期 values cover a date before 1930, one after 2030 and a QDateTime at 18:30; F002 has
    // no 租約天數 and F003 no 類別.
    shop.films = {
        {QStringLiteral("F001"), QStringLiteral("臥虎藏龍"), 1.0, QStringLiteral("DVD"), qint64(3), QDate(2000, 7, 7),
         qint64(1), QStringLiteral("得獎")},
        {QStringLiteral("F002"), QStringLiteral("悲情城市"), 0.5, QStringLiteral("VCD"), none, QDate(1929, 12, 31),
         qint64(2), none},
        {QStringLiteral("F003"), QStringLiteral("未來的片"), 1.5, QStringLiteral("DVD"), qint64(7),
         QDateTime(QDate(2031, 1, 2), QTime(18, 30)), none, none},
    };
    // A001 fills every column and keeps its three Memo logs as lines ending in CR LF; A002 leaves
    // most columns null and has 會員 false.
    shop.customers = {
        {QStringLiteral("A001"), QStringLiteral("0912345678"), QStringLiteral("王小明"), QStringLiteral("台北市"), 12.0,
         1.5f, qint64(3), QDate(2000, 8, 2), QStringLiteral("2000/8/2 臥虎藏龍\r\n2000/8/3 悲情城市\r\n"),
         QStringLiteral("2000/8/1 未來的片\r\n"), QStringLiteral("2000/7/1 會員卡 500\r\n"), true},
        {QStringLiteral("A002"), QStringLiteral("0922333444"), QStringLiteral("陳美麗"), none, 0.0, none, none, none,
         none, none, none, false},
    };
    // Each entry has either 收到 or 支出 set, never both; A002's 100.5 falls on 1999-12-31, across the
    // year boundary from the others.
    shop.daily = {
        {QStringLiteral("A001"), QStringLiteral("0912345678"), QDate(2000, 7, 1), 500.0, none, QStringLiteral("會員卡"),
         QStringLiteral("小美")},
        {QStringLiteral("A002"), QStringLiteral("0922333444"), QDate(1999, 12, 31), none, 100.5, QStringLiteral("押金"),
         QStringLiteral("阿明")},
        {QStringLiteral("A001"), QStringLiteral("0912345678"), QDate(2000, 8, 2), 300.0, none, QStringLiteral("押金"),
         QStringLiteral("小美")},
    };
    return shop;
}

void writeOldShop(JetWriter& writer, const OldShop& shop)
{
    // Table names and column lists in the order they are written; index t here must match index t
    // in rows below.
    const std::pair<QString, std::vector<JetColumn>> tables[] = {
        {QStringLiteral("說明選項"), oldOptionsColumns()},
        {QStringLiteral("VCD-影片記錄"), oldFilmsColumns()},
        {QStringLiteral("客戶資料"), oldCustomersColumns()},
        {QStringLiteral("日計表"), oldDailyColumns()},
    };
    // Pointers into shop, so the rows are read where they are and must stay in the order of tables
    // above.
    const QList<QVariantList>* rows[] = {&shop.options, &shop.films, &shop.customers, &shop.daily};
    // The bound of 4 must equal the length of both arrays.
    for (int t = 0; t < 4; ++t) {
        // Each addRow goes to the table most recently begun, so every row is added before the next
        // beginTable.
        writer.beginTable(tables[t].first, tables[t].second);
        for (const QVariantList& row : *rows[t])
            writer.addRow(row);
    }
}

} // namespace osmira::test
