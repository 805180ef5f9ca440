/*
 * Checks that boxes bound to a RecordCursor (line edits, multi-line boxes, LogBox, ListCombo) and
 * a NavigationBar show the cursor's current row, and that only real changes are marked and
 * written. Before each data row, init() builds a fresh TestShop holding three customers, five
 * option rows with gaps and three daily entries, and cleanup() drops it afterwards. Each test
 * opens cursors on that shop, binds its boxes, then moves the cursor or changes a box. It compares
 * what the box shows, the cursor's marks, and what m_file->value reads from the file. Edits are
 * expected in the file only after the cursor leaves the row, so most tests read the file both
 * before and after a move.
 */
#include "support/TestShop.h"

#include "data/Criterion.h"
#include "data/RecordCursor.h"
#include "widgets/BoundFields.h"
#include "widgets/NavigationBar.h"
#include "widgets/Twips.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <functional>

using osmira::Criterion;
using osmira::ListCombo;
using osmira::NavigationBar;
using osmira::RecordCursor;
using osmira::test::TestShop;

namespace {

// Table names from the schema, kept as char pointers for m_file's insert, value, count and
// openCursor.
const char* const kCustomers = osmira::schema::kCustomers;
const char* const kDaily = osmira::schema::kDaily;
const char* const kOptions = osmira::schema::kOptions;

// Column names shared by the tests. kMember and kStaff are columns of more than one table: the
// daily inserts use kMember, and kStaff is filled both in the options list and in the daily
// entries.
const QString kMember = QStringLiteral("客戶");
const QString kName = QStringLiteral("姓名");
const QString kAddress = QStringLiteral("地址");
const QString kRentals = QStringLiteral("租片");
const QString kChoice = QStringLiteral("選項");
const QString kReceived = QStringLiteral("收到");
const QString kStaff = QStringLiteral("員工姓名");
const QString kNote = QStringLiteral("說明");

// The customers' names in insert order. m_customers[i] is the row id of kNames[i], so the
// navigation tests can check both by one index.
const char* const kNames[] = {"王小明", "李大同", "陳三"};

// A log of 100,000 characters: far past QLineEdit's default limit and any fixed column length.
QString longLog()
{
    const QString entry = QStringLiteral("~夏日之戀2000/8/2"); // 13 characters
    // 100000 / 13 + 1 = 7693 repeats give 100009 characters. The truncate then cuts them to
    // exactly 100000, and the log holds no line break.
    QString log = entry.repeated(100000 / entry.size() + 1);
    log.truncate(100000);
    return log;
}

} // namespace

// Every slot that has a _data companion runs once per data row, and init() and cleanup() wrap each
// of those runs, so no test sees another's changes.
class TestBoundFields : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void fieldShowsTheRowWithoutMarking_data();
    void fieldShowsTheRowWithoutMarking();
    void changedTextIsMarkedAndWritten_data();
    void changedTextIsMarkedAndWritten();
    void columnSetOnTheCursorIsShown_data();
    void columnSetOnTheCursorIsShown();
    void longTextIsStoredAndShownWhole_data();
    void longTextIsStoredAndShownWhole();
    void logBoxFollowsTheClerksChanges_data();
    void logBoxFollowsTheClerksChanges();
    void comboListsFollowRowOrder_data();
    void comboListsFollowRowOrder();
    void boundComboFollowsTheCursor_data();
    void boundComboFollowsTheCursor();
    void lockedComboIgnoresTheClerk_data();
    void lockedComboIgnoresTheClerk();
    void unboundComboStartsEmpty();
    void navigationBarMovesAndStopsAtTheEnds_data();
    void navigationBarMovesAndStopsAtTheEnds();
    void navigationBarOnAnEmptyTable();
    void navigationBarReportsAFailedSave();
    void navigationBarShowsItsWholeCaption_data();
    void navigationBarShowsItsWholeCaption();

private:
    // Rebuilt by init() for every data row, so a written or deleted row never carries over to the
    // next one.
    std::unique_ptr<TestShop> m_file;
    // Row ids in insert order: m_customers follows kNames, and m_daily follows the three daily
    // inserts.
    std::vector<qint64> m_customers;
    std::vector<qint64> m_daily;
};

void TestBoundFields::init()
{
    m_file = std::make_unique<TestShop>();
    m_customers.clear();
    m_daily.clear();
    // A missing value, kept apart from "": the second customer has no address, while the third has
    // an empty one.
    const std::optional<QString> none;

    // All eleven rows go in under one transaction and are committed together at the end of init().
    osmira::Transaction tx(m_file->db().store());
    // The member codes differ in case ("b200" is lower case), so the "find" row, which searches
    // for "B200" and expects the second name, needs equal to match regardless of case.
    m_customers.push_back(m_file->insert(kCustomers, {{kMember, "A100"}, {kName, kNames[0]}, {kAddress, "台北"}}));
    m_customers.push_back(m_file->insert(kCustomers, {{kMember, "b200"}, {kName, kNames[1]}, {kAddress, none}}));
    m_customers.push_back(m_file->insert(kCustomers, {{kMember, "C300"}, {kName, kNames[2]}, {kAddress, ""}}));

    // List rows fill different columns: each list takes its own column's values in row order.
    m_file->insert(kOptions, {{kChoice, "租片"}, {kReceived, "100"}, {kStaff, "小王"}});
    m_file->insert(kOptions, {{kChoice, none}, {kReceived, "50.5"}, {kStaff, "小李"}});
    m_file->insert(kOptions, {{kChoice, "還片"}, {kReceived, none}});
    m_file->insert(kOptions, {{kChoice, ""}, {kReceived, "200"}});
    // Once null and empty values are skipped in row order, the lists come out as kChoice with
    // three items, kReceived with three ("100", "50.5", "200") and kStaff with two.
    // comboListsFollowRowOrder and unboundComboStartsEmpty both expect exactly these lists.
    m_file->insert(kOptions, {{kChoice, "會員費"}});

    // The first entry has no description: a bound combo filled over it must leave it without one.
    m_daily.push_back(m_file->insert(kDaily, {{kMember, "A100"}, {kNote, none}, {kStaff, "小王"}}));
    // The second entry's note is one of the option items. The third has a note but no staff, so
    // tests can tell which columns a save touched.
    m_daily.push_back(m_file->insert(kDaily, {{kMember, "b200"}, {kNote, "租片"}, {kStaff, "小李"}}));
    m_daily.push_back(m_file->insert(kDaily, {{kMember, "A100"}, {kNote, "會員費"}, {kStaff, none}}));
    tx.commit();
}

void TestBoundFields::cleanup()
{
    // Destroys the shop and its cursors' source, so the next init() starts from a new one.
    m_file.reset();
}

void TestBoundFields::fieldShowsTheRowWithoutMarking_data()
{
    // Each step gets the cursor and the three bound boxes, so one test body can cover both cursor
    // moves and what a window does to its widgets.
    QTest::addColumn<std::function<void(RecordCursor&, const QList<QWidget*>&)>>("step");
    QTest::addColumn<QString>("name"); // the name shown afterwards

    using Step = std::function<void(RecordCursor&, const QList<QWidget*>&)>;
    const QString first = QString::fromUtf8(kNames[0]);
    const QString second = QString::fromUtf8(kNames[1]);
    const QString third = QString::fromUtf8(kNames[2]);
    // With no step at all, the cursor opened on the first customer.
    QTest::newRow("open") << Step([](RecordCursor&, const QList<QWidget*>&) {}) << first;
    QTest::newRow("next") << Step([](RecordCursor& c, const QList<QWidget*>&) { c.moveNext(); }) << second;
    QTest::newRow("last") << Step([](RecordCursor& c, const QList<QWidget*>&) { c.moveLast(); }) << third;
    QTest::newRow("last, first") << Step([](RecordCursor& c, const QList<QWidget*>&) {
        c.moveLast();
        c.moveFirst();
    }) << first;
    QTest::newRow("find") << Step([](RecordCursor& c, const QList<QWidget*>&) {
        c.findFirst(Criterion::equal(kMember, "B200"));
    }) << second;
    // A find that matches nothing leaves no current row, so the name box shows empty text.
    QTest::newRow("failed find") << Step([](RecordCursor& c, const QList<QWidget*>&) {
        c.findFirst(Criterion::equal(kMember, "Z"));
    }) << QString();
    // The bookmark taken on the last row brings it back after the failed find.
    QTest::newRow("failed find, bookmark back") << Step([](RecordCursor& c, const QList<QWidget*>&) {
        c.moveLast();
        const auto mark = c.bookmark();
        c.findFirst(Criterion::equal(kMember, "Z"));
        c.setBookmark(mark);
    }) << third;
    // A new, unsaved row has no name yet.
    QTest::newRow("add new") << Step([](RecordCursor& c, const QList<QWidget*>&) { c.addNew(); }) << QString();
    // After refresh the cursor shows the first customer again. The count check in the test body
    // also shows the unsaved new row was never written.
    QTest::newRow("add new, refresh") << Step([](RecordCursor& c, const QList<QWidget*>&) {
        c.moveNext();
        c.addNew();
        c.refresh();
    }) << first;
    // What a window does to its boxes after binding them.
    QTest::newRow("font") << Step([](RecordCursor&, const QList<QWidget*>& boxes) {
        for (QWidget* box : boxes)
            box->setFont(QFont(QStringLiteral("AR PL UMing TW"), 12));
    }) << first;
    // Sets readOnly through the property system, which QLineEdit and QPlainTextEdit both have.
    QTest::newRow("locked") << Step([](RecordCursor&, const QList<QWidget*>& boxes) {
        for (QWidget* box : boxes)
            box->setProperty("readOnly", true);
    }) << first;
    // Recolouring the text must not count as an edit, and neither must the font change or showing
    // and hiding below.
    QTest::newRow("save mark colour") << Step([](RecordCursor&, const QList<QWidget*>& boxes) {
        for (QWidget* box : boxes)
            osmira::setTextColour(box, QColor(0xE80300));
    }) << first;
    QTest::newRow("shown, hidden") << Step([](RecordCursor&, const QList<QWidget*>& boxes) {
        for (QWidget* box : boxes) {
            box->show();
            box->hide();
        }
    }) << first;
}

void TestBoundFields::fieldShowsTheRowWithoutMarking()
{
    QFETCH(std::function<void(RecordCursor&, const QList<QWidget*>&)>, step);
    QFETCH(QString, name);

    auto cursor = m_file->openCursor(kCustomers);
    QLineEdit nameBox;
    QLineEdit addressBox;
    QPlainTextEdit rentalsBox;
    osmira::bindField(*cursor, kName, &nameBox);
    osmira::bindField(*cursor, kAddress, &addressBox);
    osmira::bindField(*cursor, kRentals, &rentalsBox);

    // The step runs after binding, so every move and widget change goes through the bound boxes'
    // handling.
    step(*cursor, {&nameBox, &addressBox, &rentalsBox});

    QCOMPARE(nameBox.text(), name);
    // Only the name is given by the data row. The other two boxes are checked against whatever the
    // cursor holds for the current row.
    QCOMPARE(addressBox.text(), cursor->text(kAddress));
    QCOMPARE(rentalsBox.toPlainText(), cursor->text(kRentals));
    // No step in the data may leave a column marked, since none of them changes text.
    QCOMPARE(cursor->hasMarks(), false);

    // Showing rows wrote nothing: the row without an address still has none.
    cursor->refresh();
    // A box showing an empty address must not have turned the missing value into "" in the file.
    QCOMPARE(m_file->value(kCustomers, m_customers[1], kAddress), std::nullopt);
    QCOMPARE(m_file->value(kCustomers, m_customers[1], kRentals), std::nullopt);
    // Still three rows, so neither addNew nor any step wrote a row.
    QCOMPARE(m_file->count(kCustomers), qint64(m_customers.size()));
}

void TestBoundFields::changedTextIsMarkedAndWritten_data()
{
    QTest::addColumn<bool>("plainTextBox");
    QTest::addColumn<bool>("typed");
    QTest::addColumn<QString>("address");

    const QString address = QStringLiteral("12 Hsinchu Rd.");
    QTest::newRow("line edit, typed by the clerk") << false << true << address;
    QTest::newRow("line edit, set by code") << false << false << address;
    QTest::newRow("multi-line box, typed by the clerk") << true << true << address;
    QTest::newRow("multi-line box, set by code") << true << false << address;
    // What code puts into a box is what reaches the row, character for character.
    QTest::newRow("line edit, no-break space") << false << false << QStringLiteral("12\u00A0Hsinchu Rd.");
    QTest::newRow("multi-line box, no-break space") << true << false << QStringLiteral("12\u00A0Hsinchu Rd.");
    QTest::newRow("multi-line box, two lines") << true << false << QStringLiteral("12 Hsinchu Rd.\n3F");
}

void TestBoundFields::changedTextIsMarkedAndWritten()
{
    QFETCH(bool, plainTextBox);
    QFETCH(bool, typed);
    QFETCH(QString, address);

    auto cursor = m_file->openCursor(kCustomers);
    cursor->moveNext();
    QLineEdit line;
    QPlainTextEdit plain;
    // box points to whichever widget is bound. The binding itself needs the static type, hence the
    // two-way call below.
    QWidget* box = plainTextBox ? static_cast<QWidget*>(&plain) : &line;
    plainTextBox ? osmira::bindField(*cursor, kAddress, &plain) : osmira::bindField(*cursor, kAddress, &line);

    // Typing needs the box shown and focused so the keys go through its own handling. The other
    // paths set the text from code.
    if (typed) {
        box->show();
        box->setFocus();
        QTest::keyClicks(box, address);
    } else if (plainTextBox) {
        plain.setPlainText(address);
    } else {
        line.setText(address);
    }

    // Typed or set, the change marks the address column on the cursor.
    QVERIFY(cursor->isMarked(cursor->columnIndex(kAddress)));
    QCOMPARE(cursor->text(kAddress), address);
    QCOMPARE(m_file->value(kCustomers, m_customers[1], kAddress), std::nullopt); // pending until the row is left

    // Leaving the second customer saves the pending change.
    cursor->moveNext();
    QCOMPARE(m_file->value(kCustomers, m_customers[1], kAddress), address);
    // The save wrote the marked column only: the name read from the file is the one init()
    // inserted.
    QCOMPARE(m_file->value(kCustomers, m_customers[1], kName), QString::fromUtf8(kNames[1]));
    cursor->movePrevious();
    // Back on the row, the box shows what was saved. For the multi-line box, plainText() is used
    // to read it.
    QCOMPARE(plainTextBox ? osmira::plainText(&plain) : line.text(), address);
}

// A handler sets its result on the cursor; the boxes bound to that column show it, and it is a pending change of the
// row like the clerk's typing.
void TestBoundFields::columnSetOnTheCursorIsShown_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");

    // About 500 entries after a leading space: a long log for the plain box to hold, grow, cut and
    // empty.
    QString log = QStringLiteral(" ");
    for (int i = 0; i < 500; ++i)
        log += QStringLiteral("~片%1 2000/7/1[2000/7/4]#10").arg(i);
    const QString entry = QStringLiteral("~新片2000/8/2");
    QTest::newRow("line edit") << "line" << QStringLiteral("台北") << QStringLiteral("新竹市光復路 1 號");
    QTest::newRow("multi-line box, replaced") << "plain" << QStringLiteral("台北\n3F") << QStringLiteral("新竹");
    QTest::newRow("multi-line box, a long log grown") << "plain" << log << log + entry;
    // Drops the first 40 characters, so the change is at the start rather than the end.
    QTest::newRow("multi-line box, a long log cut") << "plain" << log << log.mid(40);
    QTest::newRow("multi-line box, emptied") << "plain" << log << QString();
    QTest::newRow("combo") << "combo" << QStringLiteral("租片") << QStringLiteral("會員費");
}

void TestBoundFields::columnSetOnTheCursorIsShown()
{
    QFETCH(QString, box);
    QFETCH(QString, before);
    QFETCH(QString, after);

    // The combo case runs on the daily sheet's note column, filled from the options list. The
    // other cases use the customers' address.
    const bool onDaily = box == "combo";
    auto cursor = m_file->openCursor(onDaily ? kDaily : kCustomers);
    auto options = m_file->openCursor(kOptions);
    const QString column = onDaily ? kNote : kAddress;
    QLineEdit line;
    QPlainTextEdit plain;
    ListCombo combo;
    if (box == "line")
        osmira::bindField(*cursor, column, &line);
    else if (box == "plain")
        osmira::bindField(*cursor, column, &plain);
    else {
        combo.fill(*options, kChoice);
        combo.bind(*cursor, column);
    }
    // Reads each kind of box through the call the other tests use for it.
    auto shown = [&] {
        return box == "line" ? line.text() : box == "plain" ? osmira::plainText(&plain) : combo.text();
    };

    // Setting the text twice checks that a box already showing one value follows a second.
    cursor->setText(column, before);
    QCOMPARE(shown(), before);
    cursor->setText(column, after);
    QCOMPARE(shown(), after);
    QCOMPARE(cursor->text(column), after); // the box's own change signal did not write anything else back
    if (box == "line")
        QCOMPARE(line.cursorPosition(), 0); // a long text shows its beginning
    if (box == "plain") {
        // Once shown whole, the plain box still reads back the same text.
        osmira::showWhole(&plain);
        QCOMPARE(osmira::plainText(&plain), after);
    }

    // The row id is taken before the move, since moveNext leaves the cursor on another row.
    const qint64 row = *cursor->rowId();
    cursor->moveNext();
    QCOMPARE(m_file->value(onDaily ? kDaily : kCustomers, row, column), after);
}

void TestBoundFields::longTextIsStoredAndShownWhole_data()
{
    QTest::addColumn<bool>("plainTextBox");

    QTest::newRow("multi-line box") << true;
    QTest::newRow("line edit") << false;
}

void TestBoundFields::longTextIsStoredAndShownWhole()
{
    QFETCH(bool, plainTextBox);

    const QString log = longLog();
    {
        // Written by a separate SQLite connection, outside the store and its rules for values. The
        // block closes that connection before the cursor is opened.
        SQLite::Database other(m_file->path().toStdString(), SQLite::OPEN_READWRITE);
        SQLite::Statement st(other, "UPDATE \"客戶資料\" SET \"租片\" = ? WHERE rowid = ?");
        st.bind(1, log.toStdString());
        // Cast so the row id binds as a 64-bit integer.
        st.bind(2, static_cast<int64_t>(m_customers[0]));
        st.exec();
    }

    auto cursor = m_file->openCursor(kCustomers);
    QLineEdit line;
    QPlainTextEdit plain;
    plainTextBox ? osmira::bindField(*cursor, kRentals, &plain) : osmira::bindField(*cursor, kRentals, &line);
    // A multi-line box holds a long text in pieces; plainText() reads it back without the pieces' breaks.
    auto shown = [&] { return plainTextBox ? osmira::plainText(&plain) : line.text(); };
    // Sizes are compared first, so a failure reports two lengths instead of two 100000-character
    // strings.
    QCOMPARE(shown().size(), log.size());
    QCOMPARE(shown(), log);
    if (plainTextBox) {
        // The box holds the beginning at first, and every character, in order, once it shows it whole.
        QVERIFY(plain.toPlainText().size() < log.size());
        osmira::showWhole(&plain);
        // longLog() has no line break of its own, so removing every '\n' leaves only the log's
        // characters.
        QCOMPARE(plain.toPlainText().remove(u'\n'), log);
        QCOMPARE(shown(), log);
    }

    // The clerk's change at the far end of a long log reaches the file whole.
    const QString longer = log + QStringLiteral("~新片2000/8/3");
    // Set by code, then saved by leaving the first customer. moveFirst shows it back from the
    // file.
    plainTextBox ? plain.setPlainText(longer) : line.setText(longer);
    cursor->moveNext();
    QCOMPARE(m_file->value(kCustomers, m_customers[0], kRentals), longer);
    cursor->moveFirst();
    QCOMPARE(shown(), longer);
}

// A log box keeps the text it was last given and reads it from its document again only after a change of the
// document: each change of the clerk's must reach the cursor, and a log the program then grows must show whole.
void TestBoundFields::logBoxFollowsTheClerksChanges_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("expected");

    const QString log = longLog();
    // Ctrl+End, then Shift+Left selects the last letter and typing X replaces it. The text stays
    // 100000 characters long but differs in its last character.
    QTest::newRow("a letter typed over the last one, the length kept") << "over" << log.chopped(1) + u'X';
    QTest::newRow("a letter typed at the end") << "end" << log + u'X';
    // The expected text starts with the new line break in front of the log.
    QTest::newRow("a line started at the beginning") << "break" << u'\n' + log;
}

void TestBoundFields::logBoxFollowsTheClerksChanges()
{
    QFETCH(QString, change);
    QFETCH(QString, expected);

    auto cursor = m_file->openCursor(kCustomers);
    osmira::LogBox box;
    // The LogBox is bound like any other multi-line box. The log then reaches it through the
    // cursor, not from the file.
    osmira::bindField(*cursor, kRentals, &box);
    const QString log = longLog();
    cursor->setText(kRentals, log);
    QCOMPARE(osmira::plainText(&box), log);

    if (change == "break") {
        box.breakLine(); // the text cursor stands at the beginning
    } else {
        QTest::keyClick(&box, Qt::Key_End, Qt::ControlModifier);
        if (change == "over")
            QTest::keyClick(&box, Qt::Key_Left, Qt::ShiftModifier);
        QTest::keyClick(&box, 'X');
    }
    // The clerk's change reaches the cursor at once, before any move.
    QCOMPARE(cursor->text(kRentals), expected);
    QCOMPARE(osmira::plainText(&box), expected);

    // The program adds an entry to what the clerk left.
    const QString grown = expected + QStringLiteral("~新片2000/8/3");
    cursor->setText(kRentals, grown);
    QCOMPARE(osmira::plainText(&box), grown);
    // In the break case the expected text has a '\n' of its own, so both sides are compared with
    // every '\n' removed.
    osmira::showWhole(&box);
    QCOMPARE(box.toPlainText().remove(u'\n'), QString(grown).remove(u'\n')); // the document itself, not its reading
    QCOMPARE(cursor->text(kRentals), grown);
}

void TestBoundFields::comboListsFollowRowOrder_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QStringList>("items");

    // The null and "" rows are skipped, while the other values keep their row order.
    QTest::newRow("descriptions, gaps skipped") << kChoice << QStringList{"租片", "還片", "會員費"};
    QTest::newRow("amounts") << kReceived << QStringList{"100", "50.5", "200"};
    QTest::newRow("staff") << kStaff << QStringList{"小王", "小李"};
}

void TestBoundFields::comboListsFollowRowOrder()
{
    QFETCH(QString, column);
    QFETCH(QStringList, items);

    auto options = m_file->openCursor(kOptions);
    // The source stands on its second row before filling, so a fill that moved it would show.
    options->moveNext();
    const auto sourceRow = options->rowId();
    ListCombo combo;
    combo.fill(*options, column);

    QStringList listed;
    for (int i = 0; i < combo.count(); ++i)
        listed << combo.itemText(i);
    QCOMPARE(listed, items);

    // The list source does not follow the combo, either way.
    QCOMPARE(options->rowId(), sourceRow);
    // Picking the last item does not move or mark the source either.
    combo.setCurrentIndex(combo.count() - 1);
    QCOMPARE(options->rowId(), sourceRow);
    QCOMPARE(options->hasMarks(), false);
}

void TestBoundFields::boundComboFollowsTheCursor_data()
{
    QTest::addColumn<bool>("fillFirst");

    QTest::newRow("bound, then filled") << false;
    QTest::newRow("filled, then bound") << true;
}

void TestBoundFields::boundComboFollowsTheCursor()
{
    QFETCH(bool, fillFirst);

    auto options = m_file->openCursor(kOptions);
    auto daily = m_file->openCursor(kDaily);
    ListCombo note;
    // Filling before or after binding must give the same result, and locking must not stop the
    // combo following the cursor.
    if (fillFirst)
        note.fill(*options, kChoice);
    note.bind(*daily, kNote);
    if (!fillFirst)
        note.fill(*options, kChoice);
    note.setLocked(true);

    QCOMPARE(note.text(), QString()); // the row holds no description
    QCOMPARE(daily->hasMarks(), false);
    daily->moveNext();
    QCOMPARE(note.text(), QStringLiteral("租片"));
    daily->moveNext();
    QCOMPARE(note.text(), QStringLiteral("會員費"));
    const auto mark = daily->bookmark();
    // A failed find leaves no current row, and the combo shows nothing.
    daily->findFirst(Criterion::equal(kMember, QStringLiteral("Z")));
    QCOMPARE(note.text(), QString());
    daily->setBookmark(mark);
    QCOMPARE(note.text(), QStringLiteral("會員費"));
    QCOMPARE(daily->hasMarks(), false);

    // Filling and following wrote nothing: the row without a description still has none.
    daily->refresh();
    QCOMPARE(m_file->value(kDaily, m_daily[0], kNote), std::nullopt);
    QCOMPARE(m_file->value(kDaily, m_daily[1], kNote), QStringLiteral("租片"));
    QCOMPARE(m_file->value(kDaily, m_daily[2], kNote), QStringLiteral("會員費"));

    // A locked combo still takes the handler's text, and that is a change of the row.
    daily->moveNext();
    note.setText(QStringLiteral("還片"));
    QCOMPARE(note.value(), QStringLiteral("還片"));
    QVERIFY(daily->isMarked(daily->columnIndex(kNote)));
    QCOMPARE(m_file->value(kDaily, m_daily[1], kNote), QStringLiteral("租片"));
    // Leaving the row saves the handler's text. The staff column shows only the marked note was
    // written.
    daily->moveFirst();
    QCOMPARE(m_file->value(kDaily, m_daily[1], kNote), QStringLiteral("還片"));
    QCOMPARE(m_file->value(kDaily, m_daily[1], kStaff), QStringLiteral("小李"));
}

void TestBoundFields::lockedComboIgnoresTheClerk_data()
{
    QTest::addColumn<bool>("locked");

    QTest::newRow("locked") << true;
    QTest::newRow("unlocked") << false;
}

void TestBoundFields::lockedComboIgnoresTheClerk()
{
    QFETCH(bool, locked);

    auto options = m_file->openCursor(kOptions);
    auto daily = m_file->openCursor(kDaily);
    ListCombo staff;
    staff.fill(*options, kStaff);
    staff.bind(*daily, kStaff);
    staff.setLocked(locked);
    staff.show();
    // Shown and exposed so key clicks and the popup act as they would for the clerk.
    QVERIFY(QTest::qWaitForWindowExposed(&staff));
    staff.setFocus();
    QCOMPARE(staff.text(), QStringLiteral("小王"));

    // Unlocked, Down moves to the next item, "小李".
    QTest::keyClick(&staff, Qt::Key_Down);
    QCOMPARE(staff.text(), locked ? QStringLiteral("小王") : QStringLiteral("小李"));
    // Typing appends to the text only while unlocked.
    QTest::keyClicks(&staff, QStringLiteral("x"));
    QCOMPARE(staff.text().endsWith(u'x'), !locked);
    staff.showPopup();
    QCOMPARE(staff.view()->isVisible(), !locked);
    staff.hidePopup();
    // Marks follow the clerk's changes: none at all when locked.
    QCOMPARE(daily->hasMarks(), !locked);

    daily->moveNext();
    // Leaving the first entry writes the unlocked changes ("小李" plus the typed x), or leaves its
    // staff unchanged when locked.
    QCOMPARE(m_file->value(kDaily, m_daily[0], kStaff), locked ? QStringLiteral("小王") : QStringLiteral("小李x"));
}

void TestBoundFields::unboundComboStartsEmpty()
{
    auto options = m_file->openCursor(kOptions);
    ListCombo period;
    period.fill(*options, kChoice);
    // Unbound, the combo starts with no item chosen even though it lists three.
    QCOMPARE(period.text(), QString());
    QCOMPARE(period.count(), 3);

    // Index 1 is the second of the kept items, after the null and "" rows were skipped.
    period.setCurrentIndex(1);
    QCOMPARE(period.value(), QStringLiteral("還片"));
    QCOMPARE(options->hasMarks(), false);
}

void TestBoundFields::navigationBarMovesAndStopsAtTheEnds_data()
{
    QTest::addColumn<QString>("presses"); // f first, p previous, n next, l last
    QTest::addColumn<int>("row");

    QTest::newRow("none") << "" << 0;
    QTest::newRow("next") << "n" << 1;
    // Five presses of next on three rows stop at the last one, index 2.
    QTest::newRow("next past the last row") << "nnnnn" << 2;
    QTest::newRow("previous on the first row") << "p" << 0;
    QTest::newRow("last") << "l" << 2;
    QTest::newRow("last, next") << "ln" << 2;
    QTest::newRow("last, previous") << "lp" << 1;
    // Previous on the first row keeps the cursor there.
    QTest::newRow("last, first, previous") << "lfp" << 0;
}

void TestBoundFields::navigationBarMovesAndStopsAtTheEnds()
{
    QFETCH(QString, presses);
    QFETCH(int, row);

    auto cursor = m_file->openCursor(kCustomers);
    QLineEdit nameBox;
    osmira::bindField(*cursor, kName, &nameBox);
    NavigationBar bar(*cursor, QStringLiteral("Data1"));
    bar.resize(300, 24);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QCOMPARE(bar.caption(), QStringLiteral("Data1"));

    // Maps each letter to its button. Any letter other than f, p and n presses last.
    for (const QChar press : presses) {
        QToolButton* button = press == u'f'   ? bar.firstButton()
                              : press == u'p' ? bar.previousButton()
                              : press == u'n' ? bar.nextButton()
                                              : bar.lastButton();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // The cursor's row and the bound box must agree with the index from the data row.
    QCOMPARE(cursor->rowId(), m_customers[row]);
    QCOMPARE(nameBox.text(), QString::fromUtf8(kNames[row]));
}

void TestBoundFields::navigationBarOnAnEmptyTable()
{
    // The daily sheet before its first entry.
    {
        // Empties the daily sheet through another connection, before the cursor is opened.
        SQLite::Database other(m_file->path().toStdString(), SQLite::OPEN_READWRITE);
        SQLite::Statement st(other, "DELETE FROM \"日計表\"");
        st.exec();
    }
    auto daily = m_file->openCursor(kDaily);
    QLineEdit member;
    osmira::bindField(*daily, kMember, &member);
    NavigationBar bar(*daily, QStringLiteral("Data3"));
    QSignalSpy failed(&bar, &NavigationBar::failed);
    // Every button is pressed on the empty table.
    for (QToolButton* b : {bar.firstButton(), bar.previousButton(), bar.nextButton(), bar.lastButton()})
        b->click();
    QCOMPARE(daily->position(), RecordCursor::Position::None);
    QCOMPARE(member.text(), QString());
    // Moving on an empty table leaves the cursor without a row and is not reported as a failure.
    QCOMPARE(failed.count(), 0);
}

void TestBoundFields::navigationBarReportsAFailedSave()
{
    // A short busy wait, so a save blocked by another connection fails after 100 ms instead of
    // waiting on.
    m_file->db().store().setBusyWait(std::chrono::milliseconds(100));
    auto cursor = m_file->openCursor(kCustomers);
    QLineEdit nameBox;
    osmira::bindField(*cursor, kName, &nameBox);
    NavigationBar bar(*cursor, QStringLiteral("Data1"));
    QSignalSpy failed(&bar, &NavigationBar::failed);

    nameBox.setText(QStringLiteral("改名"));
    SQLite::Database other(m_file->path().toStdString(), SQLite::OPEN_READWRITE);
    // BEGIN IMMEDIATE takes SQLite's write lock, so the save that next runs when the row is left
    // cannot write.
    other.exec("BEGIN IMMEDIATE");
    bar.nextButton()->click();

    // One failure, reported with a message. The cursor stays on the first customer, and the box
    // keeps the clerk's edit.
    QCOMPARE(failed.count(), 1);
    QVERIFY(!failed.front().front().toString().isEmpty());
    QCOMPARE(cursor->rowId(), m_customers[0]);
    QCOMPARE(nameBox.text(), QStringLiteral("改名"));

    // With the lock released, the same press saves the edit and moves, and no new failure is
    // reported.
    other.exec("ROLLBACK");
    bar.nextButton()->click();
    QCOMPARE(failed.count(), 1);
    QCOMPARE(m_file->value(kCustomers, m_customers[0], kName), QStringLiteral("改名"));
    QCOMPARE(nameBox.text(), QString::fromUtf8(kNames[1]));
}

void TestBoundFields::navigationBarShowsItsWholeCaption_data()
{
    QTest::addColumn<int>("widthTwips");
    QTest::addColumn<int>("heightTwips");
    QTest::addColumn<QString>("caption");
    QTest::newRow("sign-in and re-verification bar") << 1260 << 345 << "Data1";
    QTest::newRow("points calculator bar") << 1215 << 375 << "Data1";
    QTest::newRow("a longer caption") << 1260 << 345 << "Data12";
}

// The bars of the dialogs are short: the caption must still be read whole, between four buttons that
// neither overlap it nor leave the bar.
void TestBoundFields::navigationBarShowsItsWholeCaption()
{
    QFETCH(int, widthTwips);
    QFETCH(int, heightTwips);
    QFETCH(QString, caption);

    auto cursor = m_file->openCursor(kCustomers);
    QWidget window;
    NavigationBar bar(*cursor, caption, &window);
    // The bar gets a dialog's size in twips.
    bar.setGeometry(osmira::twips::rect(0, 0, widthTwips, heightTwips));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    auto* label = bar.findChild<QLabel*>();
    QVERIFY(label);
    // The room the label has for text: its contents width minus the indent on each side.
    const int room = label->contentsRect().width() - 2 * label->indent();
    const int needed = label->fontMetrics().horizontalAdvance(caption);
    QVERIFY2(room >= needed, qPrintable(QStringLiteral("%1 px for a caption of %2 px").arg(room).arg(needed)));

    const QList<QToolButton*> buttons = {bar.firstButton(), bar.previousButton(), bar.nextButton(), bar.lastButton()};
    for (QToolButton* b : buttons) {
        QVERIFY(b->width() > 0);
        // Every button lies inside the bar and clear of the label.
        QVERIFY(bar.rect().contains(b->geometry()));
        QVERIFY(!b->geometry().intersects(label->geometry()));
    }
    // First and previous stand to the label's left, next and last to its right.
    QVERIFY(bar.previousButton()->geometry().right() < label->geometry().left());
    QVERIFY(bar.nextButton()->geometry().left() > label->geometry().right());
}

// QTEST_MAIN creates a full application object, which the shown windows, focus and popups need.
QTEST_MAIN(TestBoundFields)
#include "tst_boundfields.moc"
