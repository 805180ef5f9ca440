// Finding a customer at the desk by member number or telephone, and saving the customer, through the
// real desk window with the clerk's answers scripted.
#include "data/RecordCursor.h"
#include "data/Schema.h"
#include "desk/Form22.h"
#include "support/DesignNames.h"
#include "support/TestShop.h"
#include "widgets/BoundFields.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace osmira;
using osmira::test::TestShop;

namespace {

enum class Lookup { ByNumber, ByTelephone };

const QColor kBlack(0x00, 0x00, 0x00);
const QColor kSaveMark(0xE8, 0x03, 0x00);

QString customers()
{
    return QString::fromUtf8(schema::kCustomers);
}

// Row ids of the fixture, named for what makes each row interesting.
struct Rows {
    // Customers.
    qint64 m001 = 0;     // logs empty; two daily rows
    qint64 m002 = 0;     // rentals log without a space, returns log with one; one daily row
    qint64 m003 = 0;     // no daily row
    qint64 noNumber = 0; // number and telephone hold no value
    qint64 empty = 0;    // number and telephone are the empty text
    qint64 obrien = 0;   // an apostrophe in number and telephone
    // Daily sheet.
    qint64 dayM001Old = 0;
    qint64 dayM002 = 0;
    qint64 dayStranger = 0; // a number and telephone of nobody in the customer table
    qint64 dayM001New = 0;
    qint64 dayEmpty = 0;
};

Rows fill(TestShop& shop)
{
    Rows r;
    r.m001 =
        shop.addCustomer({{"客戶", "M001"}, {"電話", "0911000111"}, {"姓名", "陳小明"}, {"租片", ""}, {"還片", ""}});
    r.m002 = shop.addCustomer({{"客戶", "M002"},
                               {"電話", "0922000222"},
                               {"姓名", "林美"},
                               {"租片", "~夏日2000/8/1"},
                               {"還片", " ~冬日2000/7/1[2000/7/4]#10"}});
    r.m003 = shop.addCustomer({{"客戶", "M003"}, {"電話", "0933000333"}});
    r.noNumber = shop.addCustomer({{"姓名", "無號"}});
    r.empty = shop.addCustomer({{"客戶", ""}, {"電話", ""}, {"姓名", "空號"}});
    r.obrien = shop.addCustomer({{"客戶", "O'Brien"}, {"電話", "02'555"}});

    r.dayM001Old = shop.addDaily({{"客戶", "M001"}, {"電話", "0911000111"}, {"日期", "2000/8/1"}});
    r.dayM002 = shop.addDaily({{"客戶", "M002"}, {"電話", "0922000222"}, {"日期", "2000/8/1"}});
    r.dayStranger = shop.addDaily({{"客戶", "M999"}, {"電話", "0999000999"}, {"日期", "2000/8/1"}});
    r.dayM001New = shop.addDaily({{"客戶", "M001"}, {"電話", "0911000111"}, {"日期", "2000/8/2"}});
    r.dayEmpty = shop.addDaily({{"客戶", ""}, {"電話", ""}, {"日期", "2000/8/2"}});
    return r;
}

QPushButton* button(const Form22& desk, Lookup lookup)
{
    return lookup == Lookup::ByNumber ? test::controls(desk).Command2 : test::controls(desk).Command3;
}

qint64 rowOf(const RecordCursor* cursor)
{
    return cursor->rowId().value_or(-1);
}

// Puts a cursor on a row, as an earlier action of the clerk would have.
void standOn(RecordCursor* cursor, qint64 row)
{
    cursor->setBookmark({row});
}

} // namespace

Q_DECLARE_METATYPE(Lookup)

class TestDeskLookup : public QObject {
    Q_OBJECT

private slots:
    void asksWithThePromptAndTitle_data();
    void asksWithThePromptAndTitle();
    void cursorsAreJudgedApart_data();
    void cursorsAreJudgedApart();
    void leadSpaceOfTheLogs_data();
    void leadSpaceOfTheLogs();
    void leadSpaceIsWrittenAtTheNextLookup();
    void missLeavesThePreviousCustomerUntouched();
    void printColumnCollectsWhomTheLookupsFound();
    void text19TurnsBlackOnlyAtANumberLookup_data();
    void text19TurnsBlackOnlyAtANumberLookup();
    void focusAndEnterAfterALookup_data();
    void focusAndEnterAfterALookup();
    void save_data();
    void save();
    void saveMarkStaysUntilCommand5LosesTheFocus();
    void typedChangeAndSaveReachTheFile();
    void emptyTablesNeverEndTheProgram();
};

void TestDeskLookup::asksWithThePromptAndTitle_data()
{
    QTest::addColumn<Lookup>("lookup");
    QTest::addColumn<QString>("prompt");
    QTest::newRow("by number") << Lookup::ByNumber << QStringLiteral("請輸入客戶號碼");
    QTest::newRow("by telephone") << Lookup::ByTelephone << QStringLiteral("請輸入電號號碼");
}

void TestDeskLookup::asksWithThePromptAndTitle()
{
    QFETCH(Lookup, lookup);
    QFETCH(QString, prompt);
    TestShop shop;
    fill(shop);
    Form22 desk(shop.services());
    desk.show();

    button(desk, lookup)->click();

    QCOMPARE(shop.input.asked.size(), 1);
    QCOMPARE(shop.input.asked[0].prompt, prompt);
    QCOMPARE(shop.input.asked[0].title, QStringLiteral("查詢"));
    QVERIFY(shop.input.asked[0].defaultText.isEmpty());
    QVERIFY(!shop.input.asked[0].screenTwips.has_value());
}

// Each lookup finds on the customer table and then on the daily sheet; a cursor whose find meets
// nothing goes back where it stood, whatever the other one found. Both start off their first row, so
// going back is not confused with going to the first row.
void TestDeskLookup::cursorsAreJudgedApart_data()
{
    QTest::addColumn<Lookup>("lookup");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("customer"); // the fixture row the customer cursor ends on
    QTest::addColumn<QString>("daily");    // the fixture row the daily-sheet cursor ends on
    QTest::addColumn<QStringList>("printed");

    // Rows are named as in Rows; "start" is where the cursor stood before the lookup.
    struct Case {
        const char* name;
        Lookup lookup;
        const char* answer;
        const char* customer;
        const char* daily;
        QStringList printed;
    };
    const auto N = Lookup::ByNumber;
    const auto T = Lookup::ByTelephone;
    const Case cases[] = {
        {"number: customer and newest daily row", N, "M001", "m001", "dayM001New", {"M001"}},
        {"number: spaces around the answer", N, "   M001  ", "m001", "dayM001New", {"M001"}},
        {"number: small letters, printed as stored", N, "m001", "m001", "dayM001New", {"M001"}},
        {"number: customer without daily row", N, "M003", "m003", "start", {"M003"}},
        {"number: daily row without customer", N, "M999", "start", "dayStranger", {}},
        {"number: nobody", N, "X404", "start", "start", {}},
        {"number: cancel searches the empty text", N, "", "empty", "dayEmpty", {""}},
        {"number: only spaces searches the empty text", N, "   ", "empty", "dayEmpty", {""}},
        {"number: apostrophe", N, "O'Brien", "obrien", "start", {"O'Brien"}},
        {"number: apostrophe alone", N, "'", "start", "start", {}},
        {"number: wildcard is a plain character here", N, "M00*", "start", "start", {}},
        {"number: space inside is kept", N, "M0 01", "start", "start", {}},

        {"telephone: customer and first daily row", T, "0911000111", "m001", "dayM001Old", {"0911000111"}},
        {"telephone: spaces around the answer", T, " 0911000111   ", "m001", "dayM001Old", {"0911000111"}},
        {"telephone: customer without daily row", T, "0933000333", "m003", "start", {"0933000333"}},
        {"telephone: daily row without customer", T, "0999000999", "start", "dayStranger", {}},
        {"telephone: nobody", T, "0000", "start", "start", {}},
        {"telephone: cancel searches the empty text", T, "", "empty", "dayEmpty", {""}},
        {"telephone: apostrophe", T, "02'555", "obrien", "start", {"02'555"}},
    };
    for (const Case& c : cases)
        QTest::newRow(c.name) << c.lookup << QString::fromUtf8(c.answer) << QString::fromUtf8(c.customer)
                              << QString::fromUtf8(c.daily) << c.printed;
}

void TestDeskLookup::cursorsAreJudgedApart()
{
    QFETCH(Lookup, lookup);
    QFETCH(QString, answer);
    QFETCH(QString, customer);
    QFETCH(QString, daily);
    QFETCH(QStringList, printed);

    TestShop shop;
    const Rows r = fill(shop);
    const QHash<QString, qint64> customerRows = {
        {"start", r.m002}, {"m001", r.m001}, {"m003", r.m003}, {"empty", r.empty}, {"obrien", r.obrien}};
    const QHash<QString, qint64> dailyRows = {{"start", r.dayM002},
                                              {"dayM001Old", r.dayM001Old},
                                              {"dayM001New", r.dayM001New},
                                              {"dayStranger", r.dayStranger},
                                              {"dayEmpty", r.dayEmpty}};
    Form22 desk(shop.services());
    desk.show();
    standOn(test::controls(desk).Data2, customerRows["start"]);
    standOn(test::controls(desk).Data3, dailyRows["start"]);
    shop.input.answers << answer;

    button(desk, lookup)->click();

    QCOMPARE(rowOf(test::controls(desk).Data2), customerRows.value(customer));
    QCOMPARE(rowOf(test::controls(desk).Data3), dailyRows.value(daily));
    // The bound fields show the rows the cursors stand on.
    QCOMPARE(test::controls(desk).Text3->text(),
             shop.value(customers(), customerRows.value(customer), "客戶").value_or(""));
    QCOMPARE(test::controls(desk).Text17->text(),
             shop.value(QString::fromUtf8(schema::kDaily), dailyRows.value(daily), "日期").value_or(""));
    QCOMPARE(desk.printedLines(), printed);
    QVERIFY(shop.messages.informed.isEmpty());
}

void TestDeskLookup::leadSpaceOfTheLogs_data()
{
    QTest::addColumn<Lookup>("lookup");
    QTest::addColumn<QString>("rentals");
    QTest::addColumn<QString>("returns");
    QTest::addColumn<QString>("shownRentals");
    QTest::addColumn<QString>("shownReturns");

    struct Case {
        const char* name;
        Lookup lookup;
        const char* rentals;
        const char* returns;
        const char* shownRentals;
        const char* shownReturns;
    };
    const auto N = Lookup::ByNumber;
    const auto T = Lookup::ByTelephone;
    const Case cases[] = {
        {"empty logs become a space", N, "", "", " ", " "},
        {"no space: one in front", N, "~夏日2000/8/1", "~冬日2000/7/1[2000/7/4]#10", " ~夏日2000/8/1",
         " ~冬日2000/7/1[2000/7/4]#10"},
        {"lead space kept as is", N, " ~夏日2000/8/1", " ", " ~夏日2000/8/1", " "},
        {"space inside is enough", N, "~Star Wars2000/8/1", "~a2000/7/1 ", "~Star Wars2000/8/1", "~a2000/7/1 "},
        {"ideographic space is not a space", N, "~夏　日2000/8/1", "", " ~夏　日2000/8/1", " "},
        {"one log with a space, one without", N, "~a2000/8/1", " x", " ~a2000/8/1", " x"},
        {"telephone leaves empty logs", T, "", "", "", ""},
        {"telephone leaves logs without space", T, "~夏日2000/8/1", "~b2000/7/1", "~夏日2000/8/1", "~b2000/7/1"},
    };
    for (const Case& c : cases)
        QTest::newRow(c.name) << c.lookup << QString::fromUtf8(c.rentals) << QString::fromUtf8(c.returns)
                              << QString::fromUtf8(c.shownRentals) << QString::fromUtf8(c.shownReturns);
}

void TestDeskLookup::leadSpaceOfTheLogs()
{
    QFETCH(Lookup, lookup);
    QFETCH(QString, rentals);
    QFETCH(QString, returns);
    QFETCH(QString, shownRentals);
    QFETCH(QString, shownReturns);

    TestShop shop;
    shop.addCustomer({{"客戶", "F1"}, {"電話", "0911"}});
    const qint64 row =
        shop.insert(customers(), {{"客戶", "A7"}, {"電話", "0977"}, {"租片", rentals}, {"還片", returns}});
    Form22 desk(shop.services());
    desk.show();
    shop.input.answers << (lookup == Lookup::ByNumber ? "A7" : "0977");

    button(desk, lookup)->click();

    QCOMPARE(rowOf(test::controls(desk).Data2), row);
    QCOMPARE(test::controls(desk).Text6->toPlainText(), shownRentals);
    QCOMPARE(test::controls(desk).Text8->toPlainText(), shownReturns);
    // A log that already has its space is no pending change of the customer.
    QCOMPARE(test::controls(desk).Data2->hasMarks(), shownRentals != rentals || shownReturns != returns);
    // Untouched logs are no pending change: the file keeps them as they were after a save.
    test::controls(desk).Data2->refresh();
    QCOMPARE(shop.value(customers(), row, "租片").value_or(""), shownRentals);
    QCOMPARE(shop.value(customers(), row, "還片").value_or(""), shownReturns);
}

void TestDeskLookup::leadSpaceIsWrittenAtTheNextLookup()
{
    TestShop shop;
    const Rows r = fill(shop);
    Form22 desk(shop.services());
    desk.show();
    shop.input.answers << "M002"
                       << "M001";

    test::controls(desk).Command2->click();
    QCOMPARE(test::controls(desk).Text6->toPlainText(), QStringLiteral(" ~夏日2000/8/1"));
    QCOMPARE(shop.value(customers(), r.m002, "租片"), QStringLiteral("~夏日2000/8/1")); // pending only

    test::controls(desk).Command2->click();
    QCOMPARE(shop.value(customers(), r.m002, "租片"), QStringLiteral(" ~夏日2000/8/1"));
    QCOMPARE(shop.value(customers(), r.m002, "還片"), QStringLiteral(" ~冬日2000/7/1[2000/7/4]#10"));
    // The second customer's own space waits for the cursor to leave that row.
    QCOMPARE(shop.value(customers(), r.m001, "租片"), QStringLiteral(""));
    QCOMPARE(test::controls(desk).Text6->toPlainText(), QStringLiteral(" "));
}

// A lookup that finds nobody puts the customer cursor back; the customer it stood on gets no space in
// front of the logs and nothing printed.
void TestDeskLookup::missLeavesThePreviousCustomerUntouched()
{
    TestShop shop;
    const Rows r = fill(shop);
    Form22 desk(shop.services());
    desk.show();
    standOn(test::controls(desk).Data2, r.m002);
    shop.input.answers << "X404";

    test::controls(desk).Command2->click();

    QCOMPARE(rowOf(test::controls(desk).Data2), r.m002);
    QCOMPARE(test::controls(desk).Text6->toPlainText(), QStringLiteral("~夏日2000/8/1"));
    test::controls(desk).Data2->refresh();
    QCOMPARE(shop.value(customers(), r.m002, "租片"), QStringLiteral("~夏日2000/8/1"));
    QVERIFY(desk.printedLines().isEmpty());
}

void TestDeskLookup::printColumnCollectsWhomTheLookupsFound()
{
    TestShop shop;
    fill(shop);
    Form22 desk(shop.services());
    desk.show();
    shop.input.answers << "M001"
                       << "X404"       // nobody: nothing printed
                       << "0922000222" // by telephone: the telephone is printed
                       << "0999000999" // only a daily row: nothing printed
                       << " M001 ";    // the same customer again: a line again

    test::controls(desk).Command2->click();
    test::controls(desk).Command2->click();
    test::controls(desk).Command3->click();
    test::controls(desk).Command3->click();
    test::controls(desk).Command2->click();

    QCOMPARE(desk.printedLines(), (QStringList{"M001", "0922000222", "M001"}));
}

void TestDeskLookup::text19TurnsBlackOnlyAtANumberLookup_data()
{
    QTest::addColumn<Lookup>("lookup");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QColor>("colour");

    QTest::newRow("number found") << Lookup::ByNumber << "M001" << kBlack;
    QTest::newRow("number found, no daily row") << Lookup::ByNumber << "M003" << kBlack;
    QTest::newRow("number found nothing") << Lookup::ByNumber << "X404" << kBlack;
    QTest::newRow("telephone found") << Lookup::ByTelephone << "0911000111" << kSaveMark;
    QTest::newRow("telephone found nothing") << Lookup::ByTelephone << "0000" << kSaveMark;
}

void TestDeskLookup::text19TurnsBlackOnlyAtANumberLookup()
{
    QFETCH(Lookup, lookup);
    QFETCH(QString, answer);
    QFETCH(QColor, colour);
    TestShop shop;
    fill(shop);
    Form22 desk(shop.services());
    desk.show();
    setTextColour(test::controls(desk).Text19, kSaveMark); // as the save of an account entry with points leaves it
    shop.input.answers << answer;

    button(desk, lookup)->click();

    QCOMPARE(textColour(test::controls(desk).Text19), colour);
}

// After a lookup by number that found the customer, the focus is on the rental button, so the clerk's
// next Enter starts a rental scan. Other lookups leave the focus where the clerk had it.
void TestDeskLookup::focusAndEnterAfterALookup_data()
{
    QTest::addColumn<Lookup>("lookup");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("onCommand1");

    QTest::newRow("number found") << Lookup::ByNumber << "M002" << true;
    QTest::newRow("number found nothing") << Lookup::ByNumber << "X404" << false;
    QTest::newRow("number: daily row only") << Lookup::ByNumber << "M999" << false;
    QTest::newRow("telephone found") << Lookup::ByTelephone << "0922000222" << false;
}

void TestDeskLookup::focusAndEnterAfterALookup()
{
    QFETCH(Lookup, lookup);
    QFETCH(QString, answer);
    QFETCH(bool, onCommand1);
    TestShop shop;
    fill(shop);
    Form22 desk(shop.services());
    desk.show();
    QApplication::setActiveWindow(&desk);
    QVERIFY(QTest::qWaitForWindowActive(&desk));
    test::controls(desk).Text5->setFocus(); // the clerk was typing a name
    QCOMPARE(QApplication::focusWidget(), test::controls(desk).Text5);
    shop.input.answers << answer;

    button(desk, lookup)->click();

    QCOMPARE(QApplication::focusWidget() == test::controls(desk).Command1, onCommand1);
    QSignalSpy rental(test::controls(desk).Command1, &QPushButton::clicked);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // From a text box Enter also reaches the default button; the point is where the focus stands.
    QCOMPARE(rental.size(), 1);
}

// Save: what Text3 shows is written, then found again with the pattern comparison; with no match the
// cursor stays on the first customer. Text3 turns red either way.
void TestDeskLookup::save_data()
{
    QTest::addColumn<QString>("from");  // the customer the cursor stands on
    QTest::addColumn<QString>("typed"); // what the clerk types over Text3; null = nothing typed
    QTest::addColumn<QString>("landsOn");

    struct Case {
        const char* name;
        const char* from;
        const char* typed; // nullptr: nothing typed
        const char* landsOn;
    };
    const Case cases[] = {
        {"unchanged number finds itself", "m003", nullptr, "m003"},
        {"changed number is written and found", "m003", "M033", "m003"},
        {"bracket list stands on the first fitting number", "obrien", "M00[23]", "m002"},
        {"star stands on the first fitting number", "obrien", "*3", "m003"},
        {"question mark and digit sign", "m001", "M#0?", "m002"},
        {"number that fits nothing: first customer", "m003", "Q[X]1", "m001"},
        {"apostrophe", "obrien", nullptr, "obrien"},
        {"empty number finds the empty text, not no value", "empty", nullptr, "empty"},
        // A number without value shows as the empty text, which finds the customer whose number is that text.
        {"number without value", "noNumber", nullptr, "empty"},
    };
    for (const Case& c : cases)
        QTest::newRow(c.name) << QString::fromUtf8(c.from) << (c.typed ? QString::fromUtf8(c.typed) : QString())
                              << QString::fromUtf8(c.landsOn);
}

void TestDeskLookup::save()
{
    QFETCH(QString, from);
    QFETCH(QString, typed);
    QFETCH(QString, landsOn);
    TestShop shop;
    const Rows r = fill(shop);
    const QHash<QString, qint64> rows = {{"m001", r.m001},         {"m002", r.m002},   {"m003", r.m003},
                                         {"noNumber", r.noNumber}, {"empty", r.empty}, {"obrien", r.obrien}};
    const QString before = shop.value(customers(), rows[from], "客戶").value_or(QString());
    Form22 desk(shop.services());
    desk.show();
    standOn(test::controls(desk).Data2, rows[from]);
    if (!typed.isNull())
        test::controls(desk).Text3->setText(typed);

    test::controls(desk).Command5->click();

    QCOMPARE(rowOf(test::controls(desk).Data2), rows[landsOn]);
    QCOMPARE(shop.value(customers(), rows[from], "客戶").value_or(QString()), typed.isNull() ? before : typed);
    QCOMPARE(textColour(test::controls(desk).Text3), kSaveMark);
    QVERIFY(shop.messages.informed.isEmpty());
}

void TestDeskLookup::saveMarkStaysUntilCommand5LosesTheFocus()
{
    TestShop shop;
    fill(shop);
    Form22 desk(shop.services());
    desk.show();
    QApplication::setActiveWindow(&desk);
    QVERIFY(QTest::qWaitForWindowActive(&desk));
    QCOMPARE(textColour(test::controls(desk).Text3), kBlack);

    QTest::mouseClick(test::controls(desk).Command5, Qt::LeftButton); // a click gives the button the focus
    QCOMPARE(QApplication::focusWidget(), test::controls(desk).Command5);
    QCOMPARE(textColour(test::controls(desk).Text3), kSaveMark);

    // Another window coming to the front is no LostFocus: back at the desk, the mark is still there.
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QCOMPARE(textColour(test::controls(desk).Text3), kSaveMark);
    other.close();
    QApplication::setActiveWindow(&desk);
    QVERIFY(QTest::qWaitForWindowActive(&desk));
    QCOMPARE(QApplication::focusWidget(), test::controls(desk).Command5);
    QCOMPARE(textColour(test::controls(desk).Text3), kSaveMark);

    // A lookup by telephone does not move the focus: the mark stays.
    shop.input.answers << "0911000111";
    test::controls(desk).Command3->click();
    QCOMPARE(textColour(test::controls(desk).Text3), kSaveMark);

    QTest::keyClick(test::controls(desk).Command5, Qt::Key_Tab);
    QVERIFY(QApplication::focusWidget() != test::controls(desk).Command5);
    QCOMPARE(textColour(test::controls(desk).Text3), kBlack);

    // Saving again with the keyboard, then the mouse on another box.
    test::controls(desk).Command5->setFocus();
    QTest::keyClick(test::controls(desk).Command5, Qt::Key_Space);
    QCOMPARE(textColour(test::controls(desk).Text3), kSaveMark);
    QTest::mouseClick(test::controls(desk).Text5, Qt::LeftButton);
    QCOMPARE(textColour(test::controls(desk).Text3), kBlack);
}

// What the clerk types reaches the file at the save, and a lookup finds the customer by the new texts.
void TestDeskLookup::typedChangeAndSaveReachTheFile()
{
    TestShop shop;
    const Rows r = fill(shop);
    Form22 desk(shop.services());
    desk.show();
    shop.input.answers << "M002";
    test::controls(desk).Command2->click();

    test::controls(desk).Text5->selectAll();
    QTest::keyClicks(test::controls(desk).Text5, QStringLiteral("Lin Mei"));
    test::controls(desk).Text4->selectAll();
    QTest::keyClicks(test::controls(desk).Text4, QStringLiteral("0922999999"));
    QCOMPARE(shop.value(customers(), r.m002, "姓名"), QStringLiteral("林美")); // still pending
    test::controls(desk).Command5->click();

    QCOMPARE(rowOf(test::controls(desk).Data2), r.m002);
    QCOMPARE(shop.value(customers(), r.m002, "姓名"), QStringLiteral("Lin Mei"));
    QCOMPARE(shop.value(customers(), r.m002, "電話"), QStringLiteral("0922999999"));
    // The lookup's lead space went in with the save.
    QCOMPARE(shop.value(customers(), r.m002, "租片"), QStringLiteral(" ~夏日2000/8/1"));

    shop.input.answers << "0922999999";
    standOn(test::controls(desk).Data2, r.m001);
    test::controls(desk).Command3->click();
    QCOMPARE(rowOf(test::controls(desk).Data2), r.m002);
    QCOMPARE(test::controls(desk).Text5->text(), QStringLiteral("Lin Mei"));
}

// A new shop has no customers and no daily rows: the lookups and the save stand on nothing and say nothing.
void TestDeskLookup::emptyTablesNeverEndTheProgram()
{
    TestShop shop;
    Form22 desk(shop.services());
    desk.show();
    shop.input.answers << "M001"
                       << "0911"
                       << "";

    test::controls(desk).Command2->click();
    test::controls(desk).Command3->click();
    test::controls(desk).Command2->click();
    test::controls(desk).Text3->setText(QStringLiteral("M001"));
    test::controls(desk).Command5->click();

    QVERIFY(!test::controls(desk).Data2->rowId().has_value());
    QVERIFY(!test::controls(desk).Data3->rowId().has_value());
    QVERIFY(desk.printedLines().isEmpty());
    QCOMPARE(textColour(test::controls(desk).Text3), kSaveMark);
    QCOMPARE(shop.count(customers()), 0);
    QVERIFY(shop.messages.informed.isEmpty());
}

QTEST_MAIN(TestDeskLookup)
#include "tst_desklookup.moc"
