// The owner's reports: each rule on a small shop that shows it, the writers' layouts, and the built tool's PDF read
// back with poppler's own tools.

#include "admin/Console.h"
#include "admin/ReportCommand.h"
#include "data/Criterion.h"
#include "data/Schema.h"
#include "data/Store.h"
#include "jobs/Reports.h"
#include "reports/ReportOutput.h"
#include "shop/ShopText.h"
#include "support/LetterCaseCases.h"
#include "support/Programs.h"
#include "support/TestShop.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>

using namespace osmira;
using namespace osmira::admin;
using namespace osmira::jobs;
using namespace osmira::reports;
using osmira::test::ProgramRun;
using osmira::test::runAdmin;
using osmira::test::runProgram;
using osmira::test::TestShop;

namespace {

// A fixed today keeps the day, out and overdue reports from depending on when the test runs.
const QDate kToday(2026, 12, 13);

QList<QStringList> rowsOf(ReportTable& table)
{
    // A new reader starts at the first row each time. The spool test shows a spool can be read
    // more than once, so calling this twice on one table is allowed.
    QList<QStringList> rows;
    auto reader = table.rows->read();
    QStringList cells;
    while (reader.next(cells))
        rows << cells;
    return rows;
}

// The table with this caption ("" for the report's own list).
ReportTable& tableOf(Report& report, const QString& caption)
{
    // Linear search that takes the first table with the caption. A missing caption stops the whole
    // run through qFatal.
    for (ReportTable& t : report.tables)
        if (t.caption == caption)
            return t;
    qFatal("no such table");
}

// A totals table as item → value.
QHash<QString, QString> totalsOf(Report& report)
{
    // The first cell is the item and the second the value. If an item appears twice, the later row
    // replaces the earlier one.
    QHash<QString, QString> out;
    for (const QStringList& row : rowsOf(tableOf(report, QStringLiteral("合計"))))
        out.insert(row.at(0), row.at(1));
    return out;
}

int columnOf(const ReportTable& table, const QString& title)
{
    // Returns the index used both into `columns` and into each row's cells, or -1 when no column
    // has that title.
    for (std::size_t i = 0; i < table.columns.size(); ++i)
        if (table.columns[i].title == title)
            return static_cast<int>(i);
    return -1;
}

// The foot of a PDF page as pdftotext reads it back: 「第 N 頁，共 M 頁」.
QRegularExpression pageNumber(int page, int pages)
{
    // Whitespace of any length is allowed around the numbers and between the parts. Page 2 of 3
    // matches "第 2 頁，共 3 頁".
    return QRegularExpression(QStringLiteral("第\\s*%1\\s*頁，\\s*共\\s*%2\\s*頁").arg(page).arg(pages));
}

// A terminal the test reads: what was printed, warned, and every progress line.
class RecordingConsole final : public Console {
public:
    // The buffer is opened at construction, so standardOutput() can be written to at once.
    RecordingConsole() { m_out.open(QIODevice::WriteOnly); }
    void print(const QString& line) override { printed << line; }
    void warn(const QString& line) override { warned << line; }
    // There is never an answer to a question, and the console says it is not interactive.
    std::optional<QString> readLine(const QString&, bool) override { return std::nullopt; }
    bool interactive() const override { return false; }
    // Claims to show progress, so the report sends its progress lines here, where `progress`
    // records them.
    bool showsProgress() const override { return true; }
    void progressLine(const QString& text) override { progress << text; }
    QIODevice& standardOutput() override { return m_out; }
    // What was written to standard output, decoded as UTF-8.
    QString output() const { return QString::fromUtf8(m_out.data()); }

    QStringList printed;
    QStringList warned;
    QStringList progress;

private:
    QBuffer m_out;
};

} // namespace

// Each slot builds a small TestShop or an in-memory report and checks one report rule, one writer
// or the built admin tool's output.
class TestAdminReports : public QObject {
    Q_OBJECT

private slots:
    void spoolKeepsOrderWhenSpilling();
    void dayWithTwoClerksAndAPaymentOnly();
    void filmsOutOverdueFirstAndUnreadableKept();
    void copiesDisagreeingOnContractDays();
    void monthWithAnEmptyDayAndNewMembers();
    void rentalsAndReturnsPerDayFromTheLogs();
    void monthCountsAMemberOnceWhateverTheAlphabet_data();
    void monthCountsAMemberOnceWhateverTheAlphabet();
    void filmsRentedMostInAPeriod();
    void terminalTableAlignsChineseText();
    void csvIsUtf8WithBom();
    void pdfRepeatsTheHeaderAndDrawsTheChart();
    void longScanShowsProgress();
    void misuseIsRefused_data();
    void misuseIsRefused();
};

void TestAdminReports::spoolKeepsOrderWhenSpilling()
{
    // Three rows in memory: a hundred rows go through many runs on disk and their merge.
    RowSpool spool(3);
    QList<std::pair<RowKey, QStringList>> added;
    QRandomGenerator random(7);
    for (int i = 0; i < 100; ++i) {
        // The keys come from only 4 × 3 values, so many rows share a key. The stable sort of the
        // expected list checks that the spool keeps rows with equal keys in the order they were
        // added.
        const RowKey key{random.bounded(4), random.bounded(3)};
        // The third cell holds i % 5 × 20 wide characters, from 0 up to 80.
        const QStringList cells = {QString::number(i), QStringLiteral("片名%1").arg(i), QString(i % 5 * 20, u'長')};
        spool.add(cells, key);
        added.append({key, cells});
    }
    QVERIFY(spool.spilled());
    std::stable_sort(added.begin(), added.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (int pass = 0; pass < 2; ++pass) { // the PDF and the CSV each read the rows
        auto reader = spool.read();
        QStringList cells;
        int i = 0;
        while (reader.next(cells)) {
            QVERIFY(i < added.size());
            QCOMPARE(cells, added.at(i).second);
            ++i;
        }
        QCOMPARE(i, added.size());
    }
    // The longest third cell has 80 wide characters, counted two columns each, which gives 160.
    QCOMPARE(spool.widestCell(2), 160); // 80 wide characters
}

void TestAdminReports::dayWithTwoClerksAndAPaymentOnly()
{
    TestShop shop;
    shop.addDaily({{"客戶", "A1"},
                   {"電話", "0911"},
                   {"日期", "2026/12/13"},
                   {"收到", "500"},
                   {"說明", "續卡"},
                   {"員工姓名", "小美"}});
    // Dated the day before kToday, so it is left out of the day's list and all totals.
    shop.addDaily({{"客戶", "A2"},
                   {"電話", "0922"},
                   {"日期", "2026/12/12"},
                   {"收到", "999"},
                   {"說明", "續卡"},
                   {"員工姓名", "小美"}});
    shop.addDaily({{"客戶", "A3"},
                   {"電話", "0933"},
                   {"日期", "2026/12/13"},
                   {"支出", "120"},
                   {"說明", "退費"},
                   {"員工姓名", "阿明"}});
    // A date with spaces around it still counts as today.
    shop.addDaily({{"客戶", "A4"},
                   {"電話", "0944"},
                   {"日期", " 2026/12/13 "},
                   {"收到", "1000"},
                   {"說明", "新卡"},
                   {"員工姓名", "阿明"}});
    shop.addDaily({{"客戶", "A5"},
                   {"電話", "0955"},
                   {"日期", "2026/12/13"},
                   {"收到", "300.5"},
                   {"說明", "續卡"},
                   {"員工姓名", "小美"}});

    Report report = dayReport(shop.db(), kToday);
    QCOMPARE(report.period, QStringLiteral("2026/12/13"));
    const QList<QStringList> rows = rowsOf(tableOf(report, QString()));
    // Rows keep the order they were entered in. A paid-out row leaves 收到 empty, and a received row
    // leaves 支出 empty.
    QCOMPARE(rows, (QList<QStringList>{{"A1", "0911", "續卡", "500", "", "小美"},
                                       {"A3", "0933", "退費", "", "120", "阿明"},
                                       {"A4", "0944", "新卡", "1000", "", "阿明"},
                                       {"A5", "0955", "續卡", "300.5", "", "小美"}}));
    const auto totals = totalsOf(report);
    // 500 + 1000 + 300.5 received gives 1800.5. Taking away the 120 paid out leaves a net of
    // 1680.5.
    QCOMPARE(totals.value("收到合計"), QStringLiteral("1800.5"));
    QCOMPARE(totals.value("支出合計"), QStringLiteral("120"));
    QCOMPARE(totals.value("淨額"), QStringLiteral("1680.5"));
    // Grouped by 說明 in order of first appearance. 續卡 has two rows, 500 + 300.5 = 800.5, and 退費 is
    // net −120.
    QCOMPARE(rowsOf(tableOf(report, QStringLiteral("依說明小計"))),
             (QList<QStringList>{{"續卡", "2", "800.5", "0", "800.5"},
                                 {"退費", "1", "0", "120", "-120"},
                                 {"新卡", "1", "1000", "0", "1000"}}));
    // 小美 has 500 + 300.5 received. 阿明 has 1000 received and 120 paid out, which nets 880.
    QCOMPARE(rowsOf(tableOf(report, QStringLiteral("依員工小計"))),
             (QList<QStringList>{{"小美", "2", "800.5", "0", "800.5"}, {"阿明", "2", "1000", "120", "880"}}));
}

void TestAdminReports::filmsOutOverdueFirstAndUnreadableKept()
{
    TestShop shop;
    shop.addFilm({{"條碼", "V1"}, {"片名", "夏日"}, {"租約天數", "3"}});
    shop.addFilm({{"條碼", "V2"}, {"片名", "星河"}, {"租約天數", "3"}});
    shop.addFilm({{"條碼", "V3"}, {"片名", "山城"}, {"租約天數", "3"}});
    shop.addFilm({{"條碼", "V4"}, {"片名", "雨夜花"}, {"租約天數", "2"}});
    // Three films out: 夏日 one day overdue, 星河 due today, 山城 (the last entry, a day's more grace) not due.
    shop.addCustomer({{"客戶", "A1"},
                      {"姓名", "王小明"},
                      {"電話", "0911"},
                      {"租片", " ~夏日2026/12/10~星河2026/12/11~山城2026/12/12"}});
    // A member with a blank log adds no rows.
    shop.addCustomer({{"客戶", "A2"}, {"姓名", "李大同"}, {"電話", "0922"}, {"租片", " "}});
    // Five days overdue, between two entries the desk cannot read, and a title the film table does not know.
    shop.addCustomer({{"客戶", "A3"},
                      {"姓名", "陳美"},
                      {"電話", "0933"},
                      {"租片", " ~雨夜花2026/12/6~問店長~夏日2026/13/1~無名2026/12/1"}});

    // The third argument picks overdue-only. false lists every film out.
    Report report = outReport(shop.db(), kToday, false);
    ReportTable& list = tableOf(report, QString());
    // Columns are found by title, so the checks do not depend on column order.
    const int title = columnOf(list, "片名"), due = columnOf(list, "到期日"), late = columnOf(list, "逾期天數"),
              charge = columnOf(list, "逾期扣點"), note = columnOf(list, "備註");
    const QList<QStringList> rows = rowsOf(list);
    QStringList order;
    for (const QStringList& row : rows)
        order << row.at(0) + u':' + row.at(title) + u':' + row.at(late);
    // Dated rows come first, most days overdue first. The entry with an unknown title comes next,
    // then the two unreadable entries, both with empty overdue days.
    QCOMPARE(order, (QStringList{"A3:雨夜花:6", "A1:夏日:1", "A1:星河:0", "A1:山城:0",
                                 "A3:無名:", "A3:問店長:", "A3:夏日2026/13/1:"}));
    QCOMPARE(rows.at(1).mid(0, 3), (QStringList{"A1", "王小明", "0911"}));
    // The due day is the rental day plus the contract days minus one: 12/10 with 3 days gives
    // 12/12, so 12/13 is one day late.
    QCOMPARE(rows.at(1).at(due), QStringLiteral("2026/12/12"));
    QCOMPARE(rows.at(1).at(charge), QStringLiteral("1"));
    QCOMPARE(rows.at(2).at(due), QStringLiteral("2026/12/13"));
    QCOMPARE(rows.at(2).at(charge), QStringLiteral("0"));
    // 山城 12/12 with 3 days gives 12/14. As the log's last entry it gets one more day, so it is due
    // 12/15.
    QCOMPARE(rows.at(3).at(due), QStringLiteral("2026/12/15"));
    QVERIFY(rows.at(4).at(note).contains(QStringLiteral("沒有這個片名")));
    QVERIFY(rows.at(5).at(note).contains(QStringLiteral("無法解讀")));
    QCOMPARE(rows.at(6).mid(0, 3), (QStringList{"A3", "陳美", "0933"}));
    const auto totals = totalsOf(report);
    // Five films out: 雨夜花, 夏日, 星河, 山城 and the unknown 無名. Two are overdue. The two unreadable
    // entries are counted apart.
    QCOMPARE(totals.value("未還影片"), QStringLiteral("5"));
    QCOMPARE(totals.value("逾期影片"), QStringLiteral("2"));
    QCOMPARE(totals.value("無法解讀的紀錄"), QStringLiteral("2"));

    // Only the overdue ones, and still everything that cannot be judged.
    Report overdue = outReport(shop.db(), kToday, true);
    order.clear();
    for (const QStringList& row : rowsOf(tableOf(overdue, QString())))
        order << row.at(0) + u':' + row.at(title);
    // 星河, which is due today, is no longer listed. Entries that cannot be judged stay.
    QCOMPARE(order, (QStringList{"A3:雨夜花", "A1:夏日", "A3:無名", "A3:問店長", "A3:夏日2026/13/1"}));

    // The typed rows a window keeps (the overdue list) are the report's, in its order and judged alike.
    for (const bool overdueOnly : {false, true}) {
        Report printed = outReport(shop.db(), kToday, overdueOnly);
        const QList<QStringList> cells = rowsOf(tableOf(printed, QString()));
        const std::vector<FilmOut> typed = filmsOut(shop.db(), kToday, overdueOnly);
        QCOMPARE(qsizetype(typed.size()), cells.size());
        for (qsizetype i = 0; i < cells.size(); ++i) {
            const FilmOut& film = typed[std::size_t(i)];
            QCOMPARE(film.member, cells.at(i).at(0));
            QCOMPARE(film.title, cells.at(i).at(title));
            QCOMPARE(film.due ? text::dateText(film.due->due) : QString(), cells.at(i).at(due));
            QCOMPARE(film.due ? QString::number(film.due->overdueDays) : QString(), cells.at(i).at(late));
            QCOMPARE(film.note, cells.at(i).at(note));
        }
    }
}

void TestAdminReports::copiesDisagreeingOnContractDays()
{
    TestShop shop;
    // One copy last rented while new (2 days), the other since it grew old (3 days).
    shop.addFilm({{"條碼", "V1"}, {"片名", "夏日"}, {"租約天數", "2"}});
    shop.addFilm({{"條碼", "V2"}, {"片名", "夏日"}, {"租約天數", "3"}});
    shop.addFilm({{"條碼", "V3"}, {"片名", "星河"}, {"租約天數", "3"}});
    shop.addFilm({{"條碼", "V4"}, {"片名", "星河"}, {"租約天數", "3"}});
    // A member with no name or phone, renting one film of each title on the same day.
    shop.addCustomer({{"客戶", "A1"}, {"租片", " ~夏日2026/12/10~星河2026/12/10"}});

    Report report = outReport(shop.db(), kToday, false);
    ReportTable& list = tableOf(report, QString());
    const QList<QStringList> rows = rowsOf(list);
    QCOMPARE(rows.size(), 2);
    const int title = columnOf(list, "片名"), days = columnOf(list, "租約天數"), note = columnOf(list, "備註");
    for (const QStringList& row : rows) {
        // Both films use the longest contract. Only the title whose copies disagree gets a note
        // that lists the days.
        QCOMPARE(row.at(days), QStringLiteral("3"));
        if (row.at(title) == QStringLiteral("夏日"))
            QCOMPARE(row.at(note), QStringLiteral("各複本租約天數不同（2、3），採用最長的 3 天"));
        else
            QCOMPARE(row.at(note), QString()); // copies that agree are not worth a word
    }
}

void TestAdminReports::monthWithAnEmptyDayAndNewMembers()
{
    TestShop shop;
    // A1's October entry means A1 is not counted as new in November.
    shop.addDaily({{"客戶", "A1"}, {"日期", "2026/10/31"}, {"收到", "500"}}); // A1 joined before
    shop.addDaily({{"客戶", "A1"}, {"日期", "2026/11/1"}, {"收到", "200"}});
    shop.addDaily({{"客戶", "A2"}, {"日期", "2026/11/1"}, {"收到", "1000"}});
    shop.addDaily({{"客戶", "a2"}, {"日期", "2026/11/3"}, {"支出", "50"}}); // the desk finds a2 as A2
    shop.addDaily({{"客戶", "A3"}, {"日期", "2026/11/3"}, {"收到", "300"}});
    shop.addDaily({{"客戶", "A3"}, {"日期", "2026/11/3"}, {"收到", "300"}});
    shop.addDaily({{"客戶", "A4"}, {"日期", "2026/11/30"}, {"收到", "100"}});
    // December is outside the month and left out.
    shop.addDaily({{"客戶", "A5"}, {"日期", "2026/12/1"}, {"收到", "999"}});

    Report report = monthReport(shop.db(), 2026, 11, {});
    QCOMPARE(report.period, QStringLiteral("2026/11/1 至 2026/11/30"));
    const QList<QStringList> rows = rowsOf(tableOf(report, QString()));
    // One row for each day of November.
    QCOMPARE(rows.size(), 30);
    // Two entries on 11/1, 200 + 1000 = 1200. The last two cells, rentals and returns, are zero
    // because no member has a log.
    QCOMPARE(rows.at(0), (QStringList{"2026/11/1", "2", "1200", "0", "1200", "0", "0"}));
    QCOMPARE(rows.at(1), (QStringList{"2026/11/2", "0", "0", "0", "0", "0", "0"})); // the empty day: a row of its own
    // Three entries on 11/3: 300 + 300 received and 50 paid out, which nets 550.
    QCOMPARE(rows.at(2), (QStringList{"2026/11/3", "3", "600", "50", "550", "0", "0"}));
    QCOMPARE(rows.at(29), (QStringList{"2026/11/30", "1", "100", "0", "100", "0", "0"}));
    QCOMPARE(report.chart.size(), std::size_t(30));
    QCOMPARE(report.chart.at(1).received, 0.0);
    QCOMPARE(report.chart.at(2).paidOut, 50.0);
    const auto totals = totalsOf(report);
    // 1200 + 600 + 100 gives 1900. The October and December entries are outside the month.
    QCOMPARE(totals.value("收到合計"), QStringLiteral("1900"));
    QCOMPARE(totals.value("支出合計"), QStringLiteral("50"));
    QCOMPARE(totals.value("淨額"), QStringLiteral("1850"));
    QCOMPARE(totals.value("最忙的一天"), QStringLiteral("（無）")); // busy by takings, but no film rented
    QCOMPARE(totals.value("新客戶"), QStringLiteral("3"));          // A2, A3 and A4; A1 came in October
}

// The desk keeps no table of rentals: the month and the day count them from the members' logs, a rental on its rental
// date whether the film is back or still out, a return on its return date.
void TestAdminReports::rentalsAndReturnsPerDayFromTheLogs()
{
    TestShop shop;
    shop.addCustomer({{"客戶", "A1"},
                      {"租片", " ~星星2026/11/3~夏日2026/11/5"},
                      {"還片", " ~海角2026/11/1[2026/11/3]#5~舊片2026/10/30[2026/11/1]#4(11/2)#4"}});
    // A2's rental log holds one entry that cannot be read. It is counted only in the note below.
    shop.addCustomer({{"客戶", "A2"}, {"租片", " ~壞掉的紀錄"}, {"還片", " ~星星2026/11/3[2026/11/4]#3"}});
    // The busiest day by takings is another one: the day with most films rented wins.
    shop.addDaily({{"客戶", "A1"}, {"日期", "2026/11/5"}, {"收到", "100"}});
    shop.addDaily({{"客戶", "A2"}, {"日期", "2026/11/5"}, {"收到", "100"}});

    Report month = monthReport(shop.db(), 2026, 11, {});
    const QList<QStringList> rows = rowsOf(tableOf(month, QString()));
    const auto rentedAndReturned = [&](int day) { return rows.at(day - 1).mid(5); };
    QCOMPARE(rentedAndReturned(1), (QStringList{"1", "1"})); // 海角 rented; 舊片 (rented in October) back
    QCOMPARE(rentedAndReturned(2), (QStringList{"0", "0"})); // a day-count mark is no return
    QCOMPARE(rentedAndReturned(3), (QStringList{"2", "1"})); // 星星 twice, one still out; 海角 back
    QCOMPARE(rentedAndReturned(4), (QStringList{"0", "1"}));
    QCOMPARE(rentedAndReturned(5), (QStringList{"1", "0"}));
    // Index 2 is 11/3, with its two rentals of 星星. Index 3 is 11/4, with one return.
    QCOMPARE(month.chart.at(2).rentals, qint64(2));
    QCOMPARE(month.chart.at(3).returns, qint64(1));
    const auto totals = totalsOf(month);
    // Four rentals: 海角 on 11/1, 星星 twice on 11/3 and 夏日 on 11/5. The October rental of 舊片 is not
    // counted. Three returns: 舊片 on 11/1, 海角 on 11/3 and 星星 on 11/4.
    QCOMPARE(totals.value("租出片數"), QStringLiteral("4"));
    QCOMPARE(totals.value("歸還片數"), QStringLiteral("3"));
    QCOMPARE(totals.value("最忙的一天"), QStringLiteral("2026/11/3（租出 2 片）"));
    QVERIFY2(month.notes.contains(QStringLiteral("有 1 筆租還記錄看不懂，沒有算進租出與歸還片數。")),
             qPrintable(month.notes.join(u'\n')));

    // The day report counts from the same logs: 11/3 has the two rentals of 星星 and the return of
    // 海角.
    Report day = dayReport(shop.db(), QDate(2026, 11, 3));
    QCOMPARE(totalsOf(day).value("租出片數"), QStringLiteral("2"));
    QCOMPARE(totalsOf(day).value("歸還片數"), QStringLiteral("1"));

    // On the command line's CSV the month's list gains its two columns at the end.
    const ProgramRun csv =
        runAdmin({QStringLiteral("--file"), shop.path(), QStringLiteral("report"), QStringLiteral("month"),
                  QStringLiteral("2026/11"), QStringLiteral("--csv"), QStringLiteral("-")});
    QCOMPARE(csv.code, 0);
    QVERIFY2(csv.out.contains("日期,筆數,收到,支出,淨額,租出,歸還\r\n2026/11/1,0,0,0,0,1,1\r\n"), csv.out.constData());
}

void TestAdminReports::monthCountsAMemberOnceWhateverTheAlphabet_data()
{
    // Adds the rows first, second and oneMember, one for each spelling pair.
    osmira::test::addLetterCasePairs();
}

// The month's members are keyed as the store's finds take a member number: two spellings the desk finds as one
// member are one new member, two it tells apart are two.
void TestAdminReports::monthCountsAMemberOnceWhateverTheAlphabet()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, oneMember);

    TestShop shop;
    const qint64 firstRow = shop.addDaily({{"客戶", first}, {"日期", "2026/11/1"}, {"收到", "300"}});
    shop.addDaily({{"客戶", second}, {"日期", "2026/11/2"}, {"收到", "200"}});
    // The store's own lookup of the second spelling shows whether the desk sees both spellings as
    // one member.
    const auto found = shop.db().store().find(schema::table(QString::fromUtf8(schema::kDaily)),
                                              Criterion::equal(QStringLiteral("客戶"), second), false);
    QVERIFY(found);
    QCOMPARE(found->id == firstRow, oneMember); // the desk's lookup of the second finds the first's entry

    Report report = monthReport(shop.db(), 2026, 11, {});
    // A pair the store finds as one is counted as one new member, otherwise as two.
    QCOMPARE(totalsOf(report).value("新客戶"), oneMember ? QStringLiteral("1") : QStringLiteral("2"));
}

void TestAdminReports::filmsRentedMostInAPeriod()
{
    TestShop shop;
    shop.addCustomer(
        {{"客戶", "A1"},
         {"租片", " ~星河2026/12/5"},
         {"還片", " ~夏日2026/12/1[2026/12/3]#7~星河2026/11/30[2026/12/2]#6(12/2)#6~夏日2026/12/4[2026/12/6]#5"}});
    shop.addCustomer({{"客戶", "A2"}, {"租片", " ~夏日2026/12/9~山城2026/12/9"}, {"還片", " ~壞了的紀錄"}});

    Report report = filmsReport(shop.db(), QDate(2026, 12, 1), QDate(2026, 12, 31));
    // In December 夏日 was rented three times: 12/1 and 12/4 by A1 and 12/9 by A2. 山城 and 星河 were
    // rented once each. Titles with the same count share rank 2.
    QCOMPARE(rowsOf(tableOf(report, QString())),
             (QList<QStringList>{{"1", "夏日", "3", "1"}, {"2", "山城", "1", "1"}, {"2", "星河", "1", "1"}}));
    const auto totals = totalsOf(report);
    // 3 + 1 + 1 rentals. A2's unreadable return entry is counted apart and named in the notes.
    QCOMPARE(totals.value("租出合計"), QStringLiteral("5"));
    QCOMPARE(totals.value("無法解讀的紀錄"), QStringLiteral("1"));
    QVERIFY(report.notes.join(QString()).contains(QStringLiteral("A2")));

    // Without bounds the November rental of 星河 counts too.
    Report all = filmsReport(shop.db(), std::nullopt, std::nullopt);
    // Without bounds, 星河's 11/30 rental is counted too, which raises it to 2.
    QCOMPARE(rowsOf(tableOf(all, QString())).at(1), (QStringList{"2", "星河", "2", "1"}));
}

void TestAdminReports::terminalTableAlignsChineseText()
{
    Report report;
    report.title = QStringLiteral("熱門影片");
    report.period = QStringLiteral("全部紀錄");
    ReportTable table;
    table.columns = {{QStringLiteral("片名"), Align::Left}, {QStringLiteral("次數"), Align::Right}};
    table.rows->add({QStringLiteral("夏日"), QStringLiteral("12")});
    table.rows->add({QStringLiteral("Top Gun"), QStringLiteral("3")});
    table.rows->add({QStringLiteral("月光下的約定"), QStringLiteral("100")});
    table.rows->add({QStringLiteral("兩行\n片名"), QStringLiteral("7")});
    report.tables.push_back(std::move(table));

    QBuffer out;
    out.open(QIODevice::WriteOnly);
    writeTerminalTable(report, out);
    // Wide characters count two columns, so "月光下的約定" sets the first column at 12. Columns are
    // separated by two spaces. Numbers are aligned right, a newline inside a cell becomes a space,
    // and the title and period are joined by an ideographic space.
    QCOMPARE(QString::fromUtf8(out.data()), QStringLiteral("熱門影片　全部紀錄\n"
                                                           "\n"
                                                           "片名          次數\n"
                                                           "------------  ----\n"
                                                           "夏日            12\n"
                                                           "Top Gun          3\n"
                                                           "月光下的約定   100\n"
                                                           "兩行 片名        7\n"
                                                           "\n"));
}

void TestAdminReports::csvIsUtf8WithBom()
{
    TestShop shop;
    shop.addDaily(
        {{"客戶", "A1"}, {"日期", "2026/12/13"}, {"收到", "500"}, {"說明", "續卡, 年費"}, {"員工姓名", "小美"}});
    Report report = dayReport(shop.db(), kToday);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    writeReportCsv(report, out);
    const QByteArray csv = out.data();
    // The CSV starts with the UTF-8 BOM and uses CR LF line ends. The 說明 field holds a comma, so
    // it is quoted, and the missing phone is left empty.
    QVERIFY(csv.startsWith("\xEF\xBB\xBF客戶,電話,說明,收到,支出,員工\r\nA1,,\"續卡, 年費\",500,,小美\r\n"));
    // A blank line separates the list from the captioned totals table, which has its own header
    // row.
    QVERIFY(csv.contains("\r\n\r\n合計\r\n項目,金額\r\n收到合計,500\r\n"));
    QVERIFY(csv.contains("報表,日報表,期間,2026/12/13\r\n"));

    // A member number typed as a formula reaches the spreadsheet as text, as export writes it.
    shop.addDaily({{"客戶", "=cmd|' /C calc'!A0"}, {"日期", "2026/12/13"}, {"收到", "1"}, {"員工姓名", "小美"}});
    Report formula = dayReport(shop.db(), kToday);
    QBuffer second;
    second.open(QIODevice::WriteOnly);
    writeReportCsv(formula, second);
    // The cell that starts with "=" is written with an apostrophe in front, and no line starts
    // with the bare formula.
    QVERIFY2(second.data().contains("\r\n'=cmd|' /C calc'!A0,"), second.data().constData());
    QVERIFY(!second.data().contains("\n=cmd"));
}

void TestAdminReports::pdfRepeatsTheHeaderAndDrawsTheChart()
{
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    // The poppler tools are required, so the test fails without them instead of skipping.
    QVERIFY2(!pdftotext.isEmpty() && !pdftoppm.isEmpty(), "poppler-utils is needed (scripts/packages.sh)");

    TestShop shop;
    // A day long enough for several pages.
    for (int i = 0; i < 150; ++i)
        shop.addDaily({{"客戶", QStringLiteral("A%1").arg(i)},
                       {"日期", "2026/12/13"},
                       {"收到", QString::number(100 + i)},
                       {"說明", "續卡"},
                       {"員工姓名", i % 2 ? "小美" : "阿明"}});
    // B1's entry on 12/2 must not appear in the day's PDF, but the month includes it.
    shop.addDaily({{"客戶", "B1"}, {"日期", "2026/12/2"}, {"支出", "80"}, {"說明", "退費"}});
    const QString pdf = QDir(shop.folder()).filePath(QStringLiteral("day.pdf"));
    const ProgramRun made =
        runAdmin({QStringLiteral("--file"), shop.path(), QStringLiteral("report"), QStringLiteral("day"),
                  QStringLiteral("2026/12/13"), QStringLiteral("--pdf"), pdf});
    QVERIFY2(made.code == 0, qPrintable(made.err));
    QVERIFY2(made.err.isEmpty(), qPrintable(made.err)); // Qt's start-up chatter stays out of the owner's way

    QStringList pages;
    // Pages are extracted one at a time until pdftotext fails on a page past the last.
    for (int page = 1;; ++page) {
        const ProgramRun text =
            runProgram(pdftotext, {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                   QString::number(page), QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        if (text.code != 0)
            break;
        pages << QString::fromUtf8(text.out);
    }
    QVERIFY2(pages.size() >= 3, qPrintable(QString::number(pages.size())));
    // "A1" also matches A10 to A149, so any page holding list rows counts as a list page.
    const int listPages = static_cast<int>(
        std::count_if(pages.begin(), pages.end(), [](const QString& p) { return p.contains(QStringLiteral("A1")); }));
    QVERIFY(listPages >= 2);
    for (int i = 0; i < pages.size(); ++i) {
        // Every page of the list starts with the header again, and every page says what it is and where it stands.
        QVERIFY2(pages.at(i).contains(QStringLiteral("日報表")), qPrintable(QString::number(i + 1)));
        QVERIFY2(pageNumber(i + 1, static_cast<int>(pages.size())).match(pages.at(i)).hasMatch(),
                 qPrintable(pages.at(i)));
        if (pages.at(i).contains(QStringLiteral("A1")))
            QVERIFY2(QRegularExpression(QStringLiteral("客戶\\s+電話\\s+說明\\s+收到\\s+支出\\s+員工"))
                         .match(pages.at(i))
                         .hasMatch(),
                     qPrintable(pages.at(i)));
    }
    const QString all = pages.join(QString());
    // 150 amounts from 100 to 249.
    QVERIFY(QRegularExpression(QStringLiteral("收到合計\\s+26175")).match(all).hasMatch());
    // Nothing was paid out today, so the net equals what was received.
    QVERIFY(QRegularExpression(QStringLiteral("淨額\\s+26175")).match(all).hasMatch());
    QVERIFY(!all.contains(QStringLiteral("B1")));

    // The month: the chart is the last page, and poppler draws it.
    const QString month = QDir(shop.folder()).filePath(QStringLiteral("month.pdf"));
    const ProgramRun monthMade =
        runAdmin({QStringLiteral("--file"), shop.path(), QStringLiteral("report"), QStringLiteral("month"),
                  QStringLiteral("2026/12"), QStringLiteral("--pdf"), month});
    QVERIFY2(monthMade.code == 0, qPrintable(monthMade.err));
    const QString monthText =
        QString::fromUtf8(runProgram(pdftotext, {QStringLiteral("-layout"), month, QStringLiteral("-")}).out);
    QVERIFY(QRegularExpression(QStringLiteral("收到合計\\s+26175")).match(monthText).hasMatch());
    QVERIFY(QRegularExpression(QStringLiteral("支出合計\\s+80")).match(monthText).hasMatch());
    // pdftotext ends each page with a form feed, so counting them gives the number of pages, and
    // the chart is on the last one.
    const int lastPage = static_cast<int>(monthText.count(u'\f'));
    // The chart's page counts too.
    const QStringList monthPages = monthText.split(u'\f');
    QVERIFY(lastPage >= 2);
    for (int page = 1; page <= lastPage; ++page)
        QVERIFY2(pageNumber(page, lastPage).match(monthPages.at(page - 1)).hasMatch(),
                 qPrintable(monthPages.at(page - 1)));
    // Only the last page is rendered, at 50 dpi. -singlefile writes it to chart.png without a page
    // suffix.
    const QString picture = QDir(shop.folder()).filePath(QStringLiteral("chart"));
    const ProgramRun drawn =
        runProgram(pdftoppm, {QStringLiteral("-f"), QString::number(lastPage), QStringLiteral("-l"),
                              QString::number(lastPage), QStringLiteral("-r"), QStringLiteral("50"),
                              QStringLiteral("-png"), QStringLiteral("-singlefile"), month, picture});
    QCOMPARE(drawn.code, 0);
    QVERIFY2(drawn.err.isEmpty(), qPrintable(drawn.err));
    const QImage image(picture + QStringLiteral(".png"));
    QVERIFY(!image.isNull());
    // The bars: the received colour is on the page, and so is the paid-out colour of the 2nd.
    bool green = false;
    bool red = false;
    // Scans every pixel for one that is clearly green and one that is clearly red, using the
    // colour limits below.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            green = green || (c.green() > 100 && c.red() < 80 && c.blue() < 80);
            red = red || (c.red() > 150 && c.green() < 80 && c.blue() < 80);
        }
    QVERIFY(green);
    QVERIFY(red);
}

void TestAdminReports::longScanShowsProgress()
{
    TestShop shop;
    shop.addFilm({{"條碼", "V1"}, {"片名", "夏日"}, {"租約天數", "2"}});
    // 7,000 members, enough for progress lines. Only the last member has a rental.
    for (int i = 0; i < 7000; ++i)
        shop.addCustomer({{"客戶", QStringLiteral("M%1").arg(i)}, {"租片", i == 6999 ? " ~夏日2026/12/1" : " "}});

    RecordingConsole console;
    ReportRequest request;
    request.file = shop.path();
    request.words = QStringList{QStringLiteral("out")};
    request.today = kToday;
    // Runs the "out" report on the shop file, with kToday as today, and must return 0.
    QCOMPARE(runReport(request, console), 0);
    // A line from 5,000 rows on, and the line cleared before the table is written. The last entry of the log gets
    // a day more: due on the 3rd, ten days over on the 13th, (12 - 2) / 2 = 5 rounded up past the whole to 6.
    QVERIFY2(console.progress.contains(QStringLiteral("讀取「客戶資料」中… 5000 筆")),
             qPrintable(console.progress.join('|')));
    QVERIFY(!console.progress.contains(QStringLiteral("讀取「客戶資料」中… 4000 筆")));
    // The last progress line is empty, which clears the line before the table is written.
    QCOMPARE(console.progress.last(), QString());
    // The member, the title, the rental day, 2 contract days, the due day 12/3, 10 days overdue
    // and a charge of 6.
    QVERIFY(QRegularExpression(QStringLiteral("M6999\\s+夏日\\s+2026/12/1\\s+2\\s+2026/12/3\\s+10\\s+6"))
                .match(console.output())
                .hasMatch());

    // A small shop is read without a progress line.
    TestShop small;
    RecordingConsole quiet;
    request.file = small.path();
    QCOMPARE(runReport(request, quiet), 0);
    // A small shop must send no progress line with text. Empty lines are allowed.
    QVERIFY(std::none_of(quiet.progress.begin(), quiet.progress.end(), [](const QString& p) { return !p.isEmpty(); }));
}

void TestAdminReports::misuseIsRefused_data()
{
    // Each row gives the arguments after "report" and a piece of text the error message must
    // contain.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("told");

    QTest::newRow("no report") << QStringList{"report"} << "用法";
    QTest::newRow("unknown report") << QStringList{"report", "week"} << "week";
    QTest::newRow("not a day") << QStringList{"report", "day", "2026/2/30"} << "2026/2/30";
    QTest::newRow("not a month") << QStringList{"report", "month", "2026/13"} << "2026/13";
    QTest::newRow("overdue is for out") << QStringList{"report", "day", "--overdue"} << "--overdue";
    QTest::newRow("range is for films") << QStringList{"report", "month", "--from", "2026/1/1"} << "--from";
    QTest::newRow("range backwards") << QStringList{"report", "films", "--from", "2026/2/1", "--to", "2026/1/1"}
                                     << "2026/2/1";
    QTest::newRow("PDF to the screen") << QStringList{"report", "month", "--pdf", "-"} << "PDF";
}

void TestAdminReports::misuseIsRefused()
{
    QFETCH(QStringList, args);
    QFETCH(QString, told);

    TestShop shop;
    // The shop file is put in front of every row's arguments, so only the report arguments
    // themselves are wrong.
    const ProgramRun run = runAdmin(QStringList{"--file", shop.path()} + args);
    // Misuse exits with code 2. The reason goes to stderr, and nothing is printed to stdout.
    QCOMPARE(run.code, 2);
    QVERIFY2(run.err.contains(told), qPrintable(run.err));
    QVERIFY(run.out.isEmpty());
}

QTEST_GUILESS_MAIN(TestAdminReports)
#include "tst_admin_reports.moc"
