/*
 * Exercises RecordCursor, the row-at-a-time view of a shop table, against a fresh TestShop holding
 * seven customers and three daily rows. Each test opens a cursor, then moves, finds, adds or
 * changes fields through setField. It then checks the cursor's position, texts and flags, and
 * reads the stored values back through TestShop. The save rule runs through most tests: a pending
 * change or a filled new row is written only when the cursor leaves the row or writePending is
 * called, and a failed write leaves everything as it was. Some tests open the same file through a
 * second SQLite connection to change rows, lock the file or spoil it, then check what the cursor
 * or Shop::openExisting does.
 */
#include "support/TestShop.h"

#include "data/Criterion.h"
#include "data/CursorAction.h"
#include "data/RecordCursor.h"
#include "data/Schema.h"
#include "data/Shop.h"
#include "shop/ShopText.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <SQLiteCpp/SQLiteCpp.h>

#include <functional>

using osmira::Criterion;
using osmira::DataError;
using osmira::RecordCursor;
using osmira::Shop;
using osmira::test::TestShop;
using Position = RecordCursor::Position;

namespace {

// Table names from the schema, kept as local aliases for openCursor, insert, count and value.
const char* const kCustomers = osmira::schema::kCustomers;
const char* const kDaily = osmira::schema::kDaily;
const char* const kOptions = osmira::schema::kOptions;

// Column names as the cursor and TestShop look them up; kMember holds the member number most finds
// search on.
const QString kMember = QStringLiteral("客戶");
const QString kPhone = QStringLiteral("電話");
const QString kName = QStringLiteral("姓名");
const QString kAddress = QStringLiteral("地址");
const QString kPoints = QStringLiteral("片數");
const QString kDate = QStringLiteral("日期");

// Customers in the order they were added. Row 6 shares row 1's member number (the newer one); row 7 has no member
// number at all and comes last, so a backward search meets it first.
const char* const kNames[] = {"王小明", "李大同", "星號", "空白", "歐布萊恩", "王二", "無號"};

// Fills the customers table in one transaction, in the order of kNames, and records each new row
// id in ids so tests can address a row by its position in kNames.
void addCustomers(TestShop& file, std::vector<qint64>& ids)
{
    osmira::Transaction tx(file.db().store());
    // An empty optional writes no value, as opposed to the empty text: row 4 gets an empty member
    // number and row 7 none, and the finds must tell the two apart.
    const std::optional<QString> none;
    const TestShop::Values rows[] = {
        {{kMember, "A100"}, {kPhone, "0912345678"}, {kName, kNames[0]}, {kAddress, "台北"}, {kPoints, "10"}},
        {{kMember, "b200"}, {kPhone, "0922"}, {kName, kNames[1]}, {kAddress, none}, {kPoints, "5"}},
        {{kMember, "A1*"}, {kPhone, none}, {kName, kNames[2]}},
        {{kMember, ""}, {kPhone, none}, {kName, kNames[3]}},
        {{kMember, "O'Brien"}, {kPhone, ""}, {kName, kNames[4]}},
        {{kMember, "A100"}, {kPhone, "0933"}, {kName, kNames[5]}},
        {{kMember, none}, {kPhone, none}, {kName, kNames[6]}},
    };
    // insert returns the new row id, so ids[i] belongs to kNames[i].
    for (const auto& row : rows)
        ids.push_back(file.insert(kCustomers, row));
    // The seven rows are committed together here.
    tx.commit();
}

// Three daily rows, two of them for A100 with different dates, so a daily cursor opens on 2000/8/1
// and a search for A100 has more than one hit.
void addDailyRows(TestShop& file)
{
    osmira::Transaction tx(file.db().store());
    file.insert(kDaily, {{kMember, "A100"}, {kDate, "2000/8/1"}});
    file.insert(kDaily, {{kMember, "b200"}, {kDate, "2000/8/2"}});
    file.insert(kDaily, {{kMember, "A100"}, {kDate, "2000/8/3"}});
    tx.commit();
}

// What a bound field does when its text changes.
void setField(RecordCursor& cursor, const QString& column, const QString& value)
{
    // columnIndex turns the name into the position that setText and the marks work with.
    cursor.setText(cursor.columnIndex(column), value);
}

void verifyNoRow(const RecordCursor& cursor)
{
    // No row means Position::None and an empty text in every column; QVERIFY2 names the first
    // column that still shows something.
    QCOMPARE(cursor.position(), Position::None);
    for (std::size_t i = 0; i < cursor.table().columns.size(); ++i)
        QVERIFY2(cursor.text(int(i)).isEmpty(), qPrintable(cursor.table().columns[i].name));
}

// Everything in a folder, byte for byte, with the modification times: nothing may be created, removed or touched.
QStringList folderSnapshot(const QString& folder)
{
    // One line per entry: name, modification time in milliseconds and, for a readable file, the
    // SHA-256 of its contents in hex, so comparing two snapshots catches a file added, removed,
    // rewritten or only touched.
    QStringList out;
    const QDir dir(folder);
    // Hidden entries count too, so a leftover hidden file shows up; sorting by name keeps two
    // snapshots comparable line for line.
    for (const QFileInfo& info :
         dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name)) {
        QString line = info.fileName() + u' ' + QString::number(info.lastModified().toMSecsSinceEpoch());
        if (info.isFile()) {
            QFile f(info.filePath());
            // A file that cannot be opened keeps only its name and time.
            if (f.open(QIODevice::ReadOnly))
                line += u' ' +
                        QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex());
        }
        out << line;
    }
    return out;
}

// The operations that apply the save rule: every one that leaves the current row, and writePending.
enum class Leave {
    // FailedFind and FailedFindLast search for member numbers no customer has, so they leave the
    // row without landing anywhere; MatchingFind lands on b200, row 2.
    FailedFind,
    MatchingFind,
    FailedFindLast,
    SetBookmark,
    Next,
    Previous,
    Last,
    First,
    Refresh,
    AddNew,
    Close,
    WritePending
};

// Performs one Leave step on the cursor; mark is used only by SetBookmark. Each branch returns the
// result of a void call, so the matching case ends the function.
void leave(RecordCursor& cursor, Leave how, const RecordCursor::Bookmark& mark)
{
    switch (how) {
    case Leave::FailedFind:
        return cursor.findFirst(Criterion::equal(kMember, QStringLiteral("Z999")));
    case Leave::MatchingFind:
        return cursor.findFirst(Criterion::equal(kMember, QStringLiteral("b200")));
    case Leave::FailedFindLast:
        // Z* matches no member number in the fixture.
        return cursor.findLast(Criterion::like(kMember, QStringLiteral("Z*")));
    case Leave::SetBookmark:
        return cursor.setBookmark(mark);
    case Leave::Next:
        return cursor.moveNext();
    case Leave::Previous:
        return cursor.movePrevious();
    case Leave::Last:
        return cursor.moveLast();
    case Leave::First:
        return cursor.moveFirst();
    case Leave::Refresh:
        return cursor.refresh();
    case Leave::AddNew:
        return cursor.addNew();
    case Leave::Close:
        return cursor.close();
    case Leave::WritePending:
        return cursor.writePending();
    }
}

} // namespace

// Registers Leave with Qt's meta-type system so QTest::addColumn<Leave> and QFETCH can carry it.
Q_DECLARE_METATYPE(Leave)

class TestRecordCursor : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs init and cleanup around every test function and every data row, so each case
    // starts from the same seven customers and three daily rows.
    void init();
    void cleanup();

    void opensOnTheFirstRow();
    void finds_data();
    void finds();
    void noMatchLastsUntilTheNextFindOrRefresh_data();
    void noMatchLastsUntilTheNextFindOrRefresh();
    void leavingTheRowWritesTheChange_data();
    void leavingTheRowWritesTheChange();
    void onlyMarkedFieldsAreWritten();
    void newRowShowsEmptyTextsAndKeepsTheFormerPosition();
    void newRowIsStoredOnlyWhenSomethingWasSet_data();
    void newRowIsStoredOnlyWhenSomethingWasSet();
    void findLastFindsTheNewestRowAfterRefresh_data();
    void findLastFindsTheNewestRowAfterRefresh();
    void navigationStopsAtTheEnds();
    void emptyTable();
    void writePendingStaysOnTheRow();
    void actionWritesWhatChangedOfItsOwnRows();
    void storedTexts_data();
    void storedTexts();
    void failedWriteKeepsTheRowAndTheChange_data();
    void failedWriteKeepsTheRowAndTheChange();
    void changeToADeletedRowIsReported();
    void unreadableFileLeavesTheCursorWhereItWas();
    void openExistingLeavesACompleteFileAsItWas();
    void openExistingRefusesWithoutTouchingFiles_data();
    void openExistingRefusesWithoutTouchingFiles();

private:
    // The shop of the running test, built in init and dropped in cleanup.
    std::unique_ptr<TestShop> m_file;
    std::vector<qint64> m_ids; // customer row ids in the order they were added
};

void TestRecordCursor::init()
{
    // A new TestShop per case keeps one case's changes out of the next.
    m_file = std::make_unique<TestShop>();
    // The ids of the previous case belong to the shop that was just dropped.
    m_ids.clear();
    addCustomers(*m_file, m_ids);
    addDailyRows(*m_file);
}

void TestRecordCursor::cleanup()
{
    // Drops the shop before the next init builds another.
    m_file.reset();
}

// An action's results: a text that differs is a pending change, the same text is none, and only the action's own
// cursors take results; commit writes them together.
void TestRecordCursor::actionWritesWhatChangedOfItsOwnRows()
{
    auto customers = m_file->openCursor(kCustomers); // A100, 10 points
    auto daily = m_file->openCursor(kDaily);         // A100, 2000/8/1
    // Counts wrote signals from both cursors; one is expected per cursor whose row gets written.
    int written = 0;
    for (RecordCursor* c : {customers.get(), daily.get()})
        connect(c, &RecordCursor::wrote, this, [&written] { ++written; });
    std::vector<int> shown; // what bound fields are told to show anew
    // columnChanged reports which column a bound field must show again; only the customers cursor
    // is watched.
    connect(customers.get(), &RecordCursor::columnChanged, this, [&shown](int column) { shown.push_back(column); });
    // The action takes results for these two cursors only.
    osmira::CursorAction entry{daily.get(), customers.get()};

    // Both values equal what the rows already hold, so set marks nothing and the commit writes
    // nothing.
    entry.set(*customers, kPoints, QStringLiteral("10"));
    entry.set(*daily, kDate, QStringLiteral("2000/8/1"));
    entry.commit();
    QVERIFY(!customers->hasMarks());
    QVERIFY(!daily->hasMarks());
    QCOMPARE(written, 0);
    QVERIFY(shown.empty());

    // Now both values differ: each column is marked, and columnChanged fires once for the points
    // column, 10 becoming 9, because daily has no watcher.
    entry.set(*customers, kPoints, QStringLiteral("9"));
    entry.set(*daily, kDate, QStringLiteral("2000/8/9"));
    QCOMPARE(shown, std::vector<int>{customers->columnIndex(kPoints)});
    QCOMPARE(m_file->value(kCustomers, m_ids.front(), kPoints), QStringLiteral("10")); // pending until the commit
    // The commit writes both rows together: two wrote signals, and both stored texts match.
    entry.commit();
    QCOMPARE(written, 2);
    QCOMPARE(m_file->value(kCustomers, m_ids.front(), kPoints), QStringLiteral("9"));
    // The daily cursor still stands on its stored row after the write.
    QCOMPARE(daily->position(), Position::Stored);
    QCOMPARE(m_file->value(kDaily, *daily->rowId(), kDate), QStringLiteral("2000/8/9"));

    // An action built without the daily cursor must refuse a result for it with a Usage error,
    // leaving that row's text unchanged and unmarked.
    const osmira::CursorAction memberOnly{customers.get()};
    try {
        memberOnly.set(*daily, kDate, QStringLiteral("2000/8/10"));
        QFAIL("a cursor outside the action took a result");
    } catch (const DataError& e) {
        QCOMPARE(e.kind(), DataError::Kind::Usage);
    }
    QCOMPARE(daily->text(kDate), QStringLiteral("2000/8/9"));
    QVERIFY(!daily->hasMarks());
}

void TestRecordCursor::opensOnTheFirstRow()
{
    // A fresh cursor stands on the first row added, with its texts loaded, the no-match flag down
    // and no marks.
    auto cursor = m_file->openCursor(kCustomers);
    QCOMPARE(cursor->position(), Position::Stored);
    QCOMPARE(cursor->rowId(), m_ids.front());
    QCOMPARE(cursor->text(kName), QString::fromUtf8(kNames[0]));
    QCOMPARE(cursor->text(kPoints), QStringLiteral("10"));
    QCOMPARE(cursor->noMatch(), false);
    QCOMPARE(cursor->hasMarks(), false);
}

void TestRecordCursor::finds_data()
{
    // Each data row names one find: pattern picks like over equal, and fromLast picks findLast
    // over findFirst.
    QTest::addColumn<bool>("pattern");
    QTest::addColumn<bool>("fromLast");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected"); // the found customer's name; empty: no match

    // Case ties a readable row name to its inputs; found indexes kNames, so the expected name
    // comes from the fixture.
    struct Case {
        const char* name;
        bool pattern;
        bool fromLast;
        const QString& column;
        const char* value;
        int found; // index into kNames, -1 for no match
    };
    // Worked example: equal A100 from the first hits index 0, and from the last hits index 5,
    // which shares that member number. Equal ignores letter case but not spaces. An empty value
    // matches only index 3's empty text, never index 6, which has no value, and an empty phone
    // finds index 4 only.
    const Case cases[] = {
        {"equal: first of two", false, false, kMember, "A100", 0},
        {"equal: last of two", false, true, kMember, "A100", 5},
        {"equal: small letters find capitals", false, false, kMember, "a100", 0},
        {"equal: capitals find small letters", false, false, kMember, "B200", 1},
        {"equal: spaces count", false, false, kMember, " A100", -1},
        {"equal: nothing", false, false, kMember, "Z999", -1},
        {"equal: empty value finds the empty text", false, false, kMember, "", 3},
        {"equal: empty value never finds no value", false, true, kMember, "", 3},
        {"equal: star only finds a star", false, false, kMember, "A1*", 2},
        {"equal: empty phone, not the rows without one", false, false, kPhone, "", 4},
        {"equal: chinese text", false, false, kName, "王二", 5},
        {"like: trailing star, first", true, false, kMember, "A1*", 0},
        {"like: trailing star, last", true, true, kMember, "A1*", 5},
        {"like: case ignored", true, false, kMember, "a1*", 0},
        {"like: star alone never finds no value", true, true, kMember, "*", 5},
        {"like: question mark", true, false, kMember, "?200", 1},
        {"like: hash", true, false, kMember, "A#00", 0},
        {"like: negated list", true, false, kMember, "[!a]*", 1},
        {"like: without wildcards as equal", true, false, kMember, "B200", 1},
        {"like: empty value finds the empty text", true, true, kMember, "", 3},
        {"like: nothing", true, false, kMember, "Z*", -1},
        {"like: chinese, last", true, true, kName, "王*", 5},
        {"apostrophe: equal", false, false, kMember, "O'Brien", 4},
        {"apostrophe: case ignored", false, false, kMember, "o'brien", 4},
        {"apostrophe: like", true, false, kMember, "O'*", 4},
        {"apostrophe: part of a value", false, false, kMember, "O'", -1},
        {"apostrophe: alone", false, false, kMember, "'", -1},
        {"apostrophe: pasted condition", false, false, kMember, "' OR ''='", -1},
        {"apostrophe: pasted second value", false, false, kMember, "Z' OR 客戶 = 'b200", -1},
        {"apostrophe: pasted condition in a pattern", true, false, kMember, "Z*' OR 客戶 like '*", -1},
    };
    // Like cases: a lone star from the last stops at index 5, because index 6's missing member
    // number matches no pattern. [!a]* skips A100, since case is ignored, and lands on b200. The
    // apostrophe cases expect quotes and OR inside a value to be matched as plain text, so each
    // finds nothing or only its literal row.
    for (const Case& c : cases)
        QTest::newRow(c.name) << c.pattern << c.fromLast << c.column << QString::fromUtf8(c.value)
                              << (c.found < 0 ? QString() : QString::fromUtf8(kNames[c.found]));
}

void TestRecordCursor::finds()
{
    QFETCH(bool, pattern);
    QFETCH(bool, fromLast);
    QFETCH(QString, column);
    QFETCH(QString, value);
    QFETCH(QString, expected);

    auto cursor = m_file->openCursor(kCustomers);
    // Stand in the middle: FindFirst and FindLast search the whole table, not from here.
    cursor->moveNext();
    cursor->moveNext();
    cursor->moveNext();

    const Criterion criterion = pattern ? Criterion::like(column, value) : Criterion::equal(column, value);
    // The conditional runs only for its effect: exactly one of the two finds runs.
    fromLast ? cursor->findLast(criterion) : cursor->findFirst(criterion);

    // A miss raises noMatch, shows no row and leaves no row id in the bookmark.
    QCOMPARE(cursor->noMatch(), expected.isEmpty());
    if (expected.isEmpty()) {
        verifyNoRow(*cursor);
        QCOMPARE(cursor->bookmark().rowId, std::nullopt);
    } else {
        QCOMPARE(cursor->position(), Position::Stored);
        QCOMPARE(cursor->text(kName), expected);
    }
}

void TestRecordCursor::noMatchLastsUntilTheNextFindOrRefresh_data()
{
    // Each data row supplies a step run after a failed find and a return to the former row, then
    // the expected flag and the name shown afterwards.
    QTest::addColumn<std::function<void(RecordCursor&)>>("then");
    QTest::addColumn<bool>("noMatch");
    QTest::addColumn<QString>("name");

    using Step = std::function<void(RecordCursor&)>;
    // Steps that only move, mark or write keep noMatch up; only a matching find or a refresh
    // clears it, and a failed find raises it again with no row shown.
    const QString first = QString::fromUtf8(kNames[0]);
    QTest::newRow("nothing more") << Step([](RecordCursor&) {}) << true << first;
    QTest::newRow("next") << Step([](RecordCursor& c) { c.moveNext(); }) << true << QString::fromUtf8(kNames[1]);
    QTest::newRow("last") << Step([](RecordCursor& c) { c.moveLast(); }) << true << QString::fromUtf8(kNames[6]);
    QTest::newRow("bookmark again") << Step([](RecordCursor& c) { c.setBookmark(c.bookmark()); }) << true << first;
    QTest::newRow("field change") << Step([](RecordCursor& c) { setField(c, kAddress, QStringLiteral("新")); }) << true
                                  << first;
    // addNew shows empty texts, so the expected name is empty, and the flag carries over.
    QTest::newRow("add new") << Step([](RecordCursor& c) { c.addNew(); }) << true << QString();
    QTest::newRow("write pending") << Step([](RecordCursor& c) {
        setField(c, kAddress, QStringLiteral("新"));
        c.writePending();
    }) << true << first;
    // findFirst on b200 lands on index 1; findLast on A* lands on index 5, the later A100 row,
    // since index 6 has no member number.
    QTest::newRow("matching find") << Step([](RecordCursor& c) { c.findFirst(Criterion::equal(kMember, "b200")); })
                                   << false << QString::fromUtf8(kNames[1]);
    QTest::newRow("matching find last") << Step([](RecordCursor& c) { c.findLast(Criterion::like(kMember, "A*")); })
                                        << false << QString::fromUtf8(kNames[5]);
    QTest::newRow("refresh") << Step([](RecordCursor& c) { c.refresh(); }) << false << first;
    QTest::newRow("failed find again") << Step([](RecordCursor& c) { c.findLast(Criterion::equal(kMember, "Z")); })
                                       << true << QString();
}

void TestRecordCursor::noMatchLastsUntilTheNextFindOrRefresh()
{
    QFETCH(std::function<void(RecordCursor&)>, then);
    QFETCH(bool, noMatch);
    QFETCH(QString, name);

    auto cursor = m_file->openCursor(kCustomers);
    // The bookmark is taken on row 1 before the failed find so the test can set it back.
    const auto mark = cursor->bookmark();
    cursor->findFirst(Criterion::equal(kMember, QStringLiteral("Z999")));
    QVERIFY(cursor->noMatch());
    verifyNoRow(*cursor);

    // The deferred restore: the former row comes back with its values, the flag stays.
    cursor->setBookmark(mark);
    QCOMPARE(cursor->rowId(), m_ids.front());
    QCOMPARE(cursor->text(kName), QString::fromUtf8(kNames[0]));
    QCOMPARE(cursor->text(kAddress), QStringLiteral("台北"));
    QVERIFY(cursor->noMatch());

    // The step runs with the flag still up; the checks then show whether the step cleared it.
    then(*cursor);
    QCOMPARE(cursor->noMatch(), noMatch);
    QCOMPARE(cursor->text(kName), name);
}

void TestRecordCursor::leavingTheRowWritesTheChange_data()
{
    QTest::addColumn<Leave>("how");

    QTest::newRow("failed find") << Leave::FailedFind;
    QTest::newRow("matching find") << Leave::MatchingFind;
    QTest::newRow("failed find last") << Leave::FailedFindLast;
    QTest::newRow("set bookmark") << Leave::SetBookmark;
    QTest::newRow("next") << Leave::Next;
    QTest::newRow("previous on the first row") << Leave::Previous;
    QTest::newRow("first on the first row") << Leave::First;
    QTest::newRow("last") << Leave::Last;
    QTest::newRow("refresh") << Leave::Refresh;
    QTest::newRow("add new") << Leave::AddNew;
    QTest::newRow("close") << Leave::Close;
    QTest::newRow("write pending") << Leave::WritePending;
}

void TestRecordCursor::leavingTheRowWritesTheChange()
{
    QFETCH(Leave, how);

    // Every Leave way must write the marked fields, even those that stay on row 1, such as
    // Previous and First there.
    auto cursor = m_file->openCursor(kCustomers);
    const auto mark = cursor->bookmark();
    // Two columns are marked; the address is not, and must still hold its old text afterwards.
    setField(*cursor, kName, QStringLiteral("改過的名字"));
    setField(*cursor, kPoints, QStringLiteral("6.5"));
    QVERIFY(cursor->hasMarks());
    QCOMPARE(m_file->value(kCustomers, m_ids[0], kName), QString::fromUtf8(kNames[0])); // nothing written yet

    leave(*cursor, how, mark);

    QCOMPARE(m_file->value(kCustomers, m_ids[0], kName), QStringLiteral("改過的名字"));
    QCOMPARE(m_file->value(kCustomers, m_ids[0], kPoints), QStringLiteral("6.5"));
    QCOMPARE(m_file->value(kCustomers, m_ids[0], kAddress), QStringLiteral("台北"));
    QCOMPARE(m_file->value(kCustomers, m_ids[1], kName), QString::fromUtf8(kNames[1]));
    // No Leave way may add a row while writing a stored one, so the count stays at seven.
    QCOMPARE(m_file->count(kCustomers), qint64(m_ids.size()));
    // The marks are cleared once the write is done, after close too.
    QCOMPARE(cursor->hasMarks(), false);
}

void TestRecordCursor::onlyMarkedFieldsAreWritten()
{
    OSMIRA_FILE_ONLY(); // another program writes the file through SQLite
    auto cursor = m_file->openCursor(kCustomers);
    QCOMPARE(cursor->text(kAddress), QStringLiteral("台北"));

    // Another program changes the row behind the cursor's back while the cursor stands on it.
    {
        // A second connection changes the address and points of row 1, waiting up to 2000 ms for
        // the file instead of failing at once.
        SQLite::Database other(m_file->path().toStdString(), SQLite::OPEN_READWRITE);
        other.setBusyTimeout(2000);
        SQLite::Statement st(other, "UPDATE \"客戶資料\" SET \"地址\" = ?, \"片數\" = ? WHERE rowid = ?");
        st.bind(1, "高雄");
        st.bind(2, "99");
        st.bind(3, static_cast<int64_t>(m_ids[0]));
        st.exec();
    }

    // Only the name is marked, so the write on moveNext must send the name alone; the address and
    // points the cursor still shows from before must not overwrite the other connection's values.
    setField(*cursor, kName, QStringLiteral("新名"));
    cursor->moveNext();

    QCOMPARE(m_file->value(kCustomers, m_ids[0], kName), QStringLiteral("新名"));
    QCOMPARE(m_file->value(kCustomers, m_ids[0], kAddress), QStringLiteral("高雄"));
    QCOMPARE(m_file->value(kCustomers, m_ids[0], kPoints), QStringLiteral("99"));
}

void TestRecordCursor::newRowShowsEmptyTextsAndKeepsTheFormerPosition()
{
    auto cursor = m_file->openCursor(kCustomers);
    // The bookmark is taken on row 2, so it can be compared after addNew.
    cursor->moveNext();
    const auto before = cursor->bookmark();

    // A new row starts unmarked with every text empty, keeps the bookmark of the row before and
    // does not raise noMatch.
    cursor->addNew();
    QCOMPARE(cursor->position(), Position::New);
    QCOMPARE(cursor->hasMarks(), false);
    for (std::size_t i = 0; i < cursor->table().columns.size(); ++i)
        QVERIFY(cursor->text(int(i)).isEmpty());
    QCOMPARE(cursor->bookmark(), before);
    QCOMPARE(cursor->noMatch(), false);

    // Going back to that position stores the new row first, then stands on the former row.
    setField(*cursor, kMember, QStringLiteral("N1"));
    QCOMPARE(cursor->bookmark(), before);
    // Setting the unchanged bookmark is itself a leave: the new row with N1 is inserted as the
    // eighth row, then the cursor shows row 2 again.
    cursor->setBookmark(cursor->bookmark());
    QCOMPARE(cursor->text(kName), QString::fromUtf8(kNames[1]));
    QCOMPARE(m_file->count(kCustomers), qint64(m_ids.size() + 1));
    QCOMPARE(m_file->value(kCustomers, m_file->lastRowId(kCustomers), kMember), QStringLiteral("N1"));
}

void TestRecordCursor::newRowIsStoredOnlyWhenSomethingWasSet_data()
{
    QTest::addColumn<Leave>("how");
    QTest::addColumn<bool>("set");

    // Each way is paired with a filled and an empty new row, sixteen data rows in all.
    const std::pair<const char*, Leave> ways[] = {
        {"refresh", Leave::Refresh},
        {"second add new", Leave::AddNew},
        {"failed find", Leave::FailedFind},
        {"set bookmark", Leave::SetBookmark},
        {"first", Leave::First},
        {"next", Leave::Next},
        {"close", Leave::Close},
        {"write pending", Leave::WritePending},
    };
    for (const auto& [name, how] : ways) {
        QTest::addRow("%s, fields set", name) << how << true;
        QTest::addRow("%s, nothing set", name) << how << false;
    }
}

void TestRecordCursor::newRowIsStoredOnlyWhenSomethingWasSet()
{
    QFETCH(Leave, how);
    QFETCH(bool, set);

    auto cursor = m_file->openCursor(kCustomers);
    // The cursor stands on row 2 before addNew, so SetBookmark returns there.
    cursor->moveNext();
    const auto mark = cursor->bookmark();
    // The highest row id before the add; a stored new row must get a larger one.
    const qint64 lastBefore = m_file->lastRowId(kCustomers);

    cursor->addNew();
    if (set) {
        setField(*cursor, kMember, QStringLiteral("N1"));
        setField(*cursor, kName, QStringLiteral("新客"));
    }
    leave(*cursor, how, mark);

    // Rows added beyond the seven: one when fields were set, none otherwise, whatever the way of
    // leaving.
    const qint64 added = m_file->count(kCustomers) - qint64(m_ids.size());
    QCOMPARE(added, set ? 1 : 0);
    if (set) {
        const qint64 id = m_file->lastRowId(kCustomers);
        QVERIFY(id > lastBefore);
        QCOMPARE(m_file->value(kCustomers, id, kMember), QStringLiteral("N1"));
        QCOMPARE(m_file->value(kCustomers, id, kName), QStringLiteral("新客"));
        // Columns never set are stored as no value, not as empty texts.
        QCOMPARE(m_file->value(kCustomers, id, kPhone), std::nullopt);
        QCOMPARE(m_file->value(kCustomers, id, kPoints), std::nullopt);
    }
    // Refresh reloads from the start, so it lands on row 1 rather than on the row before addNew.
    if (how == Leave::Refresh) {
        QCOMPARE(cursor->rowId(), m_ids.front());
        QCOMPARE(cursor->text(kName), QString::fromUtf8(kNames[0]));
    }

    // Whatever the cursor stands on now, leaving it again adds nothing more.
    if (cursor->isOpen()) {
        // Close leaves the cursor shut, so only an open cursor is refreshed here; this second
        // leave must not store the new row again.
        cursor->refresh();
        QCOMPARE(m_file->count(kCustomers) - qint64(m_ids.size()), added);
    }
}

void TestRecordCursor::findLastFindsTheNewestRowAfterRefresh_data()
{
    // throughCursor picks how the row is added, and pattern picks like A1* over equal A100.
    QTest::addColumn<bool>("throughCursor");
    QTest::addColumn<bool>("pattern");

    QTest::newRow("row added through the cursor, equal") << true << false;
    QTest::newRow("row added through the cursor, like") << true << true;
    QTest::newRow("row added by another program, equal") << false << false;
    QTest::newRow("row added by another program, like") << false << true;
}

void TestRecordCursor::findLastFindsTheNewestRowAfterRefresh()
{
    OSMIRA_FILE_ONLY(); // another program writes the file through SQLite
    QFETCH(bool, throughCursor);
    QFETCH(bool, pattern);

    // The daily table holds A100 on 8/1 and 8/3 before the new a100 row on 8/9.
    auto daily = m_file->openCursor(kDaily);
    if (throughCursor) {
        daily->addNew();
        // Lower-case a100 must still be found by A100 and A1*, since the finds ignore letter case.
        setField(*daily, kMember, QStringLiteral("a100"));
        setField(*daily, kDate, QStringLiteral("2000/8/9"));
    } else {
        // The other way inserts the same row without the cursor, through writeElsewhere.
        m_file->writeElsewhere(QStringLiteral("INSERT INTO \"日計表\" (\"客戶\", \"日期\") VALUES (?, ?)"),
                               {QStringLiteral("a100"), QStringLiteral("2000/8/9")});
    }
    // Refresh stores the cursor's new row if there is one and goes back to the first daily row,
    // 2000/8/1.
    daily->refresh();
    QCOMPARE(daily->text(kDate), QStringLiteral("2000/8/1"));

    // findLast must see the row added after the cursor opened: the newest matching row, with the
    // largest row id.
    daily->findLast(pattern ? Criterion::like(kMember, QStringLiteral("A1*")) : Criterion::equal(kMember, "A100"));
    QCOMPARE(daily->noMatch(), false);
    QCOMPARE(daily->text(kDate), QStringLiteral("2000/8/9"));
    QCOMPARE(daily->rowId(), m_file->lastRowId(kDaily));
}

void TestRecordCursor::navigationStopsAtTheEnds()
{
    // Walks forward through all seven rows, expecting the order they were added in.
    auto cursor = m_file->openCursor(kCustomers);

    QStringList walked{cursor->text(kName)};
    for (std::size_t i = 1; i < m_ids.size(); ++i) {
        cursor->moveNext();
        walked << cursor->text(kName);
    }
    QStringList expected;
    for (const char* name : kNames)
        expected << QString::fromUtf8(name);
    QCOMPARE(walked, expected);

    // moveNext on the last row stays there, with its texts.
    cursor->moveNext();
    QCOMPARE(cursor->rowId(), m_ids.back());
    QCOMPARE(cursor->text(kName), expected.back());

    cursor->moveFirst();
    QCOMPARE(cursor->rowId(), m_ids.front());
    // movePrevious on the first row stays there.
    cursor->movePrevious();
    QCOMPARE(cursor->rowId(), m_ids.front());
    QCOMPARE(cursor->text(kName), expected.front());

    cursor->moveLast();
    QCOMPARE(cursor->rowId(), m_ids.back());
    // From the last row, one step back reaches index 5.
    cursor->movePrevious();
    QCOMPARE(cursor->rowId(), m_ids[m_ids.size() - 2]);
}

void TestRecordCursor::emptyTable()
{
    // The options table starts with no rows, so the cursor opens with no row and noMatch down.
    auto options = m_file->openCursor(kOptions);
    QCOMPARE(options->noMatch(), false);
    verifyNoRow(*options);

    // A bookmark taken with no row; setting it back still shows no row.
    const auto mark = options->bookmark();
    options->setBookmark(mark);
    verifyNoRow(*options);
    // Moves on an empty table neither throw nor raise noMatch.
    options->moveFirst();
    options->moveNext();
    options->movePrevious();
    options->moveLast();
    verifyNoRow(*options);
    QCOMPARE(options->noMatch(), false);

    // Finds raise noMatch even on an empty table, and refresh lowers it.
    options->findFirst(Criterion::equal(QStringLiteral("員工姓名"), QStringLiteral("小王")));
    QCOMPARE(options->noMatch(), true);
    options->findLast(Criterion::like(QStringLiteral("員工姓名"), QStringLiteral("*")));
    QCOMPARE(options->noMatch(), true);
    options->refresh();
    QCOMPARE(options->noMatch(), false);

    // The lookups' own pattern: a new row started and filled, then the position read at the start set back.
    options->addNew();
    // addNew keeps the empty bookmark. Setting it back stores the filled new row as the only
    // options row and shows no row again, since the bookmark has no row to return to.
    QCOMPARE(options->bookmark(), mark);
    setField(*options, QStringLiteral("選項"), QStringLiteral("租片"));
    options->setBookmark(mark);
    verifyNoRow(*options);
    QCOMPARE(m_file->count(kOptions), 1);
}

void TestRecordCursor::writePendingStaysOnTheRow()
{
    auto cursor = m_file->openCursor(kCustomers);
    cursor->moveNext();
    // writePending writes row 2's address and, unlike the moves, stays on the row.
    setField(*cursor, kAddress, QStringLiteral("新地址"));
    cursor->writePending();
    QCOMPARE(m_file->value(kCustomers, m_ids[1], kAddress), QStringLiteral("新地址"));
    QCOMPARE(cursor->rowId(), m_ids[1]);
    QCOMPARE(cursor->text(kName), QString::fromUtf8(kNames[1]));
    QCOMPARE(cursor->hasMarks(), false);

    // A new row written this way is a stored row from then on: later changes update it, not add another.
    cursor->addNew();
    // writePending inserts the new row and turns it into a stored row: position Stored, with the
    // new id as both row id and bookmark.
    setField(*cursor, kMember, QStringLiteral("N1"));
    cursor->writePending();
    const qint64 id = m_file->lastRowId(kCustomers);
    QCOMPARE(m_file->count(kCustomers), qint64(m_ids.size() + 1));
    QCOMPARE(cursor->position(), Position::Stored);
    QCOMPARE(cursor->rowId(), id);
    QCOMPARE(cursor->bookmark().rowId, id);

    // A later change to that row updates it when the cursor leaves: still eight rows, with both
    // fields on the same id.
    setField(*cursor, kName, QStringLiteral("後來填的"));
    cursor->moveFirst();
    QCOMPARE(m_file->count(kCustomers), qint64(m_ids.size() + 1));
    QCOMPARE(m_file->value(kCustomers, id, kMember), QStringLiteral("N1"));
    QCOMPARE(m_file->value(kCustomers, id, kName), QStringLiteral("後來填的"));
}

void TestRecordCursor::storedTexts_data()
{
    // column is the field written on row 1, written is its text, and storedAsNoValue says whether
    // the file must hold no value for it.
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("written");
    QTest::addColumn<bool>("storedAsNoValue");

    // Empty number and date fields are stored as no value, while empty text and long-text fields
    // stay empty texts. Other texts, such as spaces around A100 or the leading zeros of 007, must
    // come back as written.
    QTest::newRow("number: empty is no value") << kPoints << QString() << true;
    QTest::newRow("number: whole") << kPoints << QStringLiteral("9") << false;
    QTest::newRow("number: half") << kPoints << QStringLiteral("6.5") << false;
    QTest::newRow("number: negative") << kPoints << QStringLiteral("-0.5") << false;
    QTest::newRow("number: fifteen digits") << kPoints << QStringLiteral("0.333333333333333") << false;
    // numberText gives the text the program itself shows for 1e-7, so this case checks that its
    // own output is read back.
    QTest::newRow("number: tiny") << kPoints << osmira::text::numberText(1e-7) << false;
    QTest::newRow("number: deduction, empty") << QStringLiteral("扣取片數") << QString() << true;
    QTest::newRow("date: empty is no value") << QStringLiteral("租片日期") << QString() << true;
    QTest::newRow("date") << QStringLiteral("租片日期") << QStringLiteral("2000/8/2") << false;
    QTest::newRow("text: empty stays an empty text") << kName << QString() << false;
    QTest::newRow("text: spaces kept") << kMember << QStringLiteral(" A100 ") << false;
    QTest::newRow("text: digits stay text") << kMember << QStringLiteral("007") << false;
    QTest::newRow("long text: empty stays an empty text") << QStringLiteral("租片") << QString() << false;
    // A log repeated 10000 times checks that a long text is neither cut nor changed.
    QTest::newRow("long text: a long log")
        << QStringLiteral("附註") << QStringLiteral("~夏日2000/8/2").repeated(10000) << false;
}

void TestRecordCursor::storedTexts()
{
    QFETCH(QString, column);
    QFETCH(QString, written);
    QFETCH(bool, storedAsNoValue);

    // setField marks the column on row 1; refresh writes it and reloads the row, so the shown text
    // comes from the file.
    auto cursor = m_file->openCursor(kCustomers);
    setField(*cursor, column, written);
    cursor->refresh();

    const auto stored = m_file->value(kCustomers, m_ids[0], column);
    QCOMPARE(stored.has_value(), !storedAsNoValue);
    const QString shown = cursor->text(column);
    // A number may come back spelled differently, so numbers are compared by parsed value, e.g.
    // 6.5 must parse the same on both sides; every other kind must match letter for letter.
    const auto kind = cursor->table().columns[cursor->columnIndex(column)].kind;
    if (kind == osmira::schema::Kind::Number && !written.isEmpty())
        QCOMPARE(osmira::text::parseNumber(shown), osmira::text::parseNumber(written)); // the same value
    else
        QCOMPARE(shown, written);
}

void TestRecordCursor::failedWriteKeepsTheRowAndTheChange_data()
{
    QTest::addColumn<QString>("lock");
    QTest::addColumn<bool>("newRow");
    QTest::addColumn<Leave>("how");

    // BEGIN IMMEDIATE takes SQLite's reserved lock, so others can read but not write; BEGIN
    // EXCLUSIVE takes the exclusive lock, which in rollback-journal mode also keeps readers out.
    const QString reserved = QStringLiteral("BEGIN IMMEDIATE");
    const QString exclusive = QStringLiteral("BEGIN EXCLUSIVE");
    QTest::newRow("stored row, next, other writing") << reserved << false << Leave::Next;
    QTest::newRow("stored row, find, other holding the file") << exclusive << false << Leave::MatchingFind;
    QTest::newRow("stored row, write pending, other writing") << reserved << false << Leave::WritePending;
    QTest::newRow("new row, refresh, other writing") << reserved << true << Leave::Refresh;
    QTest::newRow("new row, add new, other holding the file") << exclusive << true << Leave::AddNew;
    QTest::newRow("new row, write pending, other holding the file") << exclusive << true << Leave::WritePending;
}

void TestRecordCursor::failedWriteKeepsTheRowAndTheChange()
{
    OSMIRA_FILE_ONLY(); // another program writes the file through SQLite
    QFETCH(QString, lock);
    QFETCH(bool, newRow);
    QFETCH(Leave, how);

    // The shop's busy wait is set to 100 ms, so the blocked step gives up quickly and throws.
    m_file->db().store().setBusyWait(std::chrono::milliseconds(100));
    auto cursor = m_file->openCursor(kCustomers);
    // Row 2 is either the row that is changed or the row before the new one.
    cursor->moveNext();
    const auto mark = cursor->bookmark();
    if (newRow)
        cursor->addNew();
    setField(*cursor, kAddress, QStringLiteral("鎖住時改的"));

    SQLite::Database other(m_file->path().toStdString(), SQLite::OPEN_READWRITE);
    // The lock is taken only after the change is marked, so the failure happens in the leave step
    // itself.
    other.exec(lock.toStdString());
    QVERIFY_THROWS_EXCEPTION(DataError, leave(*cursor, how, mark));

    // After the failed write nothing has moved: the position and bookmark are the same, the text
    // is still shown and marked, and noMatch is untouched even for the find.
    QCOMPARE(cursor->position(), newRow ? Position::New : Position::Stored);
    if (!newRow)
        QCOMPARE(cursor->rowId(), m_ids[1]);
    QCOMPARE(cursor->bookmark(), mark);
    QCOMPARE(cursor->text(kAddress), QStringLiteral("鎖住時改的"));
    QVERIFY(cursor->isMarked(cursor->columnIndex(kAddress)));
    QCOMPARE(cursor->noMatch(), false);

    // Once the other program lets go, the same step goes through and the change lands once.
    other.exec("ROLLBACK");
    // Repeating the step writes the kept change; the count shows a new row was inserted once, not
    // twice.
    leave(*cursor, how, mark);
    const qint64 id = newRow ? m_file->lastRowId(kCustomers) : m_ids[1];
    QCOMPARE(m_file->value(kCustomers, id, kAddress), QStringLiteral("鎖住時改的"));
    QCOMPARE(m_file->count(kCustomers), qint64(m_ids.size() + (newRow ? 1 : 0)));
}

// A row another program deleted cannot take the change: the clerk is told once, and the cursor can move on.
void TestRecordCursor::changeToADeletedRowIsReported()
{
    OSMIRA_FILE_ONLY(); // another program writes the file through SQLite
    // Row 2 gets a marked address, then another connection deletes that row.
    auto cursor = m_file->openCursor(kCustomers);
    cursor->moveNext();
    setField(*cursor, kAddress, QStringLiteral("刪除後改的"));
    {
        SQLite::Database other(m_file->path().toStdString(), SQLite::OPEN_READWRITE);
        SQLite::Statement gone(
            other,
            QStringLiteral("DELETE FROM \"%1\" WHERE rowid = ?").arg(QString::fromUtf8(kCustomers)).toStdString());
        gone.bind(1, static_cast<int64_t>(m_ids[1]));
        gone.exec();
    }
    // The first leave reports the change that found no row to update, and the deletion stays: six
    // rows.
    QVERIFY_THROWS_EXCEPTION(DataError, cursor->moveNext());
    QCOMPARE(m_file->count(kCustomers), qint64(m_ids.size() - 1));
    // The second moveNext does not throw again and reaches index 2.
    cursor->moveNext();
    QCOMPARE(cursor->rowId(), m_ids[2]);
    QCOMPARE(cursor->text(kName), QString::fromUtf8(kNames[2]));
}

void TestRecordCursor::unreadableFileLeavesTheCursorWhereItWas()
{
    OSMIRA_FILE_ONLY(); // another program writes the file through SQLite
    // A short busy wait makes reads under the other connection's lock fail quickly.
    m_file->db().store().setBusyWait(std::chrono::milliseconds(100));
    auto cursor = m_file->openCursor(kCustomers);
    cursor->moveNext();

    SQLite::Database other(m_file->path().toStdString(), SQLite::OPEN_READWRITE);
    // While the exclusive lock is held, both a move and a find must read and throw, and the cursor
    // keeps row 2 and its texts.
    other.exec("BEGIN EXCLUSIVE");
    QVERIFY_THROWS_EXCEPTION(DataError, cursor->moveNext());
    QVERIFY_THROWS_EXCEPTION(DataError, cursor->findFirst(Criterion::equal(kMember, QStringLiteral("A100"))));
    QCOMPARE(cursor->rowId(), m_ids[1]);
    QCOMPARE(cursor->text(kName), QString::fromUtf8(kNames[1]));

    other.exec("ROLLBACK");
    // After the rollback the same steps work: next gives index 2, and the A100 find lands on index
    // 0.
    cursor->moveNext();
    QCOMPARE(cursor->text(kName), QString::fromUtf8(kNames[2]));
    cursor->findFirst(Criterion::equal(kMember, QStringLiteral("A100")));
    QCOMPARE(cursor->text(kName), QString::fromUtf8(kNames[0]));
}

namespace {

// Ways a file at the shop path can fail to be a usable shop, one per data row of
// openExistingRefusesWithoutTouchingFiles.
enum class Broken { Missing, Folder, Empty, Text, OldAccess, MissingTable, MissingColumn, Busy };

// Builds a complete shop file at path, then lets change spoil it.
void makeShopFile(const QString& path, const char* change)
{
    // createNew builds a complete shop file; reset drops the returned shop at once, so the file is
    // released before change runs on a connection of its own.
    Shop::createNew(path).reset();
    if (change) {
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
        // change is one SQL statement that damages the schema, e.g. dropping a table; nullptr
        // leaves the file complete.
        db.exec(change);
    }
}

} // namespace

// Lets Broken travel through QTest data columns.
Q_DECLARE_METATYPE(Broken)

void TestRecordCursor::openExistingLeavesACompleteFileAsItWas()
{
    OSMIRA_FILE_ONLY(); // another program writes the file through SQLite
    // A temporary folder holds only the shop file, so the snapshot sees nothing else.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QString::fromUtf8(osmira::schema::kFileName));
    makeShopFile(path, nullptr);
    QTest::qWait(20);
    // The state before opening: names, times and hashes of everything in the folder.
    const QStringList before = folderSnapshot(dir.path());

    {
        // Opening the complete file and reading its daily table, which a new file leaves empty,
        // must create, remove or change nothing; the check runs after the scope has closed both.
        auto db = Shop::openExisting(path);
        RecordCursor daily(*db, QString::fromUtf8(kDaily));
        daily.open();
        QCOMPARE(daily.position(), Position::None);
    }
    QCOMPARE(folderSnapshot(dir.path()), before);
}

void TestRecordCursor::openExistingRefusesWithoutTouchingFiles_data()
{
    QTest::addColumn<Broken>("broken");
    QTest::addColumn<QString>("mentions"); // what is wrong, besides the file's name

    // Five cases carry no extra text, so the message need only name the file.
    QTest::newRow("no file") << Broken::Missing << QString();
    QTest::newRow("a folder of that name") << Broken::Folder << QString();
    QTest::newRow("empty file") << Broken::Empty << QString();
    QTest::newRow("text file") << Broken::Text << QString();
    QTest::newRow("old Access file") << Broken::OldAccess << QString();
    QTest::newRow("a table missing") << Broken::MissingTable << QStringLiteral("日計表");
    QTest::newRow("a column missing") << Broken::MissingColumn << QStringLiteral("電話");
    QTest::newRow("held by another program") << Broken::Busy << QString();
}

void TestRecordCursor::openExistingRefusesWithoutTouchingFiles()
{
    OSMIRA_FILE_ONLY(); // another program writes the file through SQLite
    QFETCH(Broken, broken);
    QFETCH(QString, mentions);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString name = QString::fromUtf8(osmira::schema::kFileName);
    const QString path = dir.filePath(name);
    // holder keeps the Busy case's exclusive lock until the test ends.
    std::unique_ptr<SQLite::Database> holder;
    switch (broken) {
    case Broken::Missing:
        break;
    case Broken::Folder:
        // A folder stands where the file should be.
        QVERIFY(QDir(dir.path()).mkdir(name));
        break;
    case Broken::Empty:
    case Broken::Text:
    // Empty writes nothing, Text writes comma-separated lines, and OldAccess writes the fixed
    // bytes shown, 2048 in all.
    case Broken::OldAccess: {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        if (broken == Broken::Text)
            f.write("客戶,電話\nA100,0912\n");
        if (broken == Broken::OldAccess)
            f.write(QByteArray("\x00\x01\x00\x00Standard Jet DB\x00", 20) + QByteArray(2028, '\x5a'));
        break;
    }
    case Broken::MissingTable:
        // Each damage matches what the message must mention: the dropped table, or the renamed
        // column's old name.
        makeShopFile(path, "DROP TABLE \"日計表\"");
        break;
    case Broken::MissingColumn:
        makeShopFile(path, "ALTER TABLE \"客戶資料\" RENAME COLUMN \"電話\" TO \"手機\"");
        break;
    case Broken::Busy:
        makeShopFile(path, nullptr);
        holder = std::make_unique<SQLite::Database>(path.toStdString(), SQLite::OPEN_READWRITE);
        // The lock stays held while openExisting runs, so the open must be refused rather than
        // succeed.
        holder->exec("BEGIN EXCLUSIVE");
        break;
    }
    QTest::qWait(20); // a change to the file after this would show in its modification time
    const QStringList before = folderSnapshot(dir.path());

    // openExisting must throw DataError; if it returns at all, the test fails.
    QString message;
    try {
        Shop::openExisting(path);
        QFAIL("the file was opened");
    } catch (const DataError& e) {
        message = e.message();
    }

    // Every refusal names the file, the table and column cases also name what is missing, and the
    // folder must be byte for byte as before.
    QVERIFY2(message.contains(name), qPrintable(message));
    if (!mentions.isEmpty())
        QVERIFY2(message.contains(mentions), qPrintable(message));
    QCOMPARE(folderSnapshot(dir.path()), before);
}

// Runs the tests with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(TestRecordCursor)
#include "tst_recordcursor.moc"
