// The reports page: the library's own figures on a shop with awkward data, the list arriving in pieces, stopping,
// the month's chart, the day's close against the drawer, and the report on paper and in files.
#include "data/Schema.h"
#include "jobs/Reports.h"
#include "jobs/ShopSettings.h"
#include "office/pages/ReportsPage.h"
#include "office/reports/DayClosePanel.h"
#include "office/reports/ReportPrinting.h"
#include "office/reports/ReportRunner.h"
#include "office/reports/ReportTableModel.h"
#include "reports/DayClose.h"
#include "reports/ReportChart.h"
#include "reports/ReportOutput.h"
#include "reports/ReportPainter.h"
#include "support/DesignNames.h"
#include "support/Files.h"
#include "support/Programs.h"
#include "support/TestShop.h"

#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QValueAxis>

using namespace osmira;
using namespace osmira::jobs;
using namespace osmira::reports;
using osmira::office::DayClosePanel;
using osmira::office::prepareForReport;
using osmira::office::ReportsPage;
using osmira::test::control;
using osmira::test::ProgramRun;
using osmira::test::runProgram;
using osmira::test::TestShop;

namespace {

// Every date in the fixtures is set relative to this day. Tests that need the shop's own idea of
// today set shop.clock.day to it, so the library and the page agree on which day is current.
const QDate kToday(2026, 12, 13);
// The daily sheet's table name as a QString. It is used for the schema lookup, for counting
// entries, and for recognising that sheet's scan in a progress callback.
const QString kDaily = QString::fromUtf8(schema::kDaily);

// choose passes a Kind straight to setCurrentIndex, so this order must match the entries of the
// report-kind combo. Out and Overdue share one library call, and every value after Month falls to
// the films report.
enum Kind { Day, Out, Overdue, Month, Films };

// Reads every row through a fresh reader on table.rows until next() returns false. cells is reused
// between rows, and appending it stores the row as it stood at that moment.
QList<QStringList> rowsOf(ReportTable& table)
{
    QList<QStringList> rows;
    auto reader = table.rows->read();
    QStringList cells;
    while (reader.next(cells))
        rows << cells;
    return rows;
}

// A shop whose values are what years at a counter leave behind: empty values, amounts that do not read, dates with
// spaces or none, broken log entries, titles the film table does not know, copies disagreeing on contract days,
// and member numbers beyond ASCII that the desk's fold takes as one (É1 and é1).
void addAwkwardShop(TestShop& shop)
{
    // V1 and V2 share a title but disagree on contract days (2 against 3). V3's contract days are
    // not digits. V5 has only a barcode.
    shop.addFilm({{"條碼", "V1"}, {"片名", "夏日"}, {"租約天數", "2"}});
    shop.addFilm({{"條碼", "V2"}, {"片名", "夏日"}, {"租約天數", "3"}});
    shop.addFilm({{"條碼", "V3"}, {"片名", "星河"}, {"租約天數", "三"}});
    shop.addFilm({{"條碼", "V4"}, {"片名", "山城"}, {"租約天數", "3"}});
    shop.addFilm({{"條碼", "V5"}});

    // Rental and return logs are strings of entries, each after a `~`, behind a leading space. É1
    // has three films rented this month and two entries in its return log, one in November and one
    // in December.
    shop.addCustomer({{"客戶", "É1"},
                      {"租片", " ~夏日2026/12/10~星河2026/12/11~山城2026/12/12"},
                      {"還片", " ~山城2026/11/1[2026/11/3]#0~夏日2026/12/2[2026/12/5]#1"}});
    // é1 differs from É1 only in case. Its rental log holds a title the film table lacks, an entry
    // with no date, and a thirteenth month. Its return log holds one entry that reads as neither a
    // title nor a date.
    shop.addCustomer({{"客戶", "é1"},
                      {"姓名", "陳美"},
                      {"電話", "0933"},
                      {"租片", " ~雨夜花2026/12/6~問店長~夏日2026/13/1"},
                      {"還片", " ~壞了"}});
    // A member number that mixes non-ASCII and ASCII characters, with one known film out since the
    // first of the month.
    shop.addCustomer({{"客戶", "Ω會員9"}, {"姓名", "王小明"}, {"租片", " ~山城2026/12/1"}});
    // M4 has a rental log that is only the leading space, and M5 has no log at all, so both have
    // nothing out.
    shop.addCustomer({{"客戶", "M4"}, {"租片", " "}});
    shop.addCustomer({{"客戶", "M5"}});

    // On kToday the amounts that read are 500, 300.5 and 1000 received and 120 paid out. These sum
    // to the 1800.5 received and 120 paid that the day's close expects.
    shop.addDaily({{"客戶", "É1"}, {"日期", "2026/12/13"}, {"收到", "500"}, {"說明", "續卡"}, {"員工姓名", "小美"}});
    // The amount does not read, and the entry has no description and no clerk. It still counts as
    // one entry under the no-description and no-clerk rows, with 0 received.
    shop.addDaily({{"客戶", "é1"}, {"日期", "2026/12/13"}, {"收到", "abc"}});
    shop.addDaily({{"客戶", "M4"}, {"日期", "2026/12/13"}, {"支出", "120"}, {"說明", "退費"}, {"員工姓名", "阿明"}});
    // The date and the amount are padded with spaces and must still count as 300.5 received on
    // kToday.
    shop.addDaily(
        {{"客戶", "Ω會員9"}, {"日期", " 2026/12/13 "}, {"收到", " 300.5 "}, {"說明", "續卡"}, {"員工姓名", "小美"}});
    shop.addDaily({{"客戶", "M5"}, {"日期", "2026/12/13"}, {"收到", "1000"}, {"說明", "新卡"}, {"員工姓名", "阿明"}});
    // Four entries fall off kToday: the first of the month, one with no date, a thirteenth month,
    // and the last day of the previous month. None of them may reach the day's figures.
    shop.addDaily({{"客戶", "M5"}, {"日期", "2026/12/1"}, {"收到", "999"}, {"說明", "新卡"}});
    shop.addDaily({{"客戶", "M4"}, {"收到", "50"}});
    shop.addDaily({{"客戶", "M4"}, {"日期", "2026/13/1"}, {"收到", "70"}});
    shop.addDaily({{"客戶", "É1"}, {"日期", "2026/11/30"}, {"收到", "10"}});
}

// The same report straight from the library, on the test's own connection.
Report libraryReport(TestShop& shop, int kind, const QDate& day, std::optional<QDate> from, std::optional<QDate> to)
{
    // Mirrors the page's kinds on the test's own connection. Out and Overdue share outReport, with
    // the flag set only for Overdue. Month takes the year and month of day. Every other kind runs
    // the films report over from..to.
    switch (kind) {
    case Day:
        return dayReport(shop.db(), day);
    case Out:
    case Overdue:
        return outReport(shop.db(), day, kind == Overdue);
    case Month:
        return monthReport(shop.db(), day.year(), day.month());
    default:
        return filmsReport(shop.db(), from, to);
    }
}

void choose(ReportsPage& page, int kind, const QDate& day, std::optional<QDate> from, std::optional<QDate> to)
{
    // The kind is used as the combo's index. Month writes its day into the month edit, and every
    // other kind writes into the day edit.
    control<QComboBox>(page, "reportKindCombo")->setCurrentIndex(kind);
    control<QDateEdit>(page, kind == Month ? "reportMonthEdit" : "reportDayEdit")->setDate(day);
    // The lowest day of a range box stands for no bound.
    control<QDateEdit>(page, "reportFromEdit")->setDate(from.value_or(QDate(1900, 1, 1)));
    control<QDateEdit>(page, "reportToEdit")->setDate(to.value_or(QDate(1900, 1, 1)));
}

void runAndWait(ReportsPage& page)
{
    // The click must leave the page running, so the report works after click() has returned.
    // QTRY_VERIFY_WITH_TIMEOUT then spins the event loop for up to a minute, which lets the
    // runner's signals reach the page.
    control<QPushButton>(page, "reportRunButton")->click();
    QVERIFY(page.isRunning());
    QTRY_VERIFY_WITH_TIMEOUT(!page.isRunning(), 60000);
}

QList<QStringList> shownRows(const ReportsPage& page)
{
    QList<QStringList> rows;
    // Reads through the model's cells(r), which gives each row as the same kind of string list
    // that rowsOf builds from the library.
    for (int r = 0; r < page.model()->rowCount(); ++r)
        rows << page.model()->cells(r);
    return rows;
}

QList<QStringList> shownRows(const QTableWidget& table)
{
    QList<QStringList> rows;
    // Collects each row's cells column by column from the items' text, so a totals table compares
    // directly with rowsOf on the report's table.
    for (int r = 0; r < table.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < table.columnCount(); ++c)
            cells << table.item(r, c)->text();
        rows << cells;
    }
    return rows;
}

QStringList titlesOf(const ReportTable& table)
{
    QStringList titles;
    // The column titles in the report's order, for comparison with the header a view shows.
    for (const ReportColumn& column : table.columns)
        titles << column.title;
    return titles;
}

QStringList headerOf(const QAbstractItemModel& model)
{
    QStringList titles;
    // Reads the horizontal header's display text for each column the model reports.
    for (int c = 0; c < model.columnCount(); ++c)
        titles << model.headerData(c, Qt::Horizontal).toString();
    return titles;
}

QString pdfText(const QString& pdf, int page = 0)
{
    // -layout keeps columns apart with runs of spaces, which the tests' \s+ patterns rely on. A
    // page above 0 limits the output to that page through -f and -l, and 0 takes the whole file.
    QStringList args{QStringLiteral("-layout")};
    if (page > 0)
        args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    // "-" sends the text to standard output. A non-zero exit code gives an empty string, so any
    // later contains() or match check fails.
    args << pdf << QStringLiteral("-");
    const ProgramRun run = runProgram(QStandardPaths::findExecutable(QStringLiteral("pdftotext")), args);
    return run.code == 0 ? QString::fromUtf8(run.out) : QString();
}

int pdfPages(const QString& pdf)
{
    const ProgramRun info = runProgram(QStandardPaths::findExecutable(QStringLiteral("pdfinfo")), {pdf});
    // Takes the page count from pdfinfo's "Pages:" line, and gives 0 when the tool produced no
    // such line.
    const auto match = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(QString::fromUtf8(info.out));
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

// The first page's width and height in points.
QSizeF pdfPageSize(const QString& pdf)
{
    const ProgramRun info = runProgram(QStandardPaths::findExecutable(QStringLiteral("pdfinfo")), {pdf});
    // Both sizes are parsed as decimals because pdfinfo can print fractional points. No match
    // gives an invalid QSizeF.
    const auto match =
        QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+)")).match(QString::fromUtf8(info.out));
    return match.hasMatch() ? QSizeF(match.captured(1).toDouble(), match.captured(2).toDouble()) : QSizeF();
}

QRegularExpression pageNumber(int page, int pages)
{
    // Matches the footer that reads page p of pages. It allows whitespace around each number
    // because pdftotext's layout can put spaces there.
    return QRegularExpression(QStringLiteral("第\\s*%1\\s*頁，\\s*共\\s*%2\\s*頁").arg(page).arg(pages));
}

void addDayEntries(TestShop& shop, int entries, const QDate& day)
{
    // Adds rows in one transaction through the store's bulk inserter. For example, i = 0 gives N0,
    // 100 received and 阿明, and i = 51 gives N51, 101 received and 小美. Amounts cycle through
    // 100..149.
    const schema::Table& daily = schema::table(kDaily);
    Store& store = shop.db().store();
    Transaction tx(store);
    auto rows = store.bulkInsert(daily);
    for (int i = 0; i < entries; ++i) {
        // Each row holds one value per schema column, and indexOf finds the slot by column name.
        // Columns that are not set keep their default value.
        Store::Values values(daily.columns.size());
        values[static_cast<std::size_t>(daily.indexOf(QStringLiteral("客戶")))] = QStringLiteral("N%1").arg(i);
        values[static_cast<std::size_t>(daily.indexOf(QStringLiteral("日期")))] =
            day.toString(QStringLiteral("yyyy/M/d"));
        values[static_cast<std::size_t>(daily.indexOf(QStringLiteral("收到")))] = QString::number(100 + i % 50);
        values[static_cast<std::size_t>(daily.indexOf(QStringLiteral("說明")))] = QStringLiteral("續卡");
        values[static_cast<std::size_t>(daily.indexOf(QStringLiteral("員工姓名")))] =
            i % 2 ? QStringLiteral("小美") : QStringLiteral("阿明");
        rows->add(values);
    }
    // The inserter is released before tx.commit(), while the transaction that holds its writes is
    // still open.
    rows.reset();
    tx.commit();
}

// members members, each with films films out, rented on the first days of the month before kToday.
void addMembersOut(TestShop& shop, int members, int films)
{
    // The one title every member rents, so each log entry names a film the film table knows.
    shop.addFilm({{"條碼", "V1"}, {"片名", "山城"}, {"租約天數", "3"}});
    const schema::Table& customers = schema::table(QString::fromUtf8(schema::kCustomers));
    Store& store = shop.db().store();
    Transaction tx(store);
    auto rows = store.bulkInsert(customers);
    for (int i = 0; i < members; ++i) {
        QString log = QStringLiteral(" ");
        for (int f = 0; f < films; ++f)
            log += QStringLiteral("~山城2026/11/%1").arg(1 + (i + f) % 28);
        Store::Values values(customers.columns.size());
        values[static_cast<std::size_t>(customers.indexOf(QStringLiteral("客戶")))] = QStringLiteral("B%1").arg(i);
        values[static_cast<std::size_t>(customers.indexOf(QStringLiteral("租片")))] = log;
        rows->add(values);
    }
    rows.reset();
    tx.commit();
}

// Counts the turns of the window's event loop while it is busy elsewhere.
class Heartbeat {
public:
    Heartbeat()
    {
        // The lambda counts each timeout, and timeouts run only when the event loop turns. A count
        // above zero after a blocking call therefore shows the loop ran during it.
        QObject::connect(&m_timer, &QTimer::timeout, [this] { ++m_beats; });
        m_timer.start(10);
    }
    int beats() const { return m_beats; }

private:
    QTimer m_timer;
    int m_beats = 0;
};

bool onFile(const TestShop& shop)
{
    // True only when the shop's path names an existing regular file. The test that overwrites the
    // shop's own file skips when this is false.
    return QFileInfo(shop.path()).isFile();
}

} // namespace

// A Qt Test class. Each private slot is a test, and a slot ending in _data supplies the rows for
// the slot of the same name without the suffix.
class TestOfficeReports : public QObject {
    Q_OBJECT

private slots:
    void pageShowsTheLibrarysFigures_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<std::optional<QDate>>("from");
        QTest::addColumn<std::optional<QDate>>("to");
        const std::optional<QDate> none;
        QTest::newRow("day") << int(Day) << kToday << none << none;
        // No entry in the awkward shop falls on the day after kToday, so this row checks an empty
        // list with its totals.
        QTest::newRow("a day without entries") << int(Day) << kToday.addDays(1) << none << none;
        QTest::newRow("films out") << int(Out) << kToday << none << none;
        QTest::newRow("overdue") << int(Overdue) << kToday << none << none;
        QTest::newRow("month") << int(Month) << kToday << none << none;
        QTest::newRow("films in a range")
            << int(Films) << kToday << std::optional(QDate(2026, 12, 1)) << std::optional(kToday);
        // An empty optional is no bound, so this row gives the films report every rental, against
        // the bounded range in the row before.
        QTest::newRow("films, every rental") << int(Films) << kToday << none << none;
    }

    void pageShowsTheLibrarysFigures()
    {
        QFETCH(int, kind);
        QFETCH(QDate, day);
        QFETCH(std::optional<QDate>, from);
        QFETCH(std::optional<QDate>, to);
        TestShop shop;
        shop.clock.day = kToday;
        addAwkwardShop(shop);
        // The expected report is built on the same data before the page runs, so the page must
        // show exactly what the library returns for the same choice.
        Report expected = libraryReport(shop, kind, day, from, to);

        ReportsPage page(shop.services());
        choose(page, kind, day, from, to);
        runAndWait(page);
        QVERIFY(page.report());

        // The first table is the list. Each later table is a block of totals that the page shows
        // in its own numbered table.
        ReportTable& list = expected.tables.front();
        QCOMPARE(headerOf(*page.model()), titlesOf(list));
        QCOMPARE(shownRows(page), rowsOf(list));
        // Every total and subtotal under its caption, in the report's order.
        for (std::size_t i = 1; i < expected.tables.size(); ++i) {
            // The page names each totals table with its index in the report, starting at 1 because
            // index 0 is the list.
            auto* shown = control<QTableWidget>(page, QStringLiteral("reportTotalsTable%1").arg(i));
            QStringList header;
            for (int c = 0; c < shown->columnCount(); ++c)
                header << shown->horizontalHeaderItem(c)->text();
            QCOMPARE(header, titlesOf(expected.tables[i]));
            QCOMPARE(shownRows(*shown), rowsOf(expected.tables[i]));
        }
        // The loop above proved the tables up to tables.size() - 1 exist, and this one must not.
        // So the page shows exactly as many totals tables as the report has.
        QVERIFY(!control<QWidget>(page, "reportTotalsArea")
                     ->findChild<QTableWidget*>(QStringLiteral("reportTotalsTable%1").arg(expected.tables.size())));
        // The title and the period are joined by a full-width space.
        QCOMPARE(control<QLabel>(page, "reportTitleLabel")->text(),
                 QStringLiteral("%1　%2").arg(expected.title, expected.period));
        for (const QString& note : expected.notes)
            QVERIFY2(control<QLabel>(page, "reportNotesLabel")->text().contains(note), qPrintable(note));
        // The status line counts the list's rows, read again through rowsOf.
        QCOMPARE(control<QLabel>(page, "reportStatusLabel")->text(),
                 QStringLiteral("完成：共 %1 列。").arg(rowsOf(list).size()));
        // The month's chart only for the month, the day's close only for the day.
        QCOMPARE(control<QChartView>(page, "reportChart")->isVisibleTo(&page), kind == Month);
        // isVisibleTo(&page) judges visibility relative to the page, so the check holds even
        // though the page is never shown.
        QCOMPARE(control<DayClosePanel>(page, "dayClosePanel")->isVisibleTo(&page), kind == Day);
    }

    void longListArrivesInPiecesInItsOrder()
    {
        TestShop shop;
        // 20,000 entries are enough that the rows reach the model in several rowsInserted signals.
        // The spy is attached before the run so it sees the first one.
        const int entries = 20000;
        addDayEntries(shop, entries, kToday);
        Report expected = dayReport(shop.db(), kToday);

        ReportsPage page(shop.services());
        choose(page, Day, kToday, std::nullopt, std::nullopt);
        QSignalSpy pieces(page.model(), &QAbstractItemModel::rowsInserted);
        runAndWait(page);
        // The rows came while the sheet was read, in more than one piece, none of them lost or moved.
        QVERIFY2(pieces.size() > 1, qPrintable(QString::number(pieces.size())));
        // Argument 1 of rowsInserted is the first new row, so the first piece starts at the top of
        // the list.
        QCOMPARE(pieces.first().at(1).toInt(), 0);
        QCOMPARE(page.model()->rowCount(), entries);
        QCOMPARE(shownRows(page), rowsOf(expected.tables.front()));
    }

    void aLongReportCanBeStopped()
    {
        TestShop shop;
        // 100,000 entries on the day before make a long scan for kToday, which has none. So a run
        // that was stopped cannot be told apart by its rows, only by its status.
        addDayEntries(shop, 100000, kToday.addDays(-1));
        ReportsPage page(shop.services());
        choose(page, Day, kToday, std::nullopt, std::nullopt);
        control<QPushButton>(page, "reportRunButton")->click();
        // While the report runs only Cancel is enabled, so a second run cannot be started from the
        // button.
        QVERIFY(control<QPushButton>(page, "reportCancelButton")->isEnabled());
        QVERIFY(!control<QPushButton>(page, "reportRunButton")->isEnabled());
        control<QPushButton>(page, "reportCancelButton")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!page.isRunning(), 30000);
        QCOMPARE(control<QLabel>(page, "reportStatusLabel")->text(), QStringLiteral("已取消，報表沒有做完。"));
        // A stopped run keeps no report, so printing and saving stay disabled.
        QVERIFY(!page.report());
        QVERIFY(!control<QPushButton>(page, "reportPrintButton")->isEnabled());
        QVERIFY(!control<QPushButton>(page, "reportSavePdfButton")->isEnabled());

        // The page runs the next report as usual.
        shop.addDaily({{"客戶", "A1"}, {"日期", "2026/12/13"}, {"收到", "500"}});
        runAndWait(page);
        QVERIFY(page.report());
        // Exactly the one new entry appears. None of the previous day's rows, and nothing left
        // from the stopped run, reaches the model.
        QCOMPARE(page.model()->rowCount(), 1);
    }

    void stopReachesTheWorkAfterTheScan_data()
    {
        QTest::addColumn<int>("kind");
        // Month scans the daily sheet and then searches per member. Out scans the customers and
        // then reads back a sorted list too long for memory.
        QTest::newRow("month: the new members' finds") << int(Month);
        QTest::newRow("films out: the sorted list read back") << int(Out);
    }

    // Whoever runs a report stops it from its progress, as the page's runner does. Once the scan has told its last
    // rows, the work that follows (a find per member of the month, the merge of a list too long to sort in memory)
    // must still be told, or the stop waits until the report is done.
    void aReportAskedForWhileOneRunsReplacesIt_data()
    {
        QTest::addColumn<bool>("cancelled"); // the owner stops the one asked for second before it begins
        QTest::newRow("the second report comes") << false;
        QTest::newRow("stopping the second stops both") << true;
    }

    void aReportAskedForWhileOneRunsReplacesIt()
    {
        QFETCH(bool, cancelled);
        TestShop shop;
        addDayEntries(shop, 100000, kToday.addDays(-1));
        shop.addDaily({{"客戶", "A1"}, {"日期", "2026/12/13"}, {"收到", "500"}});
        // The runner is driven directly, without the page, and is given the database's path rather
        // than the test's connection.
        office::ReportRunner runner(shop.db().path());
        int rows = 0, finished = 0, stopped = 0, failed = 0;
        QString period;
        // rows adds up the length of every piece that arrives. Each end signal has its own
        // counter, so a second end or a late piece from the first report shows up in the totals.
        connect(&runner, &office::ReportRunner::rowsArrived, this,
                [&](const QList<QStringList>& piece) { rows += static_cast<int>(piece.size()); });
        connect(&runner, &office::ReportRunner::finished, this, [&](const std::shared_ptr<Report>& report) {
            ++finished;
            period = report->period;
        });
        connect(&runner, &office::ReportRunner::cancelled, this, [&] { ++stopped; });
        connect(&runner, &office::ReportRunner::failed, this, [&] { ++failed; });

        // The two choices differ only in their day. The first has the 100,000 entries and is still
        // running when the second, with one entry, is asked for.
        office::ReportChoice first;
        first.day = kToday.addDays(-1);
        office::ReportChoice second;
        second.day = kToday;
        runner.run(first);
        // The second run is asked for at once, without waiting, so it must replace the first while
        // the first is still running.
        runner.run(second);
        if (cancelled)
            runner.cancel();
        QTRY_VERIFY_WITH_TIMEOUT(!runner.isRunning(), 60000);
        // Nothing more may follow the end, once the first's worker has let go.
        QTest::qWait(50);

        // One end only, of the report wanted last; nothing of the first reaches the window.
        QCOMPARE(failed, 0);
        // Two reports started, but at most one end is seen. A stop gives one cancelled and no
        // rows. Otherwise one finished arrives with the single A1 row and the period of today's
        // day report.
        QCOMPARE(finished, cancelled ? 0 : 1);
        QCOMPARE(stopped, cancelled ? 1 : 0);
        QCOMPARE(rows, cancelled ? 0 : 1);
        if (!cancelled)
            QCOMPARE(period, dayReport(shop.db(), kToday).period);
    }

    void stopReachesTheWorkAfterTheScan()
    {
        QFETCH(int, kind);
        TestShop shop;
        const int members = 2000; // a multiple of the scan's progress step, so its last rows are told
        // Month gets 2,000 daily entries on kToday so the member search follows the scan. Out gets
        // 2,000 members with five films each.
        if (kind == Month)
            addDayEntries(shop, members, kToday);
        else
            addMembersOut(shop, members, 5); // 10,000 films out: more than a list keeps in memory
        // The table whose scan is expected to report the final count of members rows.
        const QString scanned = kind == Month ? kDaily : QString::fromUtf8(schema::kCustomers);

        struct Stopped {};
        bool scanDone = false;
        // Once the scan has reported all members rows on its table, scanDone is set, and the next
        // progress call of any table throws. The throw is how a caller stops the library. For
        // Month, the daily scan reports 2,000, and the first per-member search that reports
        // progress throws.
        const ScanProgress progress = [&](const QString& table, qint64 rows) {
            if (scanDone)
                throw Stopped{};
            if (table == scanned && rows == members)
                scanDone = true;
        };
        // Rows are thrown away, because only the progress calls matter here.
        const RowFeed feed = [](const ReportTable&, const QStringList&) {};
        bool stopped = false;
        try {
            if (kind == Month)
                monthReport(shop.db(), kToday.year(), kToday.month(), progress, feed);
            else
                outReport(shop.db(), kToday, false, progress, feed);
        } catch (const Stopped&) {
            stopped = true;
        }
        // Both must hold: the scan reached its end, and progress was called again after it, so the
        // stop landed in the later work.
        QVERIFY(scanDone);
        QVERIFY(stopped);
    }

    void monthChartLeavesRoomAboveTheHighestBar()
    {
        TestShop shop;
        // The highest day receives 1000 and a later day 400, with 120 paid.
        shop.addDaily({{"客戶", "A1"}, {"日期", "2026/12/2"}, {"收到", "1000"}});
        shop.addDaily({{"客戶", "A2"}, {"日期", "2026/12/5"}, {"收到", "400"}, {"支出", "120"}});
        ReportsPage page(shop.services());
        choose(page, Month, kToday, std::nullopt, std::nullopt);
        runAndWait(page);
        auto* view = control<QChartView>(page, "reportChart");
        QVERIFY(view->isVisibleTo(&page));
        const auto axes = view->chart()->axes(Qt::Vertical);
        QCOMPARE(axes.size(), 2); // money at the left, films rented at the right
        const QValueAxis* amounts = nullptr;
        // Takes the axis aligned left. If several were aligned left, the last one would win.
        for (QAbstractAxis* axis : axes)
            if (axis->alignment() == Qt::AlignLeft)
                amounts = qobject_cast<QValueAxis*>(axis);
        QVERIFY(amounts);
        QCOMPARE(amounts->min(), 0.0);
        // With a highest bar of 1000, the top must be at least 1100, a tenth above it, and at most
        // 2000, so the bars do not shrink to half the height.
        QVERIFY2(amounts->max() >= 1100, qPrintable(QString::number(amounts->max())));
        QVERIFY2(amounts->max() <= 2000, qPrintable(QString::number(amounts->max()))); // room, not a flat chart
    }

    // The films rented per day are the chart's second series, a line over the takings' bars.
    void monthChartShowsFilmsRentedPerDay()
    {
        TestShop shop;
        shop.addCustomer(
            {{"客戶", "A1"}, {"租片", " ~星星2026/12/2~夏日2026/12/2"}, {"還片", " ~海角2026/12/5[2026/12/6]#1"}});
        ReportsPage page(shop.services());
        choose(page, Month, kToday, std::nullopt, std::nullopt);
        runAndWait(page);
        const auto* view = control<QChartView>(page, "reportChart");
        QLineSeries* rented = nullptr;
        // The last line series found is taken as the films-rented series. The takings are drawn as
        // bars, not lines.
        for (QAbstractSeries* series : view->chart()->series())
            if (auto* line = qobject_cast<QLineSeries*>(series))
                rented = line;
        QVERIFY(rented);
        QCOMPARE(rented->name(), QStringLiteral("租出片數"));
        // One point per day of December, with point i standing for day i + 1.
        QCOMPARE(rented->count(), 31);
        QCOMPARE(rented->at(1).y(), 2.0); // 12/2
        QCOMPARE(rented->at(4).y(), 1.0); // 12/5
        QCOMPARE(rented->at(5).y(), 0.0);
        // The series' last attached axis is taken as its count axis. It must sit on the right, and
        // its top must reach at least the peak of 2.
        const auto* films = qobject_cast<QValueAxis*>(rented->attachedAxes().last());
        QVERIFY(films);
        QCOMPARE(films->alignment(), Qt::AlignRight);
        QVERIFY(films->max() >= 2);
    }

    // At the size the back office opens in, the day's close shows each description and clerk whole: the figures
    // take the width they need and the names the rest, with no sideways scrolling.
    void dayCloseNamesShowWholeAtTheWindowsSize()
    {
        TestShop shop;
        shop.clock.day = kToday;
        addAwkwardShop(shop);
        ReportsPage page(shop.services());
        // The page is sized and shown, because scroll bars and column widths are only laid out on
        // a visible widget.
        page.resize(1100, 650);
        page.show();
        choose(page, Day, kToday, std::nullopt, std::nullopt);
        runAndWait(page);
        const auto* panel = control<DayClosePanel>(page, "dayClosePanel");
        for (const char* name : {"dayCloseByDescription", "dayCloseByClerk"}) {
            const auto* table = control<QTableWidget>(*panel, name);
            QVERIFY(table->rowCount() > 0);
            QVERIFY2(!table->horizontalScrollBar()->isVisible(), name);
            for (int r = 0; r < table->rowCount(); ++r) {
                const QString text = table->item(r, 0)->text();
                // The first column must be at least as wide as the pixel advance of each name in
                // the table's own font.
                QVERIFY2(table->columnWidth(0) >= table->fontMetrics().horizontalAdvance(text),
                         qPrintable(QStringLiteral("%1: %2 in %3 px").arg(text).arg(table->columnWidth(0))));
            }
        }
    }

    void dayCloseCountsTheDrawer_data()
    {
        QTest::addColumn<QString>("counted");
        QTest::addColumn<QString>("difference");
        // The expected amount is 1680.5, and the difference is counted minus expected: 1700 gives
        // 19.5, and " 1600 " is trimmed and gives -80.5. A value that is not a number is quoted
        // back, and an empty box asks for the amount.
        QTest::newRow("as it should be") << "1680.5" << QStringLiteral("0　抽屜現金與應有的相符。");
        QTest::newRow("more") << "1700" << QStringLiteral("19.5　抽屜現金比應有的多 19.5。");
        QTest::newRow("less") << " 1600 " << QStringLiteral("-80.5　抽屜現金比應有的少 80.5。");
        QTest::newRow("not a number") << "一千" << QStringLiteral("「一千」不是數字");
        QTest::newRow("nothing typed") << "" << QStringLiteral("（請填入點算金額）");
    }

    void dayCloseCountsTheDrawer()
    {
        QFETCH(QString, counted);
        QFETCH(QString, difference);
        TestShop shop;
        shop.clock.day = kToday;
        addAwkwardShop(shop);
        // Taken before the close, so the end can show that closing adds no entry to the daily
        // sheet.
        const qint64 entries = shop.count(kDaily);
        ReportsPage page(shop.services());
        choose(page, Day, kToday, std::nullopt, std::nullopt);
        runAndWait(page);
        auto* panel = control<DayClosePanel>(page, "dayClosePanel");
        // 500 + 300.5 + 1000 received ("abc" is no amount), 120 paid out.
        QCOMPARE(control<QLabel>(*panel, "dayCloseExpected")->text(),
                 QStringLiteral("1680.5（零用金 0 ＋ 收到 1800.5 − 支出 120）"));
        // Rows keep the order each description first appears among the day's entries. 續卡 holds two
        // entries, 500 + 300.5. The unreadable "abc" is the no-description row with 0.
        QCOMPARE(shownRows(*control<QTableWidget>(*panel, "dayCloseByDescription")),
                 (QList<QStringList>{{"續卡", "2", "800.5", "0"},
                                     {"（無說明）", "1", "0", "0"},
                                     {"退費", "1", "0", "120"},
                                     {"新卡", "1", "1000", "0"}}));
        // 小美 received 500 and 300.5. 阿明 received 1000 and paid the 120 refund. The "abc" entry has
        // no clerk and counts once with 0.
        QCOMPARE(shownRows(*control<QTableWidget>(*panel, "dayCloseByClerk")),
                 (QList<QStringList>{
                     {"小美", "2", "800.5", "0"}, {"（無員工）", "1", "0", "0"}, {"阿明", "2", "1000", "120"}}));
        // The difference label follows the text as it is typed, with no button pressed.
        control<QLineEdit>(*panel, "dayCloseCountedEdit")->setText(counted);
        QCOMPARE(control<QLabel>(*panel, "dayCloseDifference")->text(), difference);

        // The slip says the same on paper; the daily sheet is left as it was.
        QTemporaryDir dir;
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(QStringLiteral("slip.pdf")));
        Report slip = panel->slip();
        // The page layout is taken from the slip before painting. The slip fits on one page, so
        // paintReport must return 1.
        printer.setPageLayout(reportPageLayout(slip));
        QCOMPARE(paintReport(slip, printer), 1);
        const QString text = pdfText(printer.outputFileName());
        QVERIFY2(QRegularExpression(QStringLiteral("抽屜應有\\s+1680.5")).match(text).hasMatch(), qPrintable(text));
        // The same parse the panel uses. The PDF shows the amount through QString::number, so "
        // 1600 " prints as 1600 and 1680.5 stays 1680.5.
        const auto amount = reports::countedAmount(counted);
        if (amount) {
            QVERIFY(QRegularExpression(QStringLiteral("點算金額\\s+%1").arg(QString::number(*amount)))
                        .match(text)
                        .hasMatch());
            // The text after the first full-width space is the sentence of the difference, for
            // example the one ending in "多 19.5。".
            QVERIFY(text.contains(difference.section(u'　', 1)));
        } else {
            // An amount that does not read leaves the difference line off the slip.
            QVERIFY(!text.contains(QStringLiteral("差額")));
        }
        QCOMPARE(shop.count(kDaily), entries);
    }

    // A close kept with its float: the float fixed for the day, the difference against float and entries, the
    // month's history, and the slip on a receipt's narrow page with the shop's name, who closed and when.
    void aDayCloseIsKeptWithItsFloat()
    {
        TestShop shop;
        shop.clock.day = kToday;
        addAwkwardShop(shop);
        // Saves the shop's name and chooses receipt paper for the close slip. Both are read back
        // when the slip is printed.
        jobs::saveShopSettings(shop.db().store(), {{jobs::setting::kShopName, {}, QStringLiteral("好萊塢影視")},
                                                   {jobs::setting::kCloseSlipPaper, {}, jobs::setting::kPaperReceipt}});
        ReportsPage page(shop.services());
        // The clerk set on the page is the one recorded as having closed the day, and it shows in
        // the history and on the slip.
        page.setClerk(QStringLiteral("店長"));
        choose(page, Day, kToday, std::nullopt, std::nullopt);
        runAndWait(page);
        auto* panel = control<DayClosePanel>(page, "dayClosePanel");
        auto* floatEdit = control<QLineEdit>(*panel, "dayCloseFloatEdit");
        QCOMPARE(floatEdit->text(), QStringLiteral("0"));
        QVERIFY(!floatEdit->isReadOnly());
        // A float of 2000 is added to the expected amount: 2000 + 1800.5 − 120 = 3680.5.
        floatEdit->setText(QStringLiteral("2000"));
        QCOMPARE(control<QLabel>(*panel, "dayCloseExpected")->text(),
                 QStringLiteral("3680.5（零用金 2000 ＋ 收到 1800.5 − 支出 120）"));
        control<QLineEdit>(*panel, "dayCloseCountedEdit")->setText(QStringLiteral("3650.5"));
        // Keeping the close fixes the float for the day. The counted 3650.5 against 3680.5 gives a
        // difference of -30.
        control<QPushButton>(*panel, "dayCloseKeepButton")->click();
        QVERIFY(floatEdit->isReadOnly());
        QVERIFY2(control<QLabel>(*panel, "dayCloseDifference")->text().startsWith(QStringLiteral("-30　")),
                 qPrintable(control<QLabel>(*panel, "dayCloseDifference")->text()));
        const auto* history = control<QTableWidget>(*panel, "dayCloseHistory");
        QCOMPARE(history->rowCount(), 1);
        // Column 2 of the history is the clerk and column 5 the difference.
        QCOMPARE(history->item(0, 2)->text(), QStringLiteral("店長"));
        QCOMPARE(history->item(0, 5)->text(), QStringLiteral("-30"));
        // The close is read back from the store over the one day, with its float and counted
        // amount as they were typed.
        const auto kept = reports::keptCloses(shop.db().store(), kToday, kToday);
        QCOMPARE(kept.size(), std::size_t(1));
        QCOMPARE(kept.front().openingFloat, 2000.0);
        QCOMPARE(kept.front().counted, 3650.5);

        QTemporaryDir dir;
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(QStringLiteral("slip.pdf")));
        Report slip = panel->slip();
        // prepareForReport gives the printer the slip's layout, and the receipt setting makes the
        // page 80 mm wide.
        prepareForReport(printer, slip);
        QCOMPARE(qRound(printer.pageLayout().fullRect(QPageLayout::Millimeter).width()), 80);
        QVERIFY(paintReport(slip, printer) >= 1);
        const QString text = pdfText(printer.outputFileName());
        // The close time is formatted from the kept record through closedAtText, so the check does
        // not depend on the clock's time of day.
        for (const QString& expected : {QStringLiteral("好萊塢影視"), QStringLiteral("結帳：店長"),
                                        QStringLiteral("結帳人簽名"), reports::closedAtText(kept.front().at)})
            QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral(" | ") + text));
        QVERIFY2(QRegularExpression(QStringLiteral("零用金\\s+2000")).match(text).hasMatch(), qPrintable(text));

        // The next day is offered the same float.
        choose(page, Day, kToday.addDays(1), std::nullopt, std::nullopt);
        runAndWait(page);
        // The next day offers the float of the last close. It stays editable because no close has
        // been kept for that day.
        QCOMPARE(floatEdit->text(), QStringLiteral("2000"));
        QVERIFY(!floatEdit->isReadOnly());
    }

    void printedPagesCarryHeaderAndPageNumbers_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("landscape");
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("totalsLine");
        QTest::newRow("day, upright") << int(Day) << false
                                      << QStringLiteral("客戶\\s+電話\\s+說明\\s+收到\\s+支出\\s+員工")
                                      << QStringLiteral("收到合計\\s+27975.5");
        QTest::newRow("films out, across")
            << int(Out) << true << QStringLiteral("客戶\\s+姓名\\s+電話\\s+片名\\s+租片日期")
            << QStringLiteral("未還影片\\s+205");
    }

    void printedPagesCarryHeaderAndPageNumbers()
    {
        QFETCH(int, kind);
        QFETCH(bool, landscape);
        QFETCH(QString, header);
        QFETCH(QString, totalsLine);
        // Fails instead of skipping when the PDF tools are absent, because every check on paper
        // needs them.
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(),
                 "poppler-utils is needed (scripts/packages.sh)");
        TestShop shop;
        shop.clock.day = kToday;
        addAwkwardShop(shop);
        // Enough rows for several pages: 150 entries of 100..249 today, 200 members with one film out each.
        for (int i = 0; i < 150; ++i)
            shop.addDaily({{"客戶", QStringLiteral("A%1").arg(i)},
                           {"日期", "2026/12/13"},
                           {"收到", QString::number(100 + i)},
                           {"說明", "續卡"},
                           {"員工姓名", "小美"}});
        for (int i = 0; i < 200; ++i)
            shop.addCustomer({{"客戶", QStringLiteral("B%1").arg(i)}, {"租片", " ~山城2026/12/1"}});

        ReportsPage page(shop.services());
        choose(page, kind, kToday, std::nullopt, std::nullopt);
        runAndWait(page);

        QTemporaryDir dir;
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        const QString printed = dir.filePath(QStringLiteral("printed.pdf"));
        printer.setOutputFileName(printed);
        // printTo returns the number of pages painted, which must agree with what pdfinfo reads
        // from the file.
        const int pages = page.printTo(printer);
        QVERIFY2(pages >= 3, qPrintable(QString::number(pages)));
        QCOMPARE(pdfPages(printed), pages);
        const QSizeF size = pdfPageSize(printed);
        // Day prints upright and the films-out list across the page, as the data rows expect.
        QCOMPARE(size.width() > size.height(), landscape);

        int listPages = 0;
        for (int p = 1; p <= pages; ++p) {
            const QString text = pdfText(printed, p);
            QVERIFY2(text.contains(page.report()->title), qPrintable(text));
            QVERIFY2(pageNumber(p, pages).match(text).hasMatch(), qPrintable(text));
            if (QRegularExpression(header).match(text).hasMatch())
                ++listPages;
        }
        // One page, such as the one holding only the totals, may lack the list's header.
        QVERIFY2(listPages >= pages - 1,
                 qPrintable(QString::number(listPages))); // the header on every page of the list
        QVERIFY(QRegularExpression(totalsLine).match(pdfText(printed)).hasMatch());

        // Saved as a PDF from the page, the report is the printed one: one painter for both.
        const QString saved = dir.filePath(QStringLiteral("saved.pdf"));
        // The scripted file dialog hands out this path as the owner's choice.
        shop.files.answers << saved;
        control<QPushButton>(page, "reportSavePdfButton")->click();
        QVERIFY(QFileInfo::exists(saved));
        QCOMPARE(pdfPages(saved), pages);
        const auto words = [](const QString& text) { return text.simplified(); };
        // Whitespace is collapsed before comparing, so only the words and their order must agree.
        QCOMPARE(words(pdfText(saved)), words(pdfText(printed)));

        // Saved a second time under the same name: the window asks, a no keeps the file there, a yes replaces it whole.
        test::writeBytes(saved, QByteArray("an older file under the name\n"));
        // No comes first, so the older bytes must still be there after it. Yes then replaces them,
        // which the page count after the loop shows.
        for (const auto answer : {MessageBox::Answer::No, MessageBox::Answer::Yes}) {
            shop.messages.asked.clear();
            shop.messages.answers = {answer};
            shop.files.answers << saved;
            control<QPushButton>(page, "reportSavePdfButton")->click();
            QCOMPARE(shop.messages.asked.size(), 1);
            QVERIFY2(shop.messages.asked.at(0).text.contains(QStringLiteral("要取代嗎？")),
                     qPrintable(shop.messages.asked.at(0).text));
            if (answer == MessageBox::Answer::No)
                QCOMPARE(test::readBytes(saved), QByteArray("an older file under the name\n"));
        }
        QCOMPARE(pdfPages(saved), pages);
        // Only the saved file is in the folder, with no temporary or hidden file left from writing
        // it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("saved")),
                 QStringList{QStringLiteral("saved.pdf")});
    }

    void windowAnswersWhileALongReportIsPaper_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("print");
        QTest::addColumn<QString>("expected"); // a text of the last page
        QTest::newRow("a day of 20,000 entries saved as a PDF") << int(Day) << false << QStringLiteral("收到合計");
        QTest::newRow("a day of 20,000 entries printed") << int(Day) << true << QStringLiteral("收到合計");
        // The chart is drawn on the window's thread, on the worker's painter.
        QTest::newRow("a month with its chart saved as a PDF")
            << int(Month) << false << QStringLiteral("每日收到、支出與租出片數");
    }

    void windowAnswersWhileALongReportIsPaper()
    {
        QFETCH(int, kind);
        QFETCH(bool, print);
        QFETCH(QString, expected);
        TestShop shop;
        // For Month the same 20,000 entries fall on one day of the month, which gives the chart
        // data as well as a long list.
        addDayEntries(shop, 20000, kToday);
        ReportsPage page(shop.services());
        choose(page, kind, kToday, std::nullopt, std::nullopt);
        runAndWait(page);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("report.pdf"));
        // Started just before the blocking print or save, so its count covers only the painting.
        Heartbeat heartbeat;
        if (print) {
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(path);
            // printTo returns only when painting is done, yet the timer must still have fired
            // during it.
            QVERIFY(page.printTo(printer) > 0);
        } else {
            shop.files.answers << path;
            control<QPushButton>(page, "reportSavePdfButton")->click();
            QCOMPARE(control<QLabel>(page, "reportStatusLabel")->text(),
                     QStringLiteral("已寫出報表「%1」。").arg(path));
        }
        // The window kept turning while the hundreds of pages of a long day were painted: a 10 ms timer fired.
        const int beats = heartbeat.beats();
        // Only a long day is held to a count of beats. The month case is checked for its chart on
        // the last page and for the file.
        if (kind == Day)
            QVERIFY2(beats >= 3, qPrintable(QString::number(beats)));
        const int pages = pdfPages(path);
        // A day of 20,000 entries fills at least 100 pages, while the month needs only its list
        // and chart.
        QVERIFY2(pages >= (kind == Day ? 100 : 2), qPrintable(QString::number(pages)));
        QVERIFY(pdfText(path, pages).contains(expected));
        // The file says which program made it: the back office, not the command line.
        const ProgramRun info = runProgram(QStandardPaths::findExecutable(QStringLiteral("pdfinfo")), {path});
        // pdfinfo's Creator line must name the back office exactly, ending at the line break.
        QVERIFY2(QRegularExpression(QStringLiteral("Creator:\\s+osmira-office\\n"))
                     .match(QString::fromUtf8(info.out))
                     .hasMatch(),
                 info.out.constData());
    }

    void aPrinterThatCannotBeOpenedIsTold()
    {
        TestShop shop;
        shop.clock.day = kToday;
        addAwkwardShop(shop);
        ReportsPage page(shop.services());
        choose(page, Day, kToday, std::nullopt, std::nullopt);
        runAndWait(page);

        QTemporaryDir dir;
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        // The folder does not exist, so the printer cannot open its file.
        const QString nowhere = dir.filePath(QStringLiteral("no such folder/printed.pdf"));
        printer.setOutputFileName(nowhere);
        // A failed print paints no page, creates no file, and tells the owner once through an
        // information message.
        QCOMPARE(page.printTo(printer), 0);
        QVERIFY(!QFile::exists(nowhere));
        QCOMPARE(shop.messages.informed.size(), 1);
        QVERIFY2(shop.messages.informed.first().startsWith(QStringLiteral("報表沒有印出來。")),
                 qPrintable(shop.messages.informed.first()));
    }

    void stoppedSaveLeavesNoFile()
    {
        TestShop shop;
        addDayEntries(shop, 20000, kToday);
        ReportsPage page(shop.services());
        choose(page, Day, kToday, std::nullopt, std::nullopt);
        runAndWait(page);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("report.pdf"));
        shop.files.answers << path;
        // The owner presses 「取消」 once the pages are being counted.
        bool pressed = false;
        // Polls every 5 ms while the save blocks. It acts only once the progress dialog is visible
        // with a non-zero maximum, so the total of pages is known, and pressed makes it click only
        // once.
        QTimer owner;
        QObject::connect(&owner, &QTimer::timeout, &page, [&] {
            auto* progress = page.findChild<QProgressDialog*>(QStringLiteral("reportProgressDialog"));
            if (pressed || !progress || !progress->isVisible() || progress->maximum() == 0)
                return;
            for (auto* button : progress->findChildren<QPushButton*>())
                if (button->text() == QStringLiteral("取消")) {
                    pressed = true;
                    button->click();
                }
        });
        owner.start(5);
        // The click returns when the save has ended, and the timer fires in between because the
        // event loop keeps turning.
        control<QPushButton>(page, "reportSavePdfButton")->click();
        QVERIFY(pressed);
        QCOMPARE(control<QLabel>(page, "reportStatusLabel")->text(), QStringLiteral("已取消，沒有存檔。"));
        QVERIFY(shop.messages.informed.isEmpty());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
        // The progress dialog is gone from the page's children once the save has stopped.
        QVERIFY(!page.findChild<QProgressDialog*>(QStringLiteral("reportProgressDialog")));
    }

    void savingKeepsTheCommandLinesRule_data()
    {
        QTest::addColumn<QString>("target"); // what is under the name chosen
        QTest::addColumn<bool>("written");
        QTest::newRow("a new name") << "nothing" << true;
        QTest::newRow("a file already there") << "plain" << false;
        // A database made with Shop::createNew at the chosen name.
        QTest::newRow("an old backup") << "database" << false;
        QTest::newRow("the shop's own file") << "shop" << false;
        QTest::newRow("the owner cancels") << "cancel" << false;
    }

    void savingKeepsTheCommandLinesRule()
    {
        QFETCH(QString, target);
        QFETCH(bool, written);
        TestShop shop;
        shop.clock.day = kToday;
        if (target == QLatin1String("shop") && !onFile(shop))
            QSKIP("a shop on a server has no file of its own to overwrite");
        addAwkwardShop(shop);
        ReportsPage page(shop.services());
        choose(page, Day, kToday, std::nullopt, std::nullopt);
        runAndWait(page);

        QTemporaryDir dir;
        QString path = dir.filePath(QStringLiteral("日報表.csv"));
        if (target == QLatin1String("plain")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("keep me\n");
        } else if (target == QLatin1String("database")) {
            // The new database is closed at once, leaving only its file at the path.
            Shop::createNew(path).reset();
        } else if (target == QLatin1String("shop")) {
            path = shop.path();
        }
        // Reads a file's bytes, and gives empty bytes when it cannot be opened, for example when
        // nothing is there.
        const auto bytes = [](const QString& p) {
            QFile file(p);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        const QByteArray before = bytes(path);
        // An empty answer is the dialog cancelled.
        shop.files.answers << (target == QLatin1String("cancel") ? QString() : path);
        control<QPushButton>(page, "reportSaveCsvButton")->click();

        // Exactly one save dialog is asked for, in every row.
        QCOMPARE(shop.files.asked.size(), 1);
        QCOMPARE(shop.files.asked.first().kind, QStringLiteral("save"));
        if (written) {
            Report expected = dayReport(shop.db(), kToday);
            QBuffer csv;
            csv.open(QIODevice::WriteOnly);
            // The expected file is written the library's way into memory, so the page's file must
            // match it byte for byte.
            writeReportCsv(expected, csv);
            QCOMPARE(bytes(path), csv.data());
            QVERIFY(shop.messages.informed.isEmpty());
            QCOMPARE(control<QLabel>(page, "reportStatusLabel")->text(),
                     QStringLiteral("已寫出報表「%1」。").arg(path));
        } else {
            if (target != QLatin1String("shop"))
                QCOMPARE(bytes(path), before);
            // A plain file is the owner's to replace: asked, and the scripted owner says no. The shop and a database
            // are refused without a question.
            const bool refused = target == QLatin1String("database") || target == QLatin1String("shop");
            // Only the database and the shop's file give an information message. Only a plain file
            // asks the owner first.
            QCOMPARE(shop.messages.informed.size(), refused ? 1 : 0);
            QCOMPARE(shop.messages.asked.size(), target == QLatin1String("plain") ? 1 : 0);
        }
        // Nothing half-made is left beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(),
                 target == QLatin1String("cancel") || target == QLatin1String("shop") ? 0 : 1);
    }
};

// Creates the application and runs every test slot. The moc include below is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestOfficeReports)
#include "tst_officereports.moc"
