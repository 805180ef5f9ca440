// Rental and return scans, the return-date stamp and the day deduction, through the real desk window with a
// scripted day and the clerk's answers scripted.
#include "data/Criterion.h"
#include "data/RecordCursor.h"
#include "data/Schema.h"
#include "desk/Form22.h"
#include "shop/CustomerLogs.h"
#include "shop/ShopText.h"
#include "support/DesignNames.h"
#include "support/TestShop.h"
#include "widgets/BoundFields.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>

#include <functional>

using namespace osmira;
using osmira::test::TestShop;
using Answer = MessageBox::Answer;

namespace {

// Chooses which scan button a test row presses; the same test body then runs for both the rental
// chain and the return chain.
enum class Scan { Rental, Return };

const QString kFilms = QString::fromUtf8(schema::kFilms);
const QString kCustomers = QString::fromUtf8(schema::kCustomers);
// The log length limit, counted in characters, that the rental and return scans are tested
// against: a log of exactly this length is accepted and one longer is refused.
constexpr qsizetype kLongestLog = 32767;

QPushButton* scanButton(const Form22& desk, Scan scan)
{
    // Command1 starts the rental chain and Command6 starts the return chain, matching the buttons
    // the other tests click directly.
    return scan == Scan::Rental ? test::controls(desk).Command1 : test::controls(desk).Command6;
}

// Adds a film row with the given columns and returns its row id. The release date defaults to a
// null QString, so a film added without one has no release date.
qint64 addFilm(TestShop& shop, const QString& barcode, const QString& title, const QString& points,
               const QString& contractDays, const QString& released = QString())
{
    return shop.addFilm(
        {{"條碼", barcode}, {"片名", title}, {"計片點數", points}, {"租約天數", contractDays}, {"出片日期", released}});
}

// Adds a customer row and returns its row id. The rentals and returns logs are stored exactly as
// passed, so "" stays empty until serve() gives the logs their lead space.
qint64 addMember(TestShop& shop, const QString& number, const QString& points, const QString& rentals,
                 const QString& returns, const QString& lastRental = QString())
{
    return shop.addCustomer(
        {{"客戶", number}, {"片數", points}, {"租片", rentals}, {"還片", returns}, {"租片日期", lastRental}});
}

// The clerk finds the member by number at the start of a visit, which also gives both logs their lead space.
void serve(Form22& desk, TestShop& shop, const QString& member)
{
    // Input answers are consumed in order, one per box; this one answers the member-number box
    // opened by Command2.
    shop.input.answers = {member};
    test::controls(desk).Command2->click();
    // A QCOMPARE failure only returns from serve(), so callers that must stop on it check
    // QTest::currentTestFailed() themselves.
    QCOMPARE(test::controls(desk).Text3->text(), member);
    // Forgets the member-number box so later counts of asked boxes cover only the scan under test.
    shop.input.asked.clear();
}

// Puts the film cursor on a film, as an earlier scan would have left it.
void showFilm(const Form22& desk, qint64 film)
{
    // Moves the Data1 cursor by bookmark, so a test knows exactly which row the cursor stood on
    // before the chain started.
    test::controls(desk).Data1->setBookmark({film});
}

// Every text the desk shows, by control name.
QStringList deskFields(const Form22& desk)
{
    // Each line edit and each plain-text log is rendered as "name=text". The tests compare the
    // lists from before and after a refused action to prove the screen did not change.
    const auto ui = test::controls(desk);
    QStringList out;
    for (const QLineEdit* box :
         {ui.Text1, ui.Text2, ui.Text3, ui.Text4, ui.Text5, ui.Text7, ui.Text9, ui.Text10, ui.Text11, ui.Text12,
          ui.Text13, ui.Text14, ui.Text16, ui.Text20, ui.Text21, ui.Text22, ui.Text24})
        out << box->objectName() + u'=' + box->text();
    for (const QPlainTextEdit* box : {ui.Text6, ui.Text8, ui.Text18})
        out << box->objectName() + u'=' + box->toPlainText();
    return out;
}

// One row as the file holds it.
QStringList fileRow(const TestShop& shop, const QString& table, qint64 id)
{
    QStringList out;
    // Walks the table's columns in schema order. A null cell is written as "<null>", so a null and
    // an empty string never compare equal.
    for (const auto& column : schema::table(table).columns)
        out << column.name + u'=' + shop.value(table, id, column.name).value_or(QStringLiteral("<null>"));
    return out;
}

// Reads one customer cell by its column name. A null cell gives "<null>", just as in fileRow().
QString customerCell(const TestShop& shop, qint64 member, const char* column)
{
    return shop.value(kCustomers, member, QString::fromUtf8(column)).value_or(QStringLiteral("<null>"));
}

QString filmCell(const TestShop& shop, qint64 film, const char* column)
{
    // Reads one film cell by its column name. A null cell gives "<null>", as above.
    return shop.value(kFilms, film, QString::fromUtf8(column)).value_or(QStringLiteral("<null>"));
}

// A scan that the desk must refuse: the shop as it stands before the scan, with one thing wrong.
struct BadCase {
    Scan scan = Scan::Rental;
    // The barcode the clerk answers first; badInputChangesNothing adds the film under the fixed
    // barcode X9, so changing this leaves the answer matching no film barcode.
    QString barcode = QStringLiteral("X9");
    QString points = QStringLiteral("10");
    QString rentals = QStringLiteral(" ~星河2000/8/1~海風2000/8/1");
    QString title = QStringLiteral("星河");
    QString filmPoints = QStringLiteral("2");
    QString contractDays = QStringLiteral("2");
    QString released = QStringLiteral("2000/1/1");
    // These three values are typed into Text14, Text21 and Text22 before the member is served.
    QString period = QStringLiteral("30");
    QString newDays = QStringLiteral("2");
    QString oldDays = QStringLiteral("3");
    QStringList named; // what the message must name
};

// Starts from the defaults, sets the scan and lets the row's lambda change only what that row is
// about. For example, the "points not a number" row changes only points and named.
BadCase bad(Scan scan, const std::function<void(BadCase&)>& change)
{
    BadCase c;
    c.scan = scan;
    change(c);
    return c;
}

} // namespace

// Registers the custom types, which QTest::addColumn and QFETCH need for the data-driven rows.
Q_DECLARE_METATYPE(Scan)
Q_DECLARE_METATYPE(BadCase)
Q_DECLARE_METATYPE(Qt::MouseButton)

// What the clerk types before pressing a button, and the button.
enum class Typed { RentalsLogThenReturn, NewFilmDaysThenRental, DayCountThenDeduction };
// Needed so Typed can be a data column in whatTheClerkTypedCounts_data.
Q_DECLARE_METATYPE(Typed)

class TestDeskScans : public QObject {
    Q_OBJECT

private slots:
    void workedExampleOverTwoDays();
    void alreadyRentedWarning_data();
    void alreadyRentedWarning();
    void inputBoxOfEachScan_data();
    void inputBoxOfEachScan();
    void chainEndsWhereItBegan_data();
    void chainEndsWhereItBegan();
    void untitledFilmEndsTheChainAndStays_data();
    void untitledFilmEndsTheChainAndStays();
    void returnOfAFilmNotOutGoesOn();
    void twentyScannedBackToBack();
    void dayCountAndMark_data();
    void dayCountAndMark();
    void anyMouseButtonMarks_data();
    void anyMouseButtonMarks();
    void keyboardSelectionDoesNotMark();
    void dayDeduction_data();
    void dayDeduction();
    void badInputChangesNothing_data();
    void badInputChangesNothing();
    void longestRentalsLogStillWorks_data();
    void longestRentalsLogStillWorks();
    void refusalMidChainKeepsEarlierScans();
    void emptyFilmTable_data();
    void emptyFilmTable();
    void aFilmCursorOnNoFilmFindsItsWayBack_data();
    void aFilmCursorOnNoFilmFindsItsWayBack();
    void badDayCountOrLastRentalDate_data();
    void badDayCountOrLastRentalDate();
    void returnOnALongReturnsLog();
    void titlesGoIntoTheLogsAsTheyAre_data();
    void titlesGoIntoTheLogsAsTheyAre();
    void whatTheClerkTypedCounts_data();
    void whatTheClerkTypedCounts();
};

// The shop's worked example: two films out on 2000/8/2, both back on 2000/8/5, then the return date stamped.
// Every step is its own chain, and the file is read right after it, before the desk does anything else.
void TestDeskScans::workedExampleOverTwoDays()
{
    // The clock is never set before the first step, so each day comes from the step table.
    TestShop shop;
    // 夏日 is an old film by 2000/8/2 (3 contract days), 星河 a new one (2 contract days).
    const qint64 summer = addFilm(shop, "V001", "夏日", "1", "", "2000/1/1");
    // Its contract days are also left empty; the rental fills them with 2.
    const qint64 galaxy = addFilm(shop, "V002", "星河", "2", "", "2000/8/1");
    // Both logs start empty, and serve() turns them into " ".
    const qint64 member = addMember(shop, "M001", "10", "", "");
    Form22 desk(shop.services());
    desk.show();
    const auto ui = test::controls(desk);

    // Stamp stands for a left click on Option1, which appends the dated mark to the returns log.
    enum class Action { Rent, Return, Stamp };
    struct Step {
        const char* what;
        QDate day;
        Action action;
        QString barcode;
        QString rentals;
        QString returns;
        QString points;
    };
    const QDate rentalDay(2000, 8, 2);
    const QDate returnDay(2000, 8, 5);
    // Points trace as follows. 10 minus 1 for 夏日 gives 9, minus 2 for 星河 gives 7. The first return
    // records #7 and deducts 1 to reach 6. The second records #6 and deducts 1 to reach 5. The
    // stamp appends (8/5)#5.
    const Step steps[] = {
        {"rent 夏日", rentalDay, Action::Rent, "V001", " ~夏日2000/8/2", " ", "9"},
        {"rent 星河", rentalDay, Action::Rent, "V002", " ~夏日2000/8/2~星河2000/8/2", " ", "7"},
        {"return 夏日", returnDay, Action::Return, "V001", " ~星河2000/8/2", " ~夏日2000/8/2[2000/8/5]#7", "6"},
        {"return 星河", returnDay, Action::Return, "V002", " ", " ~夏日2000/8/2[2000/8/5]#7~星河2000/8/2[2000/8/5]#6",
         "5"},
        {"stamp the return date", returnDay, Action::Stamp, "", " ",
         " ~夏日2000/8/2[2000/8/5]#7~星河2000/8/2[2000/8/5]#6(8/5)#5", "5"},
    };

    // Starts invalid, so the first step always serves the member.
    QDate servedOn;
    for (const Step& step : steps) {
        const QString context = QString::fromUtf8(step.what);
        // The member is served again only when the day changes. Each new visit takes the scripted
        // day, and the steps on the same day share one visit.
        if (step.day != servedOn) {
            shop.clock.day = step.day;
            serve(desk, shop, "M001");
            // A failed serve() leaves the desk on no member, so the remaining steps would only add
            // noise.
            if (QTest::currentTestFailed())
                return;
            servedOn = step.day;
        }
        switch (step.action) {
        case Action::Rent:
            // A single answer: after it the next barcode box finds no answer and is cancelled,
            // which ends the chain after one film.
            shop.input.answers = {step.barcode};
            ui.Command1->click();
            break;
        case Action::Return:
            shop.input.answers = {step.barcode};
            ui.Command6->click();
            break;
        case Action::Stamp:
            // A real mouse click, because keyboard selection of Option1 does not stamp (see
            // keyboardSelectionDoesNotMark).
            QTest::mouseClick(ui.Option1, Qt::LeftButton);
            break;
        }
        // Reads the screen and the file right after the step, so each chain must already have
        // written its change before the next step starts.
        const QStringList shown = {ui.Text6->toPlainText(), ui.Text8->toPlainText(), ui.Text7->text()};
        const QStringList inFile = {customerCell(shop, member, "租片"), customerCell(shop, member, "還片"),
                                    customerCell(shop, member, "片數")};
        const QStringList expected = {step.rentals, step.returns, step.points};
        QVERIFY2(shown == expected, qPrintable(context + ": shown " + shown.join(" | ")));
        QVERIFY2(inFile == expected, qPrintable(context + ": in the file " + inFile.join(" | ")));
        // No step may raise an information message.
        QVERIFY2(shop.messages.informed.isEmpty(), qPrintable(context));
    }

    // Both overdue deductions were 1 point: 夏日 not last, 3 days, 3 contract days; 星河 last, 3 days, 2 days.
    QCOMPARE(ui.Text9->text(), QStringLiteral("1"));
    // The file's copy of the deduction shown in Text9.
    QCOMPARE(customerCell(shop, member, "扣取片數"), QStringLiteral("1"));
    // Returns and stamps leave the last rental date at the rental day.
    QCOMPARE(customerCell(shop, member, "租片日期"), QStringLiteral("2000/8/2"));
    // The day count set by the stamp on 2000/8/5 for a last rental on 2000/8/2, shown in Text24
    // and stored in the 天數 column.
    QCOMPARE(ui.Text24->text(), QStringLiteral("4"));
    QCOMPARE(customerCell(shop, member, "天數"), QStringLiteral("4"));
    // Checks the contract days the two rentals wrote into the film rows.
    QCOMPARE(filmCell(shop, summer, "租約天數"), QStringLiteral("3"));
    QCOMPARE(filmCell(shop, galaxy, "租約天數"), QStringLiteral("2"));
}

void TestDeskScans::alreadyRentedWarning_data()
{
    QTest::addColumn<QString>("rentals");
    QTest::addColumn<QString>("returns");
    QTest::addColumn<QList<Answer>>("answers");
    QTest::addColumn<int>("questions");
    QTest::addColumn<QString>("rentalsAfter");
    QTest::addColumn<QString>("pointsAfter");

    // 夏日 occurs in the returns log only inside a longer title: that counts as seen before. 星河 follows in the
    // same chain every time and is never asked about.
    const QString seen = QStringLiteral(" ~夏日續集2000/7/1[2000/7/3]#9");
    // Yes means the member declines 夏日, so only 星河 is rented: 10 minus 2 gives 8.
    QTest::newRow("answered Yes: not rented") << " " << seen << QList<Answer>{Answer::Yes} << 1 << " ~星河2000/8/2"
                                              << "8";
    // No rents 夏日 as well: 10 minus 1 minus 2 gives 7.
    QTest::newRow("answered No: rented once")
        << " " << seen << QList<Answer>{Answer::No} << 1 << " ~夏日2000/8/2~星河2000/8/2"
        << "7";
    // 夏日 is in the rentals log and absent from the returns log, so it is rented a second time
    // without any question being asked.
    QTest::newRow("still out, never returned: rented again without a question")
        << " ~夏日2000/8/1"
        << " " << QList<Answer>{} << 0 << " ~夏日2000/8/1~夏日2000/8/2~星河2000/8/2"
        << "7";
}

void TestDeskScans::alreadyRentedWarning()
{
    QFETCH(QString, rentals);
    QFETCH(QString, returns);
    QFETCH(QList<Answer>, answers);
    QFETCH(int, questions);
    QFETCH(QString, rentalsAfter);
    QFETCH(QString, pointsAfter);

    TestShop shop;
    addFilm(shop, "V001", "夏日", "1", "3");
    addFilm(shop, "V002", "星河", "2", "2");
    // The last rental date is set so that serving the member does not run into an empty date.
    addMember(shop, "M001", "10", rentals, returns, "2000/8/1");
    Form22 desk(shop.services());
    desk.show();
    serve(desk, shop, "M001");

    // Each question takes the next answer from the list in order; the third row supplies none
    // because none is expected.
    shop.messages.answers = answers;
    // Both barcodes go into one chain: the second box opens after the first film is handled.
    shop.input.answers = {"V001", "V002"};
    test::controls(desk).Command1->click();

    // Only 夏日 can trigger the question; 星河 is in neither log.
    QCOMPARE(shop.messages.asked.size(), questions);
    for (const auto& asked : shop.messages.asked) {
        QCOMPARE(asked.text, QStringLiteral("您已經租過此片!"));
        QCOMPARE(asked.icon, MessageBox::Icon::Question);
        // Yes is the default answer, so accepting the box declines the film.
        QCOMPARE(asked.defaultAnswer, Answer::Yes);
        QVERIFY(asked.title.isEmpty()); // the application's own caption
    }
    QCOMPARE(test::controls(desk).Text6->toPlainText(), rentalsAfter);
    QCOMPARE(test::controls(desk).Text7->text(), pointsAfter);
    QCOMPARE(test::controls(desk).Text8->toPlainText(), returns);
    QCOMPARE(shop.input.asked.size(), 3); // V001, V002, then the box that ends the chain
}

void TestDeskScans::inputBoxOfEachScan_data()
{
    QTest::addColumn<Scan>("scan");
    QTest::addColumn<QPoint>("twips");
    // The box position, in twips, that each scan's input box must request.
    QTest::newRow("rental") << Scan::Rental << QPoint(4100, 860);
    QTest::newRow("return") << Scan::Return << QPoint(4100, 2600);
}

void TestDeskScans::inputBoxOfEachScan()
{
    QFETCH(Scan, scan);
    QFETCH(QPoint, twips);

    TestShop shop;
    addFilm(shop, "V001", "夏日", "1", "3");
    addMember(shop, "M001", "10", " ~夏日2000/8/1", " ");
    Form22 desk(shop.services());
    desk.show();
    serve(desk, shop, "M001");
    const QString rentalsBefore = test::controls(desk).Text6->toPlainText();

    shop.input.answers = {"  V001  "}; // a barcode with spaces around it still finds its film
    scanButton(desk, scan)->click();

    // Two boxes: the padded barcode, then a box with no answer left, which is cancelled.
    QCOMPARE(shop.input.asked.size(), 2);
    for (const auto& asked : shop.input.asked) {
        QCOMPARE(asked.prompt, QStringLiteral("請輸入條碼"));
        QCOMPARE(asked.title, QStringLiteral("查詢"));
        QVERIFY(asked.defaultText.isEmpty());
        // Every box in the chain, including the last one, opens at that scan's position.
        QCOMPARE(asked.screenTwips, std::optional<QPoint>(twips));
    }
    // Proves the padded barcode was matched: the rental adds to Text6 and the return removes 夏日
    // from it.
    QVERIFY(test::controls(desk).Text6->toPlainText() != rentalsBefore);
}

// Three films, then the chain ends on a scan that finds no film: the film cursor stands where it stood before
// the first scan, however the chain ended.
void TestDeskScans::chainEndsWhereItBegan_data()
{
    QTest::addColumn<Scan>("scan");
    // An empty list leaves nothing for the fourth box, so it is cancelled; the other rows answer
    // it with text that finds no film.
    QTest::addColumn<QStringList>("ending"); // no answer left: the box is cancelled

    for (Scan scan : {Scan::Rental, Scan::Return}) {
        const char* name = scan == Scan::Rental ? "rental" : "return";
        QTest::addRow("%s, then Cancel", name) << scan << QStringList{};
        QTest::addRow("%s, then an empty answer", name) << scan << QStringList{""};
        QTest::addRow("%s, then only spaces", name) << scan << QStringList{"   "};
        QTest::addRow("%s, then a barcode of no film", name) << scan << QStringList{"ZZZ"};
    }
}

void TestDeskScans::chainEndsWhereItBegan()
{
    QFETCH(Scan, scan);
    QFETCH(QStringList, ending);

    TestShop shop;
    // F0 comes first, so the test can tell the starting cursor apart from the first row.
    addFilm(shop, "F0", "首片", "1", "3");
    addFilm(shop, "F1", "一號", "1", "3");
    addFilm(shop, "F2", "二號", "1", "3");
    addFilm(shop, "F3", "三號", "1", "3");
    // The cursor is put here before the chain, so its return cannot be confused with the first row
    // or any scanned film.
    const qint64 before = addFilm(shop, "F4", "四號", "1", "3");
    const qint64 member = addMember(shop, "M001", "10", " ~一號2000/8/1~二號2000/8/1~三號2000/8/1", " ");
    Form22 desk(shop.services());
    desk.show();
    serve(desk, shop, "M001");
    showFilm(desk, before);

    // Three films are handled and the fourth box ends the chain.
    shop.input.answers = QStringList{"F1", "F2", "F3"} + ending;
    scanButton(desk, scan)->click();

    // Data1 is back on F4 and Text2 shows its title, although the cursor moved over F1 to F3
    // during the chain.
    QCOMPARE(test::controls(desk).Data1->rowId(), std::optional<qint64>(before));
    QCOMPARE(test::controls(desk).Text2->text(), QStringLiteral("四號"));
    // Three barcodes and the ending box; every ending shown here finishes without a message.
    QCOMPARE(shop.input.asked.size(), 4);
    QVERIFY(shop.messages.informed.isEmpty());
    if (scan == Scan::Rental) {
        QCOMPARE(customerCell(shop, member, "租片"),
                 QStringLiteral(" ~一號2000/8/1~二號2000/8/1~三號2000/8/1~一號2000/8/2~二號2000/8/2~三號2000/8/2"));
        // Three films at 1 point each: 10 minus 3 gives 7.
        QCOMPARE(customerCell(shop, member, "片數"), QStringLiteral("7"));
    } else {
        QCOMPARE(customerCell(shop, member, "租片"), QStringLiteral(" "));
        // Each film is returned the day after its rental, and each entry records #10 while the
        // points stay at 10.
        QCOMPARE(customerCell(shop, member, "還片"),
                 QStringLiteral(" ~一號2000/8/1[2000/8/2]#10~二號2000/8/1[2000/8/2]#10~三號2000/8/1[2000/8/2]#10"));
    }
}

void TestDeskScans::untitledFilmEndsTheChainAndStays_data()
{
    QTest::addColumn<Scan>("scan");
    QTest::addColumn<QString>("contractDays"); // of the untitled film afterwards, in the file
    QTest::newRow("rental: its contract days are still set") << Scan::Rental << "3";
    // A return does not set contract days, so the film keeps the 5 it was added with.
    QTest::newRow("return") << Scan::Return << "5";
}

void TestDeskScans::untitledFilmEndsTheChainAndStays()
{
    QFETCH(Scan, scan);
    QFETCH(QString, contractDays);

    TestShop shop;
    addFilm(shop, "F0", "首片", "1", "3");
    addFilm(shop, "A1", "夏日", "1", "3");
    // An empty title ends the chain once this film is scanned; its 5 contract days show whether
    // the scan touched the row.
    const qint64 untitled = addFilm(shop, "U9", "", "1", "5", "2000/1/1");
    addFilm(shop, "B2", "星河", "1", "3");
    const qint64 member = addMember(shop, "M001", "10", " ~夏日2000/8/1~星河2000/8/1", " ");
    Form22 desk(shop.services());
    desk.show();
    serve(desk, shop, "M001");

    // B2 and the empty answer are left unused if the chain stops at U9.
    shop.input.answers = {"A1", "U9", "B2", ""};
    scanButton(desk, scan)->click();

    // Only A1 and U9 were asked for.
    QCOMPARE(shop.input.asked.size(), 2);
    QCOMPARE(shop.input.answers, (QStringList{"B2", ""}));
    // Unlike a Cancel, this ending leaves the cursor on the untitled film, and Text1 shows its
    // barcode.
    QCOMPARE(test::controls(desk).Data1->rowId(), std::optional<qint64>(untitled));
    QCOMPARE(test::controls(desk).Text1->text(), QStringLiteral("U9"));
    // The rental sets its contract days to 3 even though the chain stops there.
    QCOMPARE(filmCell(shop, untitled, "租約天數"), contractDays);
    // 夏日 was handled and 星河 was not.
    QCOMPARE(customerCell(shop, member, "片數"), scan == Scan::Rental ? QStringLiteral("9") : QStringLiteral("10"));
    QCOMPARE(customerCell(shop, member, "租片"), scan == Scan::Rental
                                                     ? QStringLiteral(" ~夏日2000/8/1~星河2000/8/1~夏日2000/8/2")
                                                     : QStringLiteral(" ~星河2000/8/1"));
}

// A film the customer does not have out changes nothing, and the next scan follows.
void TestDeskScans::returnOfAFilmNotOutGoesOn()
{
    TestShop shop;
    addFilm(shop, "N5", "夏日", "1", "3");
    addFilm(shop, "X9", "星河", "1", "3");
    // 夏日 appears in the rentals log only inside 夏日續集, so returning N5 finds no entry.
    const qint64 member = addMember(shop, "M001", "10", " ~夏日續集2000/8/1~星河2000/8/1", " ");
    Form22 desk(shop.services());
    desk.show();
    serve(desk, shop, "M001");

    // N5 is handled without effect and the chain goes on to X9.
    shop.input.answers = {"N5", "X9"};
    test::controls(desk).Command6->click();

    // N5, X9, then the cancelled third box.
    QCOMPARE(shop.input.asked.size(), 3);
    // 夏日續集 stays in the log untouched.
    QCOMPARE(customerCell(shop, member, "租片"), QStringLiteral(" ~夏日續集2000/8/1"));
    // Only X9 was returned.
    QCOMPARE(customerCell(shop, member, "還片"), QStringLiteral(" ~星河2000/8/1[2000/8/2]#10"));
    QVERIFY(shop.messages.informed.isEmpty());
}

// A barcode reader answers box after box as fast as it can: none of its codes may get lost.
void TestDeskScans::twentyScannedBackToBack()
{
    TestShop shop;
    QStringList barcodes;
    QString expected = QStringLiteral(" ");
    for (int i = 1; i <= 20; ++i) {
        // Two-digit numbers keep the barcodes and titles in order from 01 to 20.
        const QString n = QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
        addFilm(shop, "B" + n, "片" + n, "1", "3");
        barcodes << "B" + n;
        // Each rental on the default scripted day appends one entry; the log starts as " ".
        expected += "~片" + n + "2000/8/2";
    }
    // 100 points cover twenty 1-point films with points to spare.
    const qint64 member = addMember(shop, "M001", "100", " ", " ");
    Form22 desk(shop.services());
    desk.show();
    serve(desk, shop, "M001");

    // Every answer is ready before the click, so the boxes are answered as fast as they open.
    shop.input.answers = barcodes;
    test::controls(desk).Command1->click();

    // Twenty barcodes plus the cancelled last box.
    QCOMPARE(shop.input.asked.size(), 21);
    QCOMPARE(test::controls(desk).Text6->toPlainText(), expected);
    QCOMPARE(customerCell(shop, member, "租片"), expected);
    // 100 minus 20 gives 80.
    QCOMPARE(customerCell(shop, member, "片數"), QStringLiteral("80"));
}

void TestDeskScans::dayCountAndMark_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QString>("lastRental");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("mark");

    // The count and the mark themselves are the rule's (tst_counterrules); here they reach the box and the file.
    const QDate aug5(2000, 8, 5);
    // A last rental on 8/4 stamped on 8/5 gives a count of 2. The mark carries the stamp day and
    // the member's 7 points.
    QTest::newRow("rented yesterday") << aug5 << "2000/8/4"
                                      << "2"
                                      << "(8/5)#7";
    // With no last rental date, the stored 天數 of 9 stays and the mark is still appended.
    QTest::newRow("no last rental date: count kept, still marked") << aug5 << ""
                                                                   << "9"
                                                                   << "(8/5)#7";
}

void TestDeskScans::dayCountAndMark()
{
    QFETCH(QDate, today);
    QFETCH(QString, lastRental);
    QFETCH(QString, count);
    QFETCH(QString, mark);

    TestShop shop;
    const QString returns = QStringLiteral(" ~夏日2000/8/1[2000/8/3]#8");
    // Added directly so the 天數 column can start at 9; addMember does not set it.
    const qint64 member = shop.addCustomer(
        {{"客戶", "M001"}, {"片數", "7"}, {"天數", "9"}, {"還片", returns}, {"租片", " "}, {"租片日期", lastRental}});
    Form22 desk(shop.services());
    desk.show();
    // The clock is set before serving, so the visit and the stamp use 8/5.
    shop.clock.day = today;
    serve(desk, shop, "M001");

    // Option1 is clicked with the mouse, which stamps the returns log and the day count at once.
    QTest::mouseClick(test::controls(desk).Option1, Qt::LeftButton);

    QCOMPARE(test::controls(desk).Text8->toPlainText(), returns + mark);
    QCOMPARE(test::controls(desk).Text24->text(), count);
    QCOMPARE(customerCell(shop, member, "還片"), returns + mark);
    QCOMPARE(customerCell(shop, member, "天數"), count);
    // Stamping changes no points.
    QCOMPARE(test::controls(desk).Text7->text(), QStringLiteral("7"));
}

void TestDeskScans::anyMouseButtonMarks_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::newRow("left") << Qt::LeftButton;
    QTest::newRow("right") << Qt::RightButton;
    QTest::newRow("middle") << Qt::MiddleButton;
}

void TestDeskScans::anyMouseButtonMarks()
{
    QFETCH(Qt::MouseButton, button);

    TestShop shop;
    // The rest of this test uses the default scripted day of 2000/8/2 with a last rental on 8/1.
    addMember(shop, "M001", "15", " ", " ", "2000/8/1");
    Form22 desk(shop.services());
    desk.show();
    serve(desk, shop, "M001");

    // Pressed twice with the same button, checking that each press marks again even though the
    // radio button is already checked.
    QTest::mouseClick(test::controls(desk).Option1, button);
    QTest::mouseClick(test::controls(desk).Option1, button);

    QCOMPARE(test::controls(desk).Text8->toPlainText(), QStringLiteral(" (8/2)#15(8/2)#15")); // every press marks again
    // The day count for a last rental on 8/1 stamped on 8/2.
    QCOMPARE(test::controls(desk).Text24->text(), QStringLiteral("2"));
}

void TestDeskScans::keyboardSelectionDoesNotMark()
{
    TestShop shop;
    const qint64 member = addMember(shop, "M001", "15", " ", " ", "2000/8/1");
    Form22 desk(shop.services());
    desk.show();
    serve(desk, shop, "M001");

    // Focus comes first, because a key click on an unfocused radio button would not reach it in
    // the usual way.
    test::controls(desk).Option1->setFocus();
    // Space checks the radio button without a mouse press.
    QTest::keyClick(test::controls(desk).Option1, Qt::Key_Space);

    QVERIFY(test::controls(desk).Option1->isChecked()); // the keyboard did choose it
    QCOMPARE(test::controls(desk).Text8->toPlainText(), QStringLiteral(" "));
    // Text24 stays empty because no count was made.
    QCOMPARE(test::controls(desk).Text24->text(), QString());
    QCOMPARE(customerCell(shop, member, "還片"), QStringLiteral(" "));
}

void TestDeskScans::dayDeduction_data()
{
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("points");
    QTest::addColumn<QString>("pointsAfter");
    QTest::addColumn<QString>("countAfter");

    // The arithmetic is the rule's (tst_counterrules); here a deduction reaches the file and a zero touches nothing.
    QTest::newRow("3 days from 12 points") << "3"
                                           << "12"
                                           << "9"
                                           << "0";
    // A count written as 0.0 is zero: the points stay at 12, the text stays "0.0" and the file is
    // not written.
    QTest::newRow("zero with a decimal point") << "0.0"
                                               << "12"
                                               << "12"
                                               << "0.0";
}

void TestDeskScans::dayDeduction()
{
    QFETCH(QString, count);
    QFETCH(QString, points);
    QFETCH(QString, pointsAfter);
    QFETCH(QString, countAfter);

    TestShop shop;
    const qint64 member = addMember(shop, "M001", "100", " ", " ");
    Form22 desk(shop.services());
    desk.show();
    serve(desk, shop, "M001");
    // Without this unlock, the fields typed into below could not be edited.
    desk.unlockAfterSignIn();
    // What the clerk typed or an earlier count left; written to the file so that only the press can change it.
    test::controls(desk).Text24->setText(count);
    test::controls(desk).Text7->setText(points);
    // The typed values reach the file before the press, so fileBefore can show whether the press
    // wrote again.
    test::controls(desk).Data2->writePending();
    const QStringList fileBefore = fileRow(shop, kCustomers, member);

    // Command4 deducts the day count from the points.
    test::controls(desk).Command4->click();

    QCOMPARE(test::controls(desk).Text7->text(), pointsAfter);
    QCOMPARE(test::controls(desk).Text24->text(), countAfter);
    // An unchanged point total means a zero count, which must leave the whole row, not just two
    // cells, exactly as it was.
    if (pointsAfter == points) {
        QCOMPARE(fileRow(shop, kCustomers, member), fileBefore);
    } else {
        QCOMPARE(customerCell(shop, member, "片數"), pointsAfter);
        QCOMPARE(customerCell(shop, member, "天數"), countAfter);
    }
    QVERIFY(shop.messages.informed.isEmpty());
}

void TestDeskScans::badInputChangesNothing_data()
{
    QTest::addColumn<BadCase>("input");

    // Short names keep each row on one line.
    const auto R = Scan::Rental;
    const auto T = Scan::Return;
    // Every refusal and its message is a rule's (tst_counterrules); here a few of them leave the desk and the
    // file as they were and end the chain.
    QTest::newRow("rental: points not a number") << bad(R, [](BadCase& c) {
        c.points = "abc";
        c.named = {"剩餘點數", "abc"};
    });
    QTest::newRow("rental: release date no real day") << bad(R, [](BadCase& c) {
        // Month 13 makes no real day.
        c.released = "2000/13/1";
        c.named = {"出片日期", "2000/13/1"};
    });
    QTest::newRow("rental: apostrophe in the barcode") << bad(R, [](BadCase& c) {
        // An apostrophe is refused in a barcode, and the message names the barcode.
        c.barcode = "X'9";
        c.named = {"X'9"};
    });
    QTest::newRow("rental: the rentals log would pass 32,767 characters") << bad(R, [](BadCase& c) {
        // 32,762 spaces plus the 11-character entry "~星河2000/8/2" make 32,773 characters, 6 over
        // the limit.
        c.rentals = QString(kLongestLog - 5, u' ');
        c.named = {"32767"};
    });

    QTest::newRow("return: contract days 0") << bad(T, [](BadCase& c) {
        // Zero contract days are refused when the return is computed.
        c.contractDays = "0";
        c.named = {"租約天數", "0"};
    });
    QTest::newRow("return: rental date no real day") << bad(T, [](BadCase& c) {
        // Day 40 makes the stored rental date of 星河 unreadable.
        c.rentals = " ~星河2000/8/40~夏日2000/8/1";
        c.named = {"租片日期", "2000/8/40"};
    });
    QTest::newRow("return: apostrophe in the barcode") << bad(T, [](BadCase& c) {
        c.barcode = "'";
        c.named = {"'"};
    });
}

// A refused scan shows what is wrong, leaves the customer and the film as they were, ends the chain and puts
// the film cursor back as a Cancel would.
void TestDeskScans::badInputChangesNothing()
{
    QFETCH(BadCase, input);

    TestShop shop;
    const qint64 first = addFilm(shop, "N0", "首片", "1", "3");
    // Every field of the film comes from the row, so one bad value reaches the scan.
    const qint64 film = addFilm(shop, "X9", input.title, input.filmPoints, input.contractDays, input.released);
    addFilm(shop, "C3", "海風", "1", "3");
    const qint64 member = addMember(shop, "M001", input.points, input.rentals, " ");
    Form22 desk(shop.services());
    desk.show();
    // The three settings are typed into the desk before the member is served.
    test::controls(desk).Text14->setText(input.period);
    test::controls(desk).Text21->setText(input.newDays);
    test::controls(desk).Text22->setText(input.oldDays);
    serve(desk, shop, "M001");
    const QStringList shown = deskFields(desk);
    const QStringList customerBefore = fileRow(shop, kCustomers, member);
    const QStringList filmBefore = fileRow(shop, kFilms, film);

    // C3 and the empty answer would be used only if the chain went on past the refusal.
    shop.input.answers = {input.barcode, "C3", ""};
    scanButton(desk, input.scan)->click();

    QCOMPARE(shop.messages.informed.size(), 1);
    for (const QString& word : input.named)
        QVERIFY2(shop.messages.informed[0].contains(word), qPrintable(shop.messages.informed[0]));
    QCOMPARE(deskFields(desk), shown);
    QCOMPARE(fileRow(shop, kCustomers, member), customerBefore);
    QCOMPARE(fileRow(shop, kFilms, film), filmBefore);
    // Only the first box opened: the refusal ends the chain before C3 is asked for.
    QCOMPARE(shop.input.asked.size(), 1);
    // The cursor is back on N0, the first film, where serving left it.
    QCOMPARE(test::controls(desk).Data1->rowId(), std::optional<qint64>(first));
}

// The limit is the longest log the shop's desk could read: a log of exactly 32,767 characters is still served.
void TestDeskScans::longestRentalsLogStillWorks_data()
{
    QTest::addColumn<Scan>("scan");
    QTest::addColumn<QString>("rentals");
    QTest::addColumn<QString>("after");

    // 11 characters, so the lead is 32,756 spaces and lead plus entry is exactly 32,767.
    const QString entry = QStringLiteral("~星河2000/8/2");
    const QString lead(kLongestLog - entry.size(), u' ');
    QTest::newRow("rental up to the limit") << Scan::Rental << lead << lead + entry;
    // The return starts from a log of exactly the limit and shrinks it to the lead alone.
    QTest::newRow("return from a log at the limit") << Scan::Return << lead + entry << lead;
}

void TestDeskScans::longestRentalsLogStillWorks()
{
    QFETCH(Scan, scan);
    QFETCH(QString, rentals);
    QFETCH(QString, after);

    TestShop shop;
    addFilm(shop, "X9", "星河", "1", "3");
    const qint64 member = addMember(shop, "M001", "10", rentals, " ");
    Form22 desk(shop.services());
    desk.show();
    serve(desk, shop, "M001");

    shop.input.answers = {"X9"};
    scanButton(desk, scan)->click();

    // Reaching the limit exactly raises no message.
    QVERIFY(shop.messages.informed.isEmpty());
    QCOMPARE(customerCell(shop, member, "租片"), after);
}

// The scans before a refused one stay done and reach the file; the chain ends at the refusal.
void TestDeskScans::refusalMidChainKeepsEarlierScans()
{
    TestShop shop;
    const qint64 first = addFilm(shop, "N0", "首片", "1", "3");
    addFilm(shop, "A1", "夏日", "1", "3");
    // The release date is not a date, so renting this film is refused, but only after A1 has been
    // rented.
    const qint64 broken = addFilm(shop, "X9", "星河", "1", "5", "昨天");
    addFilm(shop, "C3", "海風", "1", "3");
    const qint64 member = addMember(shop, "M001", "10", " ", " ");
    Form22 desk(shop.services());
    desk.show();
    serve(desk, shop, "M001");

    shop.input.answers = {"A1", "X9", "C3", ""};
    test::controls(desk).Command1->click();

    // One message, naming the bad release date.
    QCOMPARE(shop.messages.informed.size(), 1);
    QVERIFY(shop.messages.informed[0].contains(QStringLiteral("昨天")));
    // A1 and X9 were asked for; C3 never was.
    QCOMPARE(shop.input.asked.size(), 2);
    // The A1 rental stays in the file: 10 minus 1 gives 9.
    QCOMPARE(customerCell(shop, member, "租片"), QStringLiteral(" ~夏日2000/8/2"));
    QCOMPARE(customerCell(shop, member, "片數"), QStringLiteral("9"));
    // The refused film's row is unchanged, contract days included.
    QCOMPARE(filmCell(shop, broken, "租約天數"), QStringLiteral("5"));
    // After a refusal, the cursor returns to the film where the chain began.
    QCOMPARE(test::controls(desk).Data1->rowId(), std::optional<qint64>(first));
}

void TestDeskScans::emptyFilmTable_data()
{
    QTest::addColumn<Scan>("scan");
    QTest::newRow("rental") << Scan::Rental;
    QTest::newRow("return") << Scan::Return;
}

void TestDeskScans::emptyFilmTable()
{
    QFETCH(Scan, scan);

    TestShop shop;
    // No film exists, so any barcode meets an empty film table.
    addMember(shop, "M001", "10", " ~夏日2000/8/1", " ");
    Form22 desk(shop.services());
    desk.show();
    serve(desk, shop, "M001");
    const QStringList shown = deskFields(desk);

    shop.input.answers = {"A1"};
    scanButton(desk, scan)->click();

    // The single message names the film table, and the desk neither changes what it shows nor
    // closes.
    QCOMPARE(shop.messages.informed.size(), 1);
    QVERIFY(shop.messages.informed[0].contains(QStringLiteral("影片")));
    QCOMPARE(deskFields(desk), shown);
    QVERIFY(desk.isVisible());
}

void TestDeskScans::aFilmCursorOnNoFilmFindsItsWayBack_data()
{
    QTest::addColumn<Scan>("scan");
    QTest::newRow("rental") << Scan::Rental;
    QTest::newRow("return") << Scan::Return;
}

// The film cursor stands on no film, as a find that met nothing leaves it when the way back cannot be read (the
// server gone at that moment). The films are there: the next scan goes ahead and says nothing of an empty table.
void TestDeskScans::aFilmCursorOnNoFilmFindsItsWayBack()
{
    QFETCH(Scan, scan);

    TestShop shop;
    addFilm(shop, "F0", "首片", "1", "3");
    addFilm(shop, "F1", "夏日", "1", "3");
    const qint64 member = addMember(shop, "M001", "10", " ~夏日2000/8/1", " ");
    Form22 desk(shop.services());
    desk.show();
    serve(desk, shop, "M001");
    // A find that matches nothing leaves Data1 on no row, as the assertion below confirms.
    test::controls(desk).Data1->findFirst(Criterion::equal(QStringLiteral("條碼"), QStringLiteral("none")));
    QVERIFY(!test::controls(desk).Data1->rowId());

    // F1 must still be found, since the table is not empty.
    shop.input.answers = {"F1"};
    scanButton(desk, scan)->click();

    QVERIFY2(shop.messages.informed.isEmpty(), qPrintable(shop.messages.informed.join(u'\n')));
    // A rental costs 1 point (10 to 9); a return empties the rentals log to " ".
    QCOMPARE(customerCell(shop, member, scan == Scan::Rental ? "片數" : "租片"),
             scan == Scan::Rental ? QStringLiteral("9") : QStringLiteral(" "));
}

void TestDeskScans::badDayCountOrLastRentalDate_data()
{
    // True runs the mouse stamp, which reads the last rental date; false runs the Command4
    // deduction, which reads the day count.
    QTest::addColumn<bool>("stamp"); // Option1; otherwise Command4
    QTest::addColumn<QString>("lastRental");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("points");
    QTest::addColumn<QStringList>("named");

    // There is no 30 February, so the stamp refuses and names the date.
    QTest::newRow("stamp: last rental date no real day") << true << "2000/2/30"
                                                         << "3"
                                                         << "7" << QStringList{"最後租片日期", "2000/2/30"};
    // A count written in a Chinese numeral is not a number for the deduction.
    QTest::newRow("deduct: day count not a number") << false << "2000/8/1"
                                                    << "三"
                                                    << "7" << QStringList{"天數", "三"};
}

void TestDeskScans::badDayCountOrLastRentalDate()
{
    QFETCH(bool, stamp);
    QFETCH(QString, lastRental);
    QFETCH(QString, count);
    QFETCH(QString, points);
    QFETCH(QStringList, named);

    TestShop shop;
    // Added directly so that 天數 can hold the count under test.
    const qint64 member = shop.addCustomer(
        {{"客戶", "M001"}, {"片數", points}, {"天數", count}, {"還片", " "}, {"租片", " "}, {"租片日期", lastRental}});
    Form22 desk(shop.services());
    desk.show();
    serve(desk, shop, "M001");
    const QStringList shown = deskFields(desk);
    const QStringList fileBefore = fileRow(shop, kCustomers, member);

    if (stamp)
        QTest::mouseClick(test::controls(desk).Option1, Qt::LeftButton);
    else
        test::controls(desk).Command4->click();

    QCOMPARE(shop.messages.informed.size(), 1);
    for (const QString& word : named)
        QVERIFY2(shop.messages.informed[0].contains(word), qPrintable(shop.messages.informed[0]));
    // The screen and the file must both stay as they were after the refusal.
    QCOMPARE(deskFields(desk), shown);
    QCOMPARE(fileRow(shop, kCustomers, member), fileBefore);
}

// A long returns log takes a return at its end whether or not the box has shown that far yet.
void TestDeskScans::returnOnALongReturnsLog()
{
    QString returns = QStringLiteral(" ");
    // Builds a log of at least 20,000 characters from numbered entries, each different.
    for (int i = 0; returns.size() < 20000; ++i)
        returns += QStringLiteral("~舊片%1 2000/7/1[2000/7/4]#10").arg(i);
    const QString entry = QStringLiteral("~星河2000/8/1[2000/8/2]#10");
    // Each pass gets a fresh shop and desk; the second scrolls the box to the bottom before the
    // scan.
    for (bool scrolledFirst : {false, true}) {
        TestShop shop;
        addFilm(shop, "X9", "星河", "1", "3");
        const qint64 member = addMember(shop, "M001", "10", " ~星河2000/8/1", returns);
        Form22 desk(shop.services());
        desk.show();
        serve(desk, shop, "M001");
        QPlainTextEdit* box = test::controls(desk).Text8;
        if (scrolledFirst)
            box->verticalScrollBar()->setValue(box->verticalScrollBar()->maximum());

        shop.input.answers = {"X9"};
        test::controls(desk).Command6->click();

        // Checks the box's full text through plainText(), then the file, then the text again with
        // newlines removed after scrolling to the end.
        QCOMPARE(plainText(box), returns + entry);
        QCOMPARE(customerCell(shop, member, "還片"), returns + entry);
        box->verticalScrollBar()->setValue(box->verticalScrollBar()->maximum());
        QCOMPARE(box->toPlainText().remove(u'\n'), returns + entry);
    }
}

void TestDeskScans::titlesGoIntoTheLogsAsTheyAre_data()
{
    QTest::addColumn<QString>("title");
    // Three kinds of space inside the title must each be stored, found and matched unchanged.
    QTest::newRow("no-break space") << QStringLiteral("夏\u00A0日");
    QTest::newRow("ideographic space") << QStringLiteral("夏\u3000日");
    QTest::newRow("plain space") << QStringLiteral("夏 日");
}

// The logs hold titles character for character: what the rental writes, the return finds and the warning sees.
void TestDeskScans::titlesGoIntoTheLogsAsTheyAre()
{
    QFETCH(QString, title);

    TestShop shop;
    // Two contract days, so the return three days later below costs 1 point.
    addFilm(shop, "A1", title, "1", "2");
    const qint64 member = addMember(shop, "M001", "10", " ", " ");
    Form22 desk(shop.services());
    desk.show();
    serve(desk, shop, "M001");

    shop.input.answers = {"A1"};
    test::controls(desk).Command1->click();
    // The rental on the default day writes the title untouched.
    QCOMPARE(customerCell(shop, member, "租片"), QStringLiteral(" ~") + title + QStringLiteral("2000/8/2"));

    // Three days on, two contract days, the only entry: a deduction of 1.
    shop.clock.day = QDate(2000, 8, 5);
    shop.input.answers = {"A1"};
    test::controls(desk).Command6->click();
    // The return found the entry by the exact title.
    QCOMPARE(customerCell(shop, member, "租片"), QStringLiteral(" "));
    QCOMPARE(customerCell(shop, member, "還片"), QStringLiteral(" ~") + title + QStringLiteral("2000/8/2[2000/8/5]#9"));
    QCOMPARE(customerCell(shop, member, "片數"), QStringLiteral("8"));

    // The title in the returns log triggers the already-rented question; Yes declines the film.
    shop.messages.answers = {Answer::Yes};
    shop.input.answers = {"A1"};
    test::controls(desk).Command1->click();
    QCOMPARE(shop.messages.asked.size(), 1);
    QCOMPARE(shop.messages.asked[0].text, QStringLiteral("您已經租過此片!"));
    // The declined film is not added, so the rentals log stays " ".
    QCOMPARE(customerCell(shop, member, "租片"), QStringLiteral(" "));
}

// Generates main(), which runs every private slot declared in TestDeskScans, including those
// defined below this line.
QTEST_MAIN(TestDeskScans)
// A press works on what the boxes show, the clerk's typing included, though it is not yet in the file: typed keys are
// pending changes of the row, and the press reads the row with them.
void TestDeskScans::whatTheClerkTypedCounts_data()
{
    QTest::addColumn<Typed>("typed");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("points");

    // A rental typed in by hand on 2000/8/1 comes back 4 days later with 3 contract days, as the last entry: 1 point.
    QTest::newRow("a rental typed into the rentals log, then a return") << Typed::RentalsLogThenReturn << "還片"
                                                                        << " ~夏日2000/8/1[2000/8/5]#10"
                                                                        << "9";
    // The settings person typed 5 new-film days: a new film rented now gets 5 contract days.
    QTest::newRow("new-film days typed, then a rental") << Typed::NewFilmDaysThenRental << "租約天數"
                                                        << "5"
                                                        << "8";
    // The deduction takes the typed 3 from 10 points to 7 and clears the count to 0.
    QTest::newRow("a day count typed, then 減") << Typed::DayCountThenDeduction << "天數"
                                                << "0"
                                                << "7";
}

void TestDeskScans::whatTheClerkTypedCounts()
{
    QFETCH(Typed, typed);
    QFETCH(QString, column);
    QFETCH(QString, expected);
    QFETCH(QString, points);

    TestShop shop;
    // An old film with 3 contract days, used by the first row.
    addFilm(shop, "V001", "夏日", "1", "3", "2000/1/1");
    // A new film with no contract days, released 8/1, used by the second row.
    const qint64 galaxy = addFilm(shop, "V002", "星河", "2", "", "2000/8/1");
    // Both logs start as empty strings; serve() shows them as " ".
    const qint64 member = addMember(shop, "M001", "10", "", "");
    Form22 desk(shop.services());
    desk.show();
    const auto ui = test::controls(desk);
    // The clock is set to 8/5 before serving; the second row moves it to 8/2 before renting.
    shop.clock.day = QDate(2000, 8, 5);
    serve(desk, shop, "M001");

    auto typeInto = [](QWidget* box, const QString& text) {
        box->setFocus();
        // Moves to the end before selecting, so the next step works the same whatever the cursor
        // position.
        QTest::keyClick(box, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier); // replaces a line edit's text, not a log's
        if (qobject_cast<QPlainTextEdit*>(box))
            QTest::keyClick(box, Qt::Key_End, Qt::ControlModifier);
        // Chinese comes through the input method, as at the shop's keyboard.
        QInputMethodEvent commit;
        // A commit string inserts text the way a finished input method entry does, rather than
        // through key events.
        commit.setCommitString(text);
        QApplication::sendEvent(box, &commit);
    };
    switch (typed) {
    case Typed::RentalsLogThenReturn:
        // Appended after the lead space, so the log shown is " ~夏日2000/8/1".
        typeInto(ui.Text6, QStringLiteral("~夏日2000/8/1"));
        // The file still holds the empty string the member was added with, not "<null>".
        QCOMPARE(customerCell(shop, member, "租片"), QString()); // only on the screen so far
        shop.input.answers = {QStringLiteral("V001")};
        ui.Command6->click();
        // The return read the typed entry, removed it and wrote the emptied log.
        QCOMPARE(customerCell(shop, member, "租片"), QStringLiteral(" "));
        break;
    case Typed::NewFilmDaysThenRental:
        // Without this unlock, Text21 could not be typed into.
        desk.unlockSettings();
        typeInto(ui.Text21, QStringLiteral("5"));
        // Day 8/2 is one day after 星河's release, so it counts as a new film.
        shop.clock.day = QDate(2000, 8, 2);
        shop.input.answers = {QStringLiteral("V002")};
        ui.Command1->click();
        // This row checks a film column, so the check comes here instead of in the customer check
        // below.
        QCOMPARE(filmCell(shop, galaxy, "租約天數"), expected);
        break;
    case Typed::DayCountThenDeduction:
        // Without this unlock, Text24 could not be typed into.
        desk.unlockAfterSignIn();
        typeInto(ui.Text24, QStringLiteral("3"));
        ui.Command4->click();
        break;
    }
    QVERIFY2(shop.messages.informed.isEmpty(), qPrintable(shop.messages.informed.join(u'|')));
    // In the other two rows, the column named by the data row is a customer column.
    if (typed != Typed::NewFilmDaysThenRental)
        QCOMPARE(customerCell(shop, member, column.toUtf8().constData()), expected);
    QCOMPARE(customerCell(shop, member, "片數"), points);
    // The screen shows the same points that were written to the file.
    QCOMPARE(ui.Text7->text(), points);
}

#include "tst_deskscans.moc"
