// The rental desk as the clerk sees it when it opens: every control at its place in twips, its font,
// colours and state, the Tab order, and the print column at the left edge.
#include "data/RecordCursor.h"
#include "data/Schema.h"
#include "desk/DeskDesign.h"
#include "desk/Form22.h"
#include "support/DesignNames.h"
#include "support/TestShop.h"
#include "widgets/BoundFields.h"
#include "widgets/NavigationBar.h"
#include "widgets/Twips.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>

using namespace osmira;
using osmira::test::TestShop;

namespace {

// Every control whose design gives no font family of its own is expected to inherit this family
// from the window, and window() checks the desk itself against it.
const QString kWindowFont = QStringLiteral("細明體");

// The options table behind the four list combos: the settings row first, then two clerks with list values.
void fillOptions(TestShop& shop)
{
    // The list combos read these rows, and listCombos_data holds what they must show: 收到 lists 500
    // and 1000, 支出 lists only the second row's 200, 選項 lists all three, and 員工姓名 lists only the
    // two clerks. So the settings person set here is not expected among the clerk names.
    shop.setSettingsPerson(QStringLiteral("店長"), QStringLiteral("boss"));
    shop.addOption({{"員工姓名", "小美"}, {"選項", "入會"}, {"收到", "500"}});
    shop.addOption({{"員工姓名", "阿明"}, {"選項", "退費"}, {"收到", "1000"}, {"支出", "200"}});
    // A row with only 選項 gives DBCombo1 its third item. Since 收到, 支出 and 員工姓名 expect just the
    // other rows' values, a column this row leaves empty adds no item to its combo.
    shop.addOption({{"選項", "補卡"}});
}

// Only direct children of the desk are searched, by object name, so an inner widget of a control
// (such as a combo's edit line) is never returned under that name. A missing name gives null,
// which every caller checks with QVERIFY before use.
QWidget* control(const Form22& desk, const char* name)
{
    return desk.findChild<QWidget*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
}

// Only line and plain-text boxes can be locked, and locked means read-only. Any other kind, such
// as the labels in textBoxStates_data, counts as not locked, so its expected value there is false.
bool isLocked(const QWidget* box)
{
    if (auto* line = qobject_cast<const QLineEdit*>(box))
        return line->isReadOnly();
    if (auto* multi = qobject_cast<const QPlainTextEdit*>(box))
        return multi->isReadOnly();
    return false;
}

// The control that holds the focus, as the design names it (a combo's edit line counts as the combo).
QWidget* focusedControl(const Form22& desk)
{
    // The focus can sit on an inner widget, such as a combo's edit line. Walking up until the
    // parent is the desk maps it to the design-named control. If nothing has focus, or the focus
    // lies outside the desk, the walk runs out of parents and the result is null.
    QWidget* w = QApplication::focusWidget();
    while (w && w->parentWidget() != &desk)
        w = w->parentWidget();
    return w;
}

// Command2 gets the focus first, and each name is recorded before its Tab is pressed. So the first
// name is always Command2, and `steps` names cost `steps` Tab presses. The last press moves the
// focus without being recorded.
QStringList tabWalk(Form22& desk, int steps)
{
    test::controls(desk).Command2->setFocus(Qt::TabFocusReason);
    QStringList names;
    for (int i = 0; i < steps; ++i) {
        QWidget* now = focusedControl(desk);
        names << (now ? now->objectName() : QStringLiteral("(none)"));
        // Tab goes to the real focus widget, which may be a combo's edit line, so the key arrives
        // where a clerk's key press would.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    return names;
}

} // namespace

// Each slot builds its own TestShop and Form22, and data rows never share a window. The only state
// shared across slots is the DPI override set in initTestCase and cleared in cleanupTestCase.
class TestDeskLayout : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void window();
    void builtAsDesigned_data();
    void builtAsDesigned();
    void designTable();
    void handlersUseTheControlsOfTheirDesignNames();
    void textBoxStates_data();
    void textBoxStates();
    void settingsStartAtTheirDesignValues();
    void onlyTheLogsAndRemarksAreMultiLine();
    void cursorsShowNoNavigationBar();
    void listCombos_data();
    void listCombos();
    void buttonFaces_data();
    void buttonFaces();
    void labelColoursAndUnderlines_data();
    void labelColoursAndUnderlines();
    void pictureAndCreditLine();
    void tabOrder_data();
    void tabOrder();
    void command1IsTheDefaultButton();
    void enterPressesTheDefaultButton_data();
    void enterPressesTheDefaultButton();
    void ctrlEnterBreaksALineInALog();
    void printColumnSurvivesCovering();
    void longLogIsShownWhole();
};

void TestDeskLayout::initTestCase()
{
    // Fixing 96 dpi makes the twip conversion exact, since 1440 twips an inch over 96 pixels is
    // 15. For example, the design's inner 9465 × 6780 twips becomes 631 × 452 pixels, so geometry
    // comparisons need no tolerance.
    twips::setDpiOverride(96); // 15 twips a pixel
}

void TestDeskLayout::cleanupTestCase()
{
    // The override is set back to 0 only after every slot has run, so each slot sees the same 15
    // twips a pixel.
    twips::setDpiOverride(0);
}

void TestDeskLayout::window()
{
    TestShop shop;
    Form22 desk(shop.services());
    QCOMPARE(desk.windowTitle(), QStringLiteral("VCD條碼-->片名"));
    QCOMPARE(desk.font().family(), kWindowFont);
    // The size is compared exactly, so a window font given in whole points (9 or 10) would fail
    // here.
    QCOMPARE(desk.font().pointSizeF(), 9.75);
    QCOMPARE(desk.palette().color(QPalette::WindowText), QColor(Qt::black));
}

// The built window against its design table: every control of the table, of its kind, at its place in twips,
// in its font, with its caption, bound to its column, locked and shown as designed.
void TestDeskLayout::builtAsDesigned_data()
{
    // Each row carries only an index into the design table and is named after its control. A
    // control added to the table therefore gets its own row with no change here.
    QTest::addColumn<int>("index");
    const auto& controls = form22Design().controls;
    for (int i = 0; i < int(controls.size()); ++i)
        QTest::newRow(qPrintable(controls[i].name)) << i;
}

void TestDeskLayout::builtAsDesigned()
{
    QFETCH(int, index);
    const ControlDesign& d = form22Design().controls[index];
    TestShop shop;
    fillOptions(shop);
    // One customer, one film and one daily-sheet row go in before the desk opens, so the bound
    // cursors have a row when a box writes through to them.
    shop.addCustomer({{"客戶", "M001"}});
    shop.addFilm({{"條碼", "V001"}});
    shop.addDaily({{"客戶", "M001"}});
    Form22 desk(shop.services());
    desk.showMaximized(); // a larger window keeps the layout at its top-left, unscaled

    QWidget* w = control(desk, d.name.toLatin1().constData());
    QVERIFY2(w, qPrintable(d.name));
    // twips::rect converts the design's place to pixels at the fixed 15 twips a pixel, and the
    // control's geometry must match it exactly.
    QCOMPARE(w->geometry(), twips::rect(d.place.x(), d.place.y(), d.place.width(), d.place.height()));
    // An empty family in the design means the control takes the window's font, both family and
    // size. Otherwise it must carry the design's own family and point size.
    const QFont expected = d.font.family.isEmpty() ? desk.font() : QFont(d.font.family);
    QCOMPARE(w->font().family(), expected.family());
    QCOMPARE(w->font().pointSizeF(), d.font.family.isEmpty() ? desk.font().pointSizeF() : d.font.points);
    QCOMPARE(w->font().italic(), d.font.italic);
    QCOMPARE(w->font().underline(), d.font.underline);
    // isHidden reads the control's own hide flag, so a control the design hides is reported hidden
    // even though its window is shown.
    QCOMPARE(w->isHidden(), d.hidden);

    using Kind = ControlDesign::Kind;
    switch (d.kind) {
    case Kind::TextBox: {
        auto* box = qobject_cast<QLineEdit*>(w);
        QVERIFY(box);
        QCOMPARE(box->isReadOnly(), d.locked);
        // A text box with no cursor name is unbound and shows its design caption. A bound box is
        // checked instead by writing into it.
        if (d.cursor.isEmpty()) {
            QCOMPARE(box->text(), d.caption);
        } else {
            // Bound: what is put into the box is a pending change of its column.
            auto* cursor = desk.findChild<RecordCursor*>(d.cursor);
            QVERIFY(cursor);
            const QString value = QStringLiteral("9");
            // Text set on the box must show up at once as the cursor's text for that column, which
            // is how an edit becomes a pending change of the row.
            box->setText(value);
            QCOMPARE(cursor->text(d.column), value);
        }
        break;
    }
    case Kind::MultiLineBox: {
        auto* box = qobject_cast<QPlainTextEdit*>(w);
        QVERIFY(box);
        QCOMPARE(box->isReadOnly(), d.locked);
        auto* cursor = desk.findChild<RecordCursor*>(d.cursor);
        QVERIFY(cursor);
        // Multi-line boxes have no unbound branch: each must name a cursor, or the QVERIFY above
        // fails. A log-shaped value is written and read back through the cursor.
        box->setPlainText(QStringLiteral(" ~夏日2000/8/2"));
        QCOMPARE(cursor->text(d.column), QStringLiteral(" ~夏日2000/8/2"));
        break;
    }
    case Kind::ListCombo: {
        auto* combo = qobject_cast<ListCombo*>(w);
        QVERIFY(combo);
        QCOMPARE(combo->isLocked(), d.locked);
        QStringList listed;
        for (int i = 0; i < combo->count(); ++i)
            listed << combo->itemText(i);
        // Every list combo's items must equal the options cursor's list column named in the
        // design, in the same order.
        QCOMPARE(listed, test::controls(desk).Data4->listColumn(d.listColumn));
        auto* cursor = desk.findChild<RecordCursor*>(d.cursor);
        QVERIFY(cursor);
        // setText is called from code, so it must reach the cursor even when the combo is locked.
        // listCombos shows that locking only stops the clerk's typing and picking.
        combo->setText(QStringLiteral("9"));
        QCOMPARE(cursor->text(d.column), QStringLiteral("9"));
        break;
    }
    case Kind::Button:
    case Kind::PlainButton: {
        auto* button = qobject_cast<QPushButton*>(w);
        QVERIFY(button);
        QCOMPARE(button->text(), d.caption);
        // An invalid design face means the button keeps the application palette's button colour
        // rather than a colour of its own.
        const QColor face = d.face.isValid() ? d.face : QApplication::palette().color(QPalette::Button);
        QCOMPARE(button->palette().color(QPalette::Button), face);
        break;
    }
    case Kind::OptionButton: {
        auto* option = qobject_cast<QRadioButton*>(w);
        QVERIFY(option);
        QCOMPARE(option->text(), d.caption);
        // Every option button starts unchecked when the desk opens.
        QVERIFY(!option->isChecked());
        break;
    }
    case Kind::Label: {
        auto* label = qobject_cast<QLabel*>(w);
        QVERIFY(label);
        QCOMPARE(label->text(), d.caption);
        // A label's text colour defaults to black when the design gives none. It fills its
        // background only when the design gives it a background colour.
        const QColor text = d.text.isValid() ? d.text : QColor(Qt::black);
        QCOMPARE(label->palette().color(QPalette::WindowText), text);
        QCOMPARE(label->autoFillBackground(), d.background.isValid());
        break;
    }
    case Kind::Picture:
        // For a picture, only its kind is checked here. pictureAndCreditLine checks its pixmap.
        QVERIFY(qobject_cast<QLabel*>(w));
        break;
    }
}

// The design table itself: every design name once, and the Tab order over the table's controls.
void TestDeskLayout::designTable()
{
    const WindowDesign& design = form22Design();
    QCOMPARE(design.name, QStringLiteral("Form22"));
    QCOMPARE(design.inner, QSize(9465, 6780));
    QStringList names;
    for (const ControlDesign& c : design.controls)
        names << c.name;
    // Putting the names into a set drops any duplicate, so equal sizes prove each design name
    // occurs once.
    QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), names.size());
    // Every name in the design's Tab order must be a control of the table. A misspelt entry fails
    // here with its name.
    for (const QString& name : design.tabOrder)
        QVERIFY2(names.contains(name), qPrintable(name));

    // Every control the window holds is in the table: nothing is made beside it.
    TestShop shop;
    Form22 desk(shop.services());
    QStringList built;
    // Both lists are sorted and compared, so the window may hold no direct child outside the table
    // and lack none inside it. An unnamed child would show up as an extra empty name.
    for (QWidget* w : desk.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        built << w->objectName();
    built.sort();
    names.sort();
    QCOMPARE(built, names);
}

// The desk keeps the controls its handlers use under names for what they hold; each must be the control that
// carries the design name the handler's part of the window is specified by.
void TestDeskLayout::handlersUseTheControlsOfTheirDesignNames()
{
    TestShop shop;
    Form22 desk(shop.services());
    const auto c = test::controls(desk);
    const DeskControls& ui = desk.controls();
    // Each pair holds the desk's own kept pointer and the control found under its design name.
    // They must be the same object, not merely equal in content.
    const std::pair<const QObject*, const QObject*> pairs[] = {
        {ui.films, c.Data1},
        {ui.customers, c.Data2},
        {ui.dailySheet, c.Data3},
        {ui.options, c.Data4},
        {ui.memberNumberEdit, c.Text3},
        {ui.telephoneEdit, c.Text4},
        {ui.lastRentalDateEdit, c.Text12},
        {ui.rentalsLogEdit, c.Text6},
        {ui.returnsLogEdit, c.Text8},
        {ui.pointsEdit, c.Text7},
        {ui.overdueDeductionEdit, c.Text9},
        {ui.dayCountEdit, c.Text24},
        {ui.remarksEdit, c.Text18},
        {ui.titleEdit, c.Text2},
        {ui.filmPointsEdit, c.Text11},
        {ui.contractDaysEdit, c.Text13},
        {ui.releaseDateEdit, c.Text16},
        {ui.entryMemberEdit, c.Text19},
        {ui.entryTelephoneEdit, c.Text15},
        {ui.entryDateEdit, c.Text17},
        {ui.newFilmPeriodEdit, c.Text14},
        {ui.newFilmDaysEdit, c.Text21},
        {ui.oldFilmDaysEdit, c.Text22},
        {ui.newFilmPeriodLabel, c.Label14},
        {ui.newFilmPeriodUnit, control(desk, "Label23_1")},
        {ui.takenInCombo, c.DBCombo3},
        {ui.paidOutCombo, c.DBCombo2},
        {ui.descriptionCombo, c.DBCombo1},
        {ui.clerkCombo, c.DBCombo4},
        {ui.lookUpNumberButton, c.Command2},
        {ui.lookUpTelephoneButton, c.Command3},
        {ui.rentalScanButton, c.Command1},
        {ui.settingsSignInButton, c.Command10},
        {ui.deductDaysButton, c.Command4},
        {ui.returnScanButton, c.Command6},
        {ui.saveButton, c.Command5},
        {ui.newEntryButton, c.Command7},
        {ui.saveEntryButton, c.Command8},
        {ui.returnDateOption, c.Option1},
    };
    for (const auto& [kept, named] : pairs) {
        // This check comes first because a design name missing from the window would otherwise
        // give null on both sides and pass the identity check.
        QVERIFY(named);
        QVERIFY2(kept == named, qPrintable(named->objectName()));
    }
}

void TestDeskLayout::textBoxStates_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<bool>("hidden");

    struct State {
        const char* name;
        bool locked;
        bool hidden;
    };
    // Text16 is hidden but not locked, Text14 is both locked and hidden, and the other boxes are
    // shown. The locked ones are the boxes the clerk reads but does not type into.
    const State states[] = {
        {"Text3", false, false}, {"Text4", false, false},  {"Text5", false, false},  {"Text12", false, false},
        {"Text6", false, false}, {"Text8", false, false},  {"Text7", true, false},   {"Text9", true, false},
        {"Text24", true, false}, {"Text18", true, false},  {"Text10", false, false}, {"Text1", false, false},
        {"Text2", false, false}, {"Text11", false, false}, {"Text20", false, false}, {"Text13", false, false},
        {"Text16", false, true}, {"Text19", true, false},  {"Text15", true, false},  {"Text17", true, false},
        {"Text14", true, true},  {"Text21", true, false},  {"Text22", true, false},
    };
    for (const State& s : states)
        QTest::newRow(s.name) << QString::fromLatin1(s.name) << s.locked << s.hidden;
    // Labels and settings hidden until the settings person signs in.
    QTest::newRow("Label14") << QStringLiteral("Label14") << false << true;
    QTest::newRow("Label23_1") << QStringLiteral("Label23_1") << false << true;
    // Of the two Label23 captions, only the _1 one waits for the settings sign-in; the _0 one
    // shows at opening.
    QTest::newRow("Label23_0") << QStringLiteral("Label23_0") << false << false;
}

void TestDeskLayout::textBoxStates()
{
    QFETCH(QString, name);
    QFETCH(bool, locked);
    QFETCH(bool, hidden);
    TestShop shop;
    shop.addCustomer({{"客戶", "M001"}});
    Form22 desk(shop.services());
    // The desk must be shown, since isVisible is false for every child of a hidden window, and
    // otherwise every row would read as hidden.
    desk.show();

    QWidget* w = control(desk, name.toLatin1().constData());
    QVERIFY(w);
    QCOMPARE(isLocked(w), locked);
    QCOMPARE(w->isVisible(), !hidden);
    QVERIFY(w->isEnabled()); // locked boxes still show their text in full colour and take the focus
}

void TestDeskLayout::settingsStartAtTheirDesignValues()
{
    // Each pass uses a fresh shop and desk. The second pass checks that 30, 2 and 3 come back even
    // though the first pass typed 45, 1 and 7 and closed the desk.
    for (int start = 0; start < 2; ++start) {
        TestShop shop;
        Form22 desk(shop.services());
        desk.show();
        QCOMPARE(test::controls(desk).Text14->text(), QStringLiteral("30"));
        QCOMPARE(test::controls(desk).Text21->text(), QStringLiteral("2"));
        QCOMPARE(test::controls(desk).Text22->text(), QStringLiteral("3"));
        // What a settings person types lasts only for the run.
        desk.unlockSettings();
        test::controls(desk).Text14->setText(QStringLiteral("45"));
        test::controls(desk).Text21->setText(QStringLiteral("1"));
        test::controls(desk).Text22->setText(QStringLiteral("7"));
        desk.close();
    }
}

void TestDeskLayout::onlyTheLogsAndRemarksAreMultiLine()
{
    TestShop shop;
    Form22 desk(shop.services());
    desk.show();

    QStringList multiLine;
    // Every multi-line box on the desk needs an always-on vertical scroll bar. It also needs
    // tabChangesFocus, so Tab moves on to the next control instead of typing a tab. That is what
    // lets tabOrder pass through Text6, Text8 and Text18.
    for (auto* box : desk.findChildren<QPlainTextEdit*>(QString(), Qt::FindDirectChildrenOnly)) {
        multiLine << box->objectName();
        QCOMPARE(box->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QVERIFY(box->verticalScrollBar()->isVisible());
        QVERIFY(box->tabChangesFocus());
    }
    multiLine.sort();
    // The sort is by characters, so "Text18" comes before "Text6" because '1' is less than '6'.
    QCOMPARE(multiLine, (QStringList{"Text18", "Text6", "Text8"}));
}

void TestDeskLayout::cursorsShowNoNavigationBar()
{
    TestShop shop;
    Form22 desk(shop.services());
    desk.show();
    // Both unlocks run first, so a navigation bar revealed by either sign-in would still be
    // caught.
    desk.unlockAfterSignIn();
    desk.unlockSettings();

    for (auto* bar : desk.findChildren<NavigationBar*>())
        QVERIFY2(!bar->isVisible(), qPrintable(bar->caption()));
    // The search is recursive and by name, so no widget of any depth may be called Data1 to Data4.
    // The cursors must exist only as non-visual objects.
    for (const char* cursor : {"Data1", "Data2", "Data3", "Data4"})
        QVERIFY(desk.findChildren<QWidget*>(QString::fromLatin1(cursor)).isEmpty());
}

void TestDeskLayout::listCombos_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("listColumn");
    QTest::addColumn<QString>("boundColumn");
    QTest::addColumn<QStringList>("items");

    // DBCombo1 lists one column (選項) but is bound to another (說明). The other three list and bind
    // the same column.
    QTest::newRow("DBCombo3") << QStringLiteral("DBCombo3") << QStringLiteral("收到") << QStringLiteral("收到")
                              << QStringList{"500", "1000"};
    QTest::newRow("DBCombo2") << QStringLiteral("DBCombo2") << QStringLiteral("支出") << QStringLiteral("支出")
                              << QStringList{"200"};
    QTest::newRow("DBCombo1") << QStringLiteral("DBCombo1") << QStringLiteral("選項") << QStringLiteral("說明")
                              << QStringList{"入會", "退費", "補卡"};
    QTest::newRow("DBCombo4") << QStringLiteral("DBCombo4") << QStringLiteral("員工姓名") << QStringLiteral("員工姓名")
                              << QStringList{"小美", "阿明"};
}

void TestDeskLayout::listCombos()
{
    QFETCH(QString, name);
    QFETCH(QString, listColumn);
    QFETCH(QString, boundColumn);
    QFETCH(QStringList, items);
    TestShop shop;
    fillOptions(shop);
    const QString daily = QString::fromUtf8(schema::kDaily);
    shop.addDaily({{"客戶", "M001"}, {"收到", "500"}, {"支出", "0"}, {"說明", "入會"}, {"員工姓名", "小美"}});
    // The second row's id is kept so the daily cursor can be moved onto it by bookmark.
    const qint64 second =
        shop.addDaily({{"客戶", "M002"}, {"收到", "1000"}, {"支出", "200"}, {"說明", "退費"}, {"員工姓名", "阿明"}});
    Form22 desk(shop.services());
    desk.show();
    auto* combo = desk.findChild<ListCombo*>(name);
    QVERIFY(combo);

    QStringList listed;
    for (int i = 0; i < combo->count(); ++i)
        listed << combo->itemText(i);
    QCOMPARE(listed, items);
    QCOMPARE(listed, test::controls(desk).Data4->listColumn(listColumn));

    // Bound to the daily sheet: the text follows the daily-sheet row.
    QCOMPARE(combo->text(), test::controls(desk).Data3->text(boundColumn));
    // Moving Data3 to the second row must change the combo's text to that row's value. For
    // example, DBCombo2 goes from 0 to 200 and DBCombo4 from 小美 to 阿明.
    test::controls(desk).Data3->setBookmark({second});
    QCOMPARE(combo->text(), shop.value(daily, second, boundColumn).value_or(QString()));
    // Both daily rows hold values in every bound column, so an empty text here would mean the
    // combo lost its row instead of following it.
    QVERIFY(!combo->text().isEmpty());

    // Locked at opening: neither typing nor picking changes it.
    QVERIFY(combo->isLocked());
    const QString before = combo->text();
    combo->setFocus();
    // A typed character and a Down key, which would pick the next item, must leave the text
    // unchanged. Data3 must also end with no marks, meaning no pending change was made.
    QTest::keyClicks(combo, QStringLiteral("9"));
    QTest::keyClick(combo, Qt::Key_Down);
    QCOMPARE(combo->text(), before);
    QVERIFY(!test::controls(desk).Data3->hasMarks());
}

void TestDeskLayout::buttonFaces_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QColor>("face");

    // Command1, Command6 and Command5 share one face colour. Command2, Command7 and Command8 share
    // another.
    QTest::newRow("Command2") << QStringLiteral("Command2") << QStringLiteral("查詢客戶") << QColor(0xFF, 0xC0, 0xFF);
    QTest::newRow("Command3") << QStringLiteral("Command3") << QStringLiteral("查詢電話") << QColor(0xE0, 0xE0, 0xE0);
    QTest::newRow("Command1") << QStringLiteral("Command1") << QStringLiteral("租片請掃描條碼")
                              << QColor(0xFF, 0x80, 0x80);
    QTest::newRow("Command4") << QStringLiteral("Command4") << QStringLiteral("減") << QColor(0xFF, 0xC0, 0xC0);
    QTest::newRow("Command6") << QStringLiteral("Command6") << QStringLiteral("還片請掃描") << QColor(0xFF, 0x80, 0x80);
    QTest::newRow("Command5") << QStringLiteral("Command5") << QStringLiteral("儲存") << QColor(0xFF, 0x80, 0x80);
    QTest::newRow("Command7") << QStringLiteral("Command7") << QStringLiteral("該帳新增") << QColor(0xFF, 0xC0, 0xFF);
    QTest::newRow("Command8") << QStringLiteral("Command8") << QStringLiteral("儲存+點數") << QColor(0xFF, 0xC0, 0xFF);
    // The plain button keeps the system colours; its caption stands one character a line.
    QTest::newRow("Command10") << QStringLiteral("Command10") << QStringLiteral("設定登入") << QColor();
}

void TestDeskLayout::buttonFaces()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QColor, face);
    TestShop shop;
    Form22 desk(shop.services());
    desk.show();
    auto* button = desk.findChild<QPushButton*>(name);
    QVERIFY(button);

    QCOMPARE(button->text(), caption);
    // An invalid expected face stands for the application palette's button colour, the same rule
    // builtAsDesigned applies to the design table.
    const QColor expected = face.isValid() ? face : QApplication::palette().color(QPalette::Button);
    QCOMPARE(button->palette().color(QPalette::Button), expected);
}

void TestDeskLayout::labelColoursAndUnderlines_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QColor>("text");
    QTest::addColumn<QColor>("background"); // invalid: none of its own
    QTest::addColumn<bool>("underlined");

    const QColor black(Qt::black);
    // Only Label11 fills its own background. Label7 and Label11 are the only ones with text that
    // is not black.
    QTest::newRow("Label7") << QStringLiteral("Label7") << QStringLiteral("剩餘點數") << QColor(0xFF, 0x00, 0x00)
                            << QColor() << false;
    QTest::newRow("Label11") << QStringLiteral("Label11") << QStringLiteral("歡迎使用[tivelko]影片管理系統")
                             << QColor(0x80, 0x00, 0x00) << QColor(0xC0, 0xC0, 0xC0) << false;
    QTest::newRow("Label21") << QStringLiteral("Label21") << QStringLiteral("客戶") << black << QColor() << true;
    QTest::newRow("Label15") << QStringLiteral("Label15") << QStringLiteral("收到") << black << QColor() << true;
    QTest::newRow("Label17") << QStringLiteral("Label17") << QStringLiteral("電話") << black << QColor() << true;
    QTest::newRow("Label16") << QStringLiteral("Label16") << QStringLiteral("支出") << black << QColor() << true;
    QTest::newRow("Label18") << QStringLiteral("Label18") << QStringLiteral("說明") << black << QColor() << true;
    QTest::newRow("Label19") << QStringLiteral("Label19") << QStringLiteral("日期") << black << QColor() << true;
    QTest::newRow("Label22") << QStringLiteral("Label22") << QStringLiteral("員工") << black << QColor() << false;
    QTest::newRow("Label3") << QStringLiteral("Label3") << QStringLiteral("客戶") << black << QColor() << false;
    QTest::newRow("Label9") << QStringLiteral("Label9") << QStringLiteral("住址") << black << QColor() << false;
    QTest::newRow("Label13") << QStringLiteral("Label13") << QStringLiteral("最後租片日期") << black << QColor()
                             << false;
    QTest::newRow("Label24_1") << QStringLiteral("Label24_1") << QStringLiteral("舊片租日") << black << QColor()
                               << false;
    QTest::newRow("Label25") << QStringLiteral("Label25") << QStringLiteral("天") << black << QColor() << false;
}

void TestDeskLayout::labelColoursAndUnderlines()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QColor, text);
    QFETCH(QColor, background);
    QFETCH(bool, underlined);
    TestShop shop;
    Form22 desk(shop.services());
    desk.show();
    auto* label = desk.findChild<QLabel*>(name);
    QVERIFY(label);

    QCOMPARE(label->text(), caption);
    QCOMPARE(label->palette().color(QPalette::WindowText), text);
    // autoFillBackground must be on exactly when a background is expected, and only then is the
    // Window colour compared.
    QCOMPARE(label->autoFillBackground(), background.isValid());
    if (background.isValid())
        QCOMPARE(label->palette().color(QPalette::Window), background);
    QCOMPARE(label->font().underline(), underlined);
}

void TestDeskLayout::pictureAndCreditLine()
{
    TestShop shop;
    Form22 desk(shop.services());
    desk.show();
    const QPixmap picture = test::controls(desk).Picture1->pixmap();
    // The picture must be loaded and scaled to exactly the label's contents size, not drawn at its
    // natural size.
    QVERIFY(!picture.isNull());
    QCOMPARE(picture.size(), test::controls(desk).Picture1->contentsRect().size());
    QVERIFY(!test::controls(desk).Label12->text().trimmed().isEmpty());
    // The credit line is one line: a longer text would wrap out of sight below it.
    QVERIFY(test::controls(desk).Label12->fontMetrics().horizontalAdvance(test::controls(desk).Label12->text()) <=
            test::controls(desk).Label12->contentsRect().width());
    // The credit line keeps black text, unlike the coloured labels above.
    QCOMPARE(test::controls(desk).Label12->palette().color(QPalette::WindowText), QColor(Qt::black));
}

void TestDeskLayout::tabOrder_data()
{
    QTest::addColumn<bool>("settingsShown");
    QTest::addColumn<QStringList>("order");

    // The walk is 37 steps and starts and ends at Command2, so it proves the Tab cycle closes.
    // Picture1 takes a turn, while the hidden Text14 and Text16 and all labels are absent.
    const QStringList atOpening = {"Command2", "Text3",    "Text4",    "Text5",    "Text6",    "Command3",  "Text7",
                                   "Text8",    "Text9",    "Text10",   "Command5", "Picture1", "Text12",    "Text15",
                                   "Text17",   "Text18",   "Command7", "Command8", "Text19",   "DBCombo2",  "DBCombo3",
                                   "DBCombo1", "DBCombo4", "Text20",   "Text11",   "Text2",    "Text1",     "Command6",
                                   "Command1", "Text13",   "Option1",  "Text21",   "Text22",   "Command10", "Text24",
                                   "Command4", "Command2"};
    QStringList afterSettings = atOpening;
    // After the settings sign-in, Text14 becomes visible and is expected just before Text21.
    afterSettings.insert(afterSettings.indexOf("Text21"), "Text14"); // Text16 stays hidden
    QTest::newRow("at opening: hidden Text14 and Text16 passed over") << false << atOpening;
    QTest::newRow("after the settings sign-in: Text14 takes its turn") << true << afterSettings;
}

void TestDeskLayout::tabOrder()
{
    QFETCH(bool, settingsShown);
    QFETCH(QStringList, order);
    TestShop shop;
    Form22 desk(shop.services());
    desk.show();
    // Tab is delivered through QApplication::focusWidget, which needs the desk to be the active
    // window. The wait holds the walk until the window system has activated it.
    QApplication::setActiveWindow(&desk);
    QVERIFY(QTest::qWaitForWindowActive(&desk));
    if (settingsShown)
        desk.unlockSettings();

    QCOMPARE(tabWalk(desk, order.size()), order);
}

void TestDeskLayout::command1IsTheDefaultButton()
{
    TestShop shop;
    Form22 desk(shop.services());
    desk.show();
    // Command1 must be the single default, and every other button must be neither default nor
    // auto-default.
    QVERIFY(test::controls(desk).Command1->isDefault());
    for (auto* button : desk.findChildren<QPushButton*>())
        if (button != test::controls(desk).Command1)
            QVERIFY2(!button->isDefault() && !button->autoDefault(), qPrintable(button->objectName()));
}

// Enter anywhere on the desk presses Command1, also in the multi-line logs and in the list combos, as
// the shop's desk always did; only another button with the focus takes Enter for itself.
void TestDeskLayout::enterPressesTheDefaultButton_data()
{
    QTest::addColumn<QString>("focused");
    QTest::addColumn<QString>("pressed");
    QTest::newRow("member number") << "Text3"
                                   << "Command1";
    QTest::newRow("name") << "Text5"
                          << "Command1";
    QTest::newRow("rentals log") << "Text6"
                                 << "Command1";
    QTest::newRow("returns log") << "Text8"
                                 << "Command1";
    QTest::newRow("remarks log, locked") << "Text18"
                                         << "Command1";
    QTest::newRow("description combo") << "DBCombo1"
                                       << "Command1";
    QTest::newRow("save button") << "Command5"
                                 << "Command5";
    QTest::newRow("return scan button") << "Command6"
                                        << "Command6";
}

void TestDeskLayout::enterPressesTheDefaultButton()
{
    QFETCH(QString, focused);
    QFETCH(QString, pressed);
    TestShop shop;
    fillOptions(shop);
    Form22 desk(shop.services());
    desk.show();
    desk.unlockAfterSignIn();
    QVERIFY(QTest::qWaitForWindowActive(&desk));
    QWidget* target = control(desk, focused.toLatin1().constData());
    QVERIFY(target);
    target->setFocus(Qt::OtherFocusReason);
    // Text6's text is taken before Enter, so the final compare shows Enter added no line break,
    // even in the row where the focus is in Text6 itself.
    const QString logBefore = test::controls(desk).Text6->toPlainText();
    QSignalSpy command1(test::controls(desk).Command1, &QPushButton::clicked);
    // When the expected button is Command1, both spies watch the same signal. The separate check
    // that Command1 stayed unpressed then applies only to rows where another button takes Enter.
    auto* other = qobject_cast<QPushButton*>(control(desk, pressed.toLatin1().constData()));
    QSignalSpy expected(other, &QPushButton::clicked);

    // Enter goes to the real focus widget, which for DBCombo1 is its inner edit line.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);

    QCOMPARE(expected.count(), 1);
    if (other != test::controls(desk).Command1)
        QCOMPARE(command1.count(), 0);
    QCOMPARE(test::controls(desk).Text6->toPlainText(), logBefore); // no line break went into the log
}

void TestDeskLayout::ctrlEnterBreaksALineInALog()
{
    TestShop shop;
    Form22 desk(shop.services());
    desk.show();
    QVERIFY(QTest::qWaitForWindowActive(&desk));
    test::controls(desk).Text8->setFocus(Qt::OtherFocusReason);
    QSignalSpy command1(test::controls(desk).Command1, &QPushButton::clicked);
    QTest::keyClicks(test::controls(desk).Text8, QStringLiteral("a"));
    // Control with Return is the one key chord that puts a line break into a log, and it must not
    // press Command1.
    QTest::keyClick(test::controls(desk).Text8, Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClicks(test::controls(desk).Text8, QStringLiteral("b"));
    QCOMPARE(command1.count(), 0);
    // plainText is used rather than the widget's own text so the log is compared as the desk keeps
    // it.
    QCOMPARE(plainText(test::controls(desk).Text8), QStringLiteral("a\nb"));
}

// The print column keeps its lines when the window is hidden and shown again; a line wider than the
// strip runs on past Line1.
void TestDeskLayout::printColumnSurvivesCovering()
{
    TestShop shop;
    // A second desk with nothing printed gives reference pixels. A strip that differs from it
    // proves the printed lines were drawn.
    Form22 blank(shop.services());
    Form22 desk(shop.services());
    for (Form22* w : {&blank, &desk}) {
        // Both windows are sized to the design's inner 9465 × 6780 twips, 631 × 452 pixels at the
        // fixed dpi, so the two grabs cover the same layout.
        w->resize(twips::toPixels(9465), twips::toPixels(6780));
        w->show();
    }
    QVERIFY(QTest::qWaitForWindowExposed(&desk));
    desk.printLine(QStringLiteral("M001"));
    desk.printLine(QStringLiteral("0911000111")); // wider than the strip

    // At 15 twips a pixel, the strip is 32 × 40 pixels. The band past Line1 starts at x = 34 and
    // is 6 pixels wide, so only the long second line can reach it.
    const QRect strip(0, 0, twips::toPixels(480), twips::toPixels(600));
    // Right of Line1, left of the first labels: only a long printed line reaches here.
    const QRect pastLine1(twips::toPixels(480) + 2, 0, twips::toPixels(600) - twips::toPixels(480) - 2,
                          twips::toPixels(600));
    const QImage before = desk.grab(strip).toImage();
    QVERIFY(before != blank.grab(strip).toImage());
    QVERIFY(desk.grab(pastLine1).toImage() != blank.grab(pastLine1).toImage());

    // Hiding and showing forces a fresh paint, so the strip must be redrawn from the kept lines to
    // match the earlier grab.
    desk.hide();
    desk.show();
    QVERIFY(QTest::qWaitForWindowExposed(&desk));

    QCOMPARE(desk.printedLines(), (QStringList{"M001", "0911000111"}));
    QCOMPARE(desk.grab(strip).toImage(), before);

    // A third line lands below the others: the second line's band is unchanged, the third's is new.
    desk.printLine(QStringLiteral("M002"));
    const QImage after = desk.grab(strip).toImage();
    // Line bands are measured in the window font's line height. The first two bands must match the
    // earlier grab, and the third band must change when M002 is printed.
    const int lineHeight = QFontMetrics(desk.font()).height();
    QCOMPARE(after.copy(0, 0, strip.width(), 2 * lineHeight), before.copy(0, 0, strip.width(), 2 * lineHeight));
    QVERIFY(after.copy(0, 2 * lineHeight, strip.width(), lineHeight) !=
            before.copy(0, 2 * lineHeight, strip.width(), lineHeight));
}

void TestDeskLayout::longLogIsShownWhole()
{
    TestShop shop;
    QString log;
    // Entries are appended until the log reaches at least 100000 characters, then it is cut to
    // exactly 100000, so the last entry may be partial.
    for (int i = 0; log.size() < 100000; ++i)
        log += QStringLiteral("~影片%1 2000/8/2").arg(i);
    log.truncate(100000);
    const qint64 row = shop.addCustomer({{"客戶", "M001"}, {"租片", log}});
    Form22 desk(shop.services());
    desk.show();

    auto* box = test::controls(desk).Text6;
    // plainText must return the full log even though the box at first lays out only its beginning,
    // as the next check shows.
    QCOMPARE(plainText(box), log);
    // Only the beginning is laid out at first; once the clerk clicks into the box it holds every character,
    // in order, in pieces.
    QVERIFY(box->toPlainText().size() < log.size());
    // A click into the viewport makes the box load every character.
    QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    // The log itself holds no line breaks, so removing every '\n' strips only the breaks the box
    // made between pieces and must give back the log.
    QCOMPARE(box->toPlainText().remove(u'\n'), log);
    QVERIFY(box->document()->blockCount() > 1);
    QCOMPARE(plainText(box), log);

    // A line break the clerk makes inside a piece is a line break of the log; one the box made is not.
    const QTextBlock piece = box->document()->findBlockByNumber(10);
    // A block's position counts one break for each earlier block, so block 10 starts ten
    // characters later in the box than in the log. For example, with pieces of 1000 characters it
    // starts at 10010 in the box, and logical is 10010 − 10 + 3 = 10003.
    const int logical = piece.position() - 10 + 3; // ten piece breaks before it are not in the log
    QTextCursor at(piece);
    at.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 3);
    box->setTextCursor(at);
    box->setFocus();
    // This break is the clerk's, so it must appear in the log at the logical offset. Backspace
    // then removes it and the log is restored exactly.
    QTest::keyClick(box, Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(plainText(box), log.left(logical) + u'\n' + log.mid(logical));
    QTest::keyClick(box, Qt::Key_Backspace);
    QCOMPARE(plainText(box), log);

    // A typed change at the end goes back into the file whole.
    test::controls(desk).Text6->moveCursor(QTextCursor::End);
    QTest::keyClicks(test::controls(desk).Text6, QStringLiteral("!"));
    // Saving must store the whole log plus the typed character, with the box's piece breaks left
    // out of the 租片 column.
    test::controls(desk).Command5->click();
    QCOMPARE(shop.value(QString::fromUtf8(schema::kCustomers), row, "租片"), log + QStringLiteral("!"));
}

QTEST_MAIN(TestDeskLayout)
#include "tst_desklayout.moc"
