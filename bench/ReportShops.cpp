/*
 * Builds the two generated shop files the report benchmarks read: one of members with rental and
 * return logs over a doubled film table, and one with a long daily sheet. Each maker first creates
 * an empty shop with Shop::createNew and drops the returned handle. It then reopens the file on a
 * plain SQLite connection and writes every row through one prepared insert inside a single
 * transaction, committed at the end. insert builds the statement text for a table and its columns,
 * and bindAll rebinds all values as text and runs it once per row. Every date counts back from
 * kReportDay.
 */
#include "ReportShops.h"

#include "data/Schema.h"
#include "data/Shop.h"
#include "shop/ShopText.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>

namespace osmira::bench {

namespace {

// Number of distinct titles; makeMembers inserts each one twice through i % kTitles, so film 2001
// carries the same title as film 1.
constexpr int kTitles = 2000;

// The ten base names cycle and the suffix is i / 10, so i = 23 gives names[3] followed by " 2".
// Every i from 0 to 1999 gives a different title because the pair (i % 10, i / 10) is unique.
QString title(int i)
{
    static const char* const names[] = {"夏日",     "山城故事", "月光下的約定", "城市獵人",   "老街的午後",
                                        "追風少年", "雨夜花",   "鐵道員的冬天", "港口的燈塔", "第七封信"};
    return QString::fromUtf8(names[i % 10]) + QStringLiteral(" %1").arg(i / 10);
}

// Quotes each column with schema::quoted and adds one ? placeholder per column in the same order,
// so bindAll's positional values line up with the columns.
QString insert(const char* table, const QStringList& columns)
{
    QStringList quoted, holes;
    for (const QString& c : columns) {
        quoted << schema::quoted(c);
        holes << QStringLiteral("?");
    }
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(schema::quoted(QString::fromUtf8(table)), quoted.join(", "), holes.join(", "));
}

void bindAll(SQLite::Statement& st, const QStringList& values)
{
    // Reset first so the statement that ran for the previous row can run again; values are bound
    // by 1-based position, all as text.
    st.reset();
    for (int i = 0; i < values.size(); ++i)
        st.bind(i + 1, values.at(i).toStdString());
    st.exec();
}

} // namespace

void makeMembers(const QString& path, int members)
{
    // Only the file that createNew leaves behind is wanted, so the returned shop is released at
    // once.
    Shop::createNew(path).reset();
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
    SQLite::Transaction tx(db);
    SQLite::Statement film(db, insert(schema::kFilms, {"條碼", "片名", "租約天數"}).toStdString());
    for (int i = 0; i < kTitles * 2; ++i)
        bindAll(film, {QStringLiteral("V%1").arg(i), title(i % kTitles), QString::number(2 + (i % kTitles) % 2)});
    SQLite::Statement customer(db, insert(schema::kCustomers, {"客戶", "姓名", "電話", "租片", "還片"}).toStdString());
    for (int m = 0; m < members; ++m) {
        // Each log is a leading space followed by entries of the form ~title date. The three
        // rentals go back k * 3 + m % 3 days; for member 4 and k = 2 that is 7 days before
        // kReportDay.
        QString rentals = QStringLiteral(" ");
        for (int k = 0; k < 3; ++k)
            rentals += u'~' + title((m * 7 + k) % kTitles) + text::dateText(kReportDay.addDays(-(k * 3 + m % 3)));
        QString returns = QStringLiteral(" ");
        for (int k = 0; k < 17; ++k) {
            // Returned films were rented 30 + 5k + m % 20 days back, for example 35 days for k = 0
            // and m = 25. Each entry adds the return date two days later in brackets and #(20 -
            // k).
            const QDate rented = kReportDay.addDays(-30 - k * 5 - m % 20);
            returns += u'~' + title((m * 13 + k) % kTitles) + text::dateText(rented) + u'[' +
                       text::dateText(rented.addDays(2)) + QStringLiteral("]#%1").arg(20 - k);
        }
        // Member codes are M plus six zero-padded digits and phones are 09 plus eight, so m = 42
        // gives M000042 and 0900000042.
        bindAll(customer, {QStringLiteral("M%1").arg(m, 6, 10, QChar(u'0')), QStringLiteral("會員%1").arg(m),
                           QStringLiteral("09%1").arg(m, 8, 10, QChar(u'0')), rentals, returns});
    }
    // Without the commit, the SQLiteCpp Transaction rolls every insert back when it is destroyed.
    tx.commit();
}

void makeDaily(const QString& path, int rows)
{
    Shop::createNew(path).reset();
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
    SQLite::Transaction tx(db);
    SQLite::Statement daily(
        db, insert(schema::kDaily, {"客戶", "電話", "日期", "收到", "支出", "說明", "員工姓名"}).toStdString());
    // A thousand entries a day, oldest first, ending on the report's day.
    const int days = std::max(1, rows / 1000);
    // With rows = 1,000,000 there are 1000 days: row 0 falls 999 days before kReportDay, and row
    // 999999 (i / 1000 = 999) falls on kReportDay itself.
    for (int i = 0; i < rows; ++i) {
        const QDate day = kReportDay.addDays(-(days - 1) + i / 1000);
        // Every tenth row is a refund, with 支出 50 and an empty 收到; the other rows receive 100 to
        // 999. Customer codes cycle over 50,000 members, and the two staff names alternate.
        const bool payment = i % 10 == 0;
        bindAll(daily, {QStringLiteral("M%1").arg(i % 50000, 6, 10, QChar(u'0')), QStringLiteral("0911"),
                        text::dateText(day), payment ? QString() : QString::number(100 + i % 900),
                        payment ? QString::number(50) : QString(), payment ? "退費" : "續卡", i % 2 ? "小美" : "阿明"});
    }
    tx.commit();
}

} // namespace osmira::bench
