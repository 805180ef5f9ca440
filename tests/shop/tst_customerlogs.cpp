/*
 * Tests the customer-log string functions: renting appends an entry, returning cuts it from the
 * rentals log and appends a return entry, and reports parse both logs back into entries. A rentals
 * log is free lead text followed by entries, each written as '~', the title and the date text; a
 * returns entry adds "[return date]#points", and a day-count mark is "(month/day)#points". Each
 * data slot fills a table of rows and its paired slot runs once per row, fetching the columns and
 * comparing results. Rows of deskStory are chained by hand: each row's "before" logs repeat the
 * previous row's "after" logs.
 */
#include "shop/CustomerLogs.h"

#include "shop/ShopText.h"

#include <QDate>
#include <QTest>

using namespace osmira::logs;

namespace {

// Entries of a sequel whose title begins with the searched one, enough to push positions past 16 bits and to make
// every one of them a near miss for 夏日.
QString manySequels(int count)
{
    QString log;
    // Each call adds '~', the four-character title and the eight-character date, 13 characters in
    // all, so 3000 calls give 39,000 characters. Every entry starts with 夏日 but continues with 續集,
    // so it is never a match for 夏日.
    for (int i = 0; i < count; ++i)
        log = appendRental(log, QStringLiteral("夏日續集"), QStringLiteral("2000/8/2"));
    return log;
}

} // namespace

// QTest finds the private slots by name and runs each slot once for every row that its matching
// _data slot adds.
class TestCustomerLogs : public QObject {
    Q_OBJECT

private slots:
    void deskStory_data();
    void deskStory();
    void cuttingRentals_data();
    void cuttingRentals();
    void cutUndoesAppend_data();
    void cutUndoesAppend();
    void longLogs_data();
    void longLogs();
    void findingEarlierReturns_data();
    void findingEarlierReturns();
    void returnDateMark_data();
    void returnDateMark();
    void leadSpace_data();
    void leadSpace();
    void readingRentals_data();
    void readingRentals();
    void readingReturns_data();
    void readingReturns();
};

// Two films rented on 2000/8/2 and brought back on 2000/8/5, then the day-count button, as the desk sees it.
// Each row starts from the logs the row before left behind.
void TestCustomerLogs::deskStory_data()
{
    // The position, rentalDate and wasLast columns are read only by return rows; the other rows
    // carry placeholders in them.
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QString>("points");
    QTest::addColumn<QString>("rentalsBefore");
    QTest::addColumn<QString>("returnsBefore");
    QTest::addColumn<QString>("rentalsAfter");
    QTest::addColumn<QString>("returnsAfter");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("rentalDate");
    QTest::addColumn<bool>("wasLast");

    const QDate rented(2000, 8, 2);
    const QDate returned(2000, 8, 5);
    // Rentals entries carry no separator between the title and the date; the date text has no zero
    // padding, as dateText writes it.
    const QString rentals1 = QStringLiteral(" ~夏日2000/8/2");
    const QString rentals2 = QStringLiteral(" ~夏日2000/8/2~星河2000/8/2");
    const QString rentals3 = QStringLiteral(" ~星河2000/8/2");
    const QString returns3 = QStringLiteral(" ~夏日2000/8/2[2000/8/5]#7");
    const QString returns4 = QStringLiteral(" ~夏日2000/8/2[2000/8/5]#7~星河2000/8/2[2000/8/5]#6");
    const QString returns5 = QStringLiteral(" ~夏日2000/8/2[2000/8/5]#7~星河2000/8/2[2000/8/5]#6(8/5)#5");
    const QString space = QStringLiteral(" ");

    // Looking up the member turns both empty logs into a single space. The points column is not
    // used by the lookup and rent actions.
    QTest::newRow("member lookup") << "lookup" << QString() << rented << "10" << QString() << QString() << space
                                   << space << 0 << QString() << false;
    QTest::newRow("rent 夏日") << "rent"
                               << "夏日" << rented << "10" << space << space << rentals1 << space << 0 << QString()
                               << false;
    QTest::newRow("rent 星河") << "rent"
                               << "星河" << rented << "9" << rentals1 << space << rentals2 << space << 0 << QString()
                               << false;
    // Position 3 is the one-based index of 夏日 after the lead space and '~'. The cut leaves 星河
    // behind, and the return entry reuses the rental date taken from the cut entry.
    QTest::newRow("return 夏日, not last")
        << "return"
        << "夏日" << returned << "7" << rentals2 << space << rentals3 << returns3 << 3 << "2000/8/2" << false;
    QTest::newRow("return 星河, last") << "return"
                                       << "星河" << returned << "6" << rentals3 << returns3 << space << returns4 << 3
                                       << "2000/8/2" << true;
    // The mark touches only the returns log, so the rentals log stays a single space.
    QTest::newRow("day-count mark") << "mark" << QString() << returned << "5" << space << returns4 << space << returns5
                                    << 0 << QString() << false;
}

void TestCustomerLogs::deskStory()
{
    QFETCH(QString, action);
    QFETCH(QString, title);
    QFETCH(QDate, today);
    QFETCH(QString, points);
    QFETCH(QString, rentalsBefore);
    QFETCH(QString, returnsBefore);
    QFETCH(QString, rentalsAfter);
    QFETCH(QString, returnsAfter);

    QString rentals = rentalsBefore;
    QString returns = returnsBefore;
    // Entries take the date as text, so 2000/8/2 becomes "2000/8/2" with no leading zeros.
    const QString todayText = osmira::text::dateText(today);
    if (action == QLatin1String("lookup")) {
        rentals = ensureLeadSpace(rentals);
        returns = ensureLeadSpace(returns);
    } else if (action == QLatin1String("rent")) {
        // A film already in the returns log is not rented again, so each rent row first confirms
        // the title is absent there.
        QVERIFY(!returnedBefore(returns, title));
        rentals = appendRental(rentals, title, todayText);
    } else if (action == QLatin1String("return")) {
        // These columns are fetched only here because only return rows fill them meaningfully.
        QFETCH(int, position);
        QFETCH(QString, rentalDate);
        QFETCH(bool, wasLast);
        const auto entry = cutRental(rentals, title);
        QVERIFY(entry.has_value());
        QCOMPARE(entry->position, position);
        QCOMPARE(entry->rentalDateText, rentalDate);
        QCOMPARE(entry->wasLast, wasLast);
        rentals = entry->newLog;
        // The return entry records the rental date from the cut entry, so the dates in the two
        // logs stay tied to the same rental.
        returns = appendReturn(returns, title, entry->rentalDateText, todayText, points);
    } else {
        QCOMPARE(action, QStringLiteral("mark"));
        // Only the month and day go into the mark; the year is not written.
        returns = appendReturnDateMark(returns, today.month(), today.day(), points);
    }
    QCOMPARE(rentals, rentalsAfter);
    QCOMPARE(returns, returnsAfter);
}

void TestCustomerLogs::cuttingRentals_data()
{
    QTest::addColumn<QString>("log");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("found");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("rentalDate");
    QTest::addColumn<QString>("newLog");
    QTest::addColumn<bool>("wasLast");

    // Logs as the desk writes them.
    QTest::newRow("only entry, no lead space") << "~夏日2000/8/2"
                                               << "夏日" << true << 2 << "2000/8/2"
                                               << "" << true;
    QTest::newRow("only entry after the lead space") << " ~夏日2000/8/2"
                                                     << "夏日" << true << 3 << "2000/8/2"
                                                     << " " << true;
    // Positions are one-based indexes of the title's first character in the old log: ' ' is 0 and
    // '~' is 1, so 夏日 starts at 2, giving 3.
    QTest::newRow("first of several") << " ~夏日2000/8/2~星河2000/8/3~海角2000/8/4"
                                      << "夏日" << true << 3 << "2000/8/2"
                                      << " ~星河2000/8/3~海角2000/8/4" << false;
    // ' ' 0, '~' 1, 夏日 2–3, date 4–11, '~' 12, so 星河 starts at index 13, position 14.
    QTest::newRow("middle entry") << " ~夏日2000/8/2~星河2000/8/3~海角2000/8/4"
                                  << "星河" << true << 14 << "2000/8/3"
                                  << " ~夏日2000/8/2~海角2000/8/4" << false;
    QTest::newRow("last of several") << " ~夏日2000/8/2~星河2000/8/13"
                                     << "星河" << true << 14 << "2000/8/13"
                                     << " ~夏日2000/8/2" << true;
    // With two entries for the same title, the earlier one is cut and the later one stays.
    QTest::newRow("rented twice, earlier goes") << " ~夏日2000/8/2~星河2000/8/2~夏日2000/8/4"
                                                << "夏日" << true << 3 << "2000/8/2"
                                                << " ~星河2000/8/2~夏日2000/8/4" << false;
    QTest::newRow("title with a space") << "~Star Wars1999/12/31"
                                        << "Star Wars" << true << 2 << "1999/12/31"
                                        << "" << true;
    // The date text runs from the end of the title to the next '~' and is returned with its spaces
    // intact.
    QTest::newRow("date with spaces kept verbatim") << " ~夏日 2000/8/2 ~星河2000/8/3"
                                                    << "夏日" << true << 3 << " 2000/8/2 "
                                                    << " ~星河2000/8/3" << false;

    // The title also occurs where it is not the film's own entry; the entry itself must still be found.
    QTest::newRow("inside an earlier, longer title") << "~夏日續集2000/8/1~夏日2000/8/2"
                                                     << "夏日" << true << 15 << "2000/8/2"
                                                     << "~夏日續集2000/8/1" << true;
    QTest::newRow("inside an earlier title, then more") << " ~夏日續集2000/8/1~夏日2000/8/2~星河2000/8/3"
                                                        << "夏日" << true << 16 << "2000/8/2"
                                                        << " ~夏日續集2000/8/1~星河2000/8/3" << false;
    // After 夏日 the first entry has "22000/8/1", which is not taken as this title's date, so the
    // second entry is cut instead.
    QTest::newRow("sequel number runs into the date") << " ~夏日22000/8/1~夏日2000/8/2"
                                                      << "夏日" << true << 15 << "2000/8/2"
                                                      << " ~夏日22000/8/1" << true;
    // An occurrence without '~' just before it is skipped. The cut keeps the lead text, including
    // its trailing space.
    QTest::newRow("typed into the lead text") << " 夏日 還了? ~夏日2000/8/2"
                                              << "夏日" << true << 10 << "2000/8/2"
                                              << " 夏日 還了? " << true;
    // The text after 夏日 in the first entry is " note", not a date, so only the second entry
    // matches.
    QTest::newRow("typed after an entry mark") << " ~夏日 note~夏日2000/8/2"
                                               << "夏日" << true << 11 << "2000/8/2"
                                               << " ~夏日 note" << true;

    // Not out.
    QTest::newRow("empty log") << ""
                               << "夏日" << false << 0 << ""
                               << "" << false;
    QTest::newRow("other films only") << " ~星河2000/8/2"
                                      << "夏日" << false << 0 << ""
                                      << "" << false;
    QTest::newRow("only inside a longer title") << " ~夏日續集2000/8/1"
                                                << "夏日" << false << 0 << ""
                                                << "" << false;
    QTest::newRow("only as the end of a title") << " ~夏日續集2000/8/1"
                                                << "續集" << false << 0 << ""
                                                << "" << false;
    // A title must follow a '~' directly, so text inside a date never matches.
    QTest::newRow("only inside a date") << " ~星河2000/8/2"
                                        << "8" << false << 0 << ""
                                        << "" << false;
    // Matching is case-sensitive.
    QTest::newRow("letter case differs") << " ~Heat2000/8/2"
                                         << "heat" << false << 0 << ""
                                         << "" << false;
    QTest::newRow("no mark before the title") << "夏日2000/8/2"
                                              << "夏日" << false << 0 << ""
                                              << "" << false;
    // A title containing '~' is never found, because '~' starts a new entry.
    QTest::newRow("title with the entry mark") << "~a~b2000/8/2"
                                               << "a~b" << false << 0 << ""
                                               << "" << false;
    QTest::newRow("empty title") << " ~2000/8/2"
                                 << "" << false << 0 << ""
                                 << "" << false;
    // An entry with a title but no date text before the next '~' does not count as out.
    QTest::newRow("no date after the title") << " ~夏日~星河2000/8/2"
                                             << "夏日" << false << 0 << ""
                                             << "" << false;
}

void TestCustomerLogs::cuttingRentals()
{
    QFETCH(QString, log);
    QFETCH(QString, title);
    QFETCH(bool, found);

    const auto entry = cutRental(log, title);
    QCOMPARE(entry.has_value(), found);
    // Rows that expect no entry carry placeholders in the remaining columns, so those columns are
    // not checked.
    if (!found)
        return;
    QFETCH(int, position);
    QFETCH(QString, rentalDate);
    QFETCH(QString, newLog);
    QFETCH(bool, wasLast);
    QCOMPARE(entry->position, position);
    QCOMPARE(entry->rentalDateText, rentalDate);
    QCOMPARE(entry->newLog, newLog);
    QCOMPARE(entry->wasLast, wasLast);
}

// Renting a film that is not out yet and returning it straight away gives the log back unchanged.
void TestCustomerLogs::cutUndoesAppend_data()
{
    QTest::addColumn<QString>("log");
    QTest::addColumn<QString>("title");

    QTest::newRow("empty log") << ""
                               << "夏日";
    QTest::newRow("lead space") << " "
                                << "夏日";
    QTest::newRow("after other films") << " ~星河2000/8/2~海角2000/8/3"
                                       << "夏日";
    QTest::newRow("after a longer title") << " ~夏日續集2000/8/1"
                                          << "夏日";
    // Here the log holds a shorter title that the new title begins with; that entry must not be
    // taken as a match.
    QTest::newRow("after a shorter title") << " ~夏日2000/8/1"
                                           << "夏日續集";
    // The title ends in a digit that runs straight into the year, yet the cut must still separate
    // them where the append joined them.
    QTest::newRow("title ending in digits") << " ~星河2000/8/2"
                                            << "2001太空漫遊 2";
}

void TestCustomerLogs::cutUndoesAppend()
{
    QFETCH(QString, log);
    QFETCH(QString, title);

    const QString dateText = QStringLiteral("2000/12/31");
    const auto entry = cutRental(appendRental(log, title, dateText), title);
    QVERIFY(entry.has_value());
    // appendRental puts '~' right after the old log with no separator, so the title starts one
    // past it: for " ", position 3.
    QCOMPARE(entry->position, log.size() + 2);
    QCOMPARE(entry->rentalDateText, dateText);
    QCOMPARE(entry->newLog, log);
    QVERIFY(entry->wasLast);
}

// Nothing here counts positions in 16 bits: logs past 32,767 characters work like short ones.
void TestCustomerLogs::longLogs_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");

    const QString crowd = manySequels(3000);
    QVERIFY(crowd.size() > 32767);
    // With nothing after the entry it is the last one; before is 39,001 characters, so the
    // position is 39,003.
    QTest::newRow("entry at the end") << u' ' + crowd << QString();
    // Here the entry sits between two crowds of near misses, so the cut must keep both halves, and
    // wasLast is false.
    QTest::newRow("entry in the middle") << u' ' + crowd << crowd;
}

void TestCustomerLogs::longLogs()
{
    QFETCH(QString, before);
    QFETCH(QString, after);

    const QString entry = QStringLiteral("~夏日2000/8/2");
    const QString log = appendRental(before, QStringLiteral("夏日"), QStringLiteral("2000/8/2")) + after;
    // appendRental adds exactly the entry text: no lead space, separator or trailing character.
    QCOMPARE(log.size(), before.size() + entry.size() + after.size());

    const auto cut = cutRental(log, QStringLiteral("夏日"));
    QVERIFY(cut.has_value());
    QCOMPARE(cut->position, before.size() + 2);
    QCOMPARE(cut->rentalDateText, QStringLiteral("2000/8/2"));
    QCOMPARE(cut->newLog, before + after);
    QCOMPARE(cut->wasLast, after.isEmpty());
}

void TestCustomerLogs::findingEarlierReturns_data()
{
    QTest::addColumn<QString>("log");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("expected");

    // These rows show that returnedBefore looks for the title anywhere in the log, even inside a
    // longer title, with case kept.
    const QString returns = QStringLiteral(" ~夏日續集2000/8/2[2000/8/5]#7(8/5)#6");
    QTest::newRow("part of a longer title") << returns << "夏日" << true;
    QTest::newRow("whole title") << returns << "夏日續集" << true;
    QTest::newRow("never returned") << returns << "星河" << false;
    QTest::newRow("letter case differs") << " ~Heat2000/8/2[2000/8/5]#7"
                                         << "heat" << false;
    QTest::newRow("empty log") << ""
                               << "夏日" << false;
    QTest::newRow("empty title") << returns << "" << false;

    // A member's long log is searched by skipping ahead: a title anywhere in it, or almost in it, is told right.
    QString longLog = QStringLiteral(" ");
    // Each entry puts a space between the title and the date, so "舊片5000 " with its space matches
    // one entry exactly.
    for (int i = 0; i < 10000; ++i)
        longLog += QStringLiteral("~舊片%1 2000/7/1[2000/7/4]#1000").arg(i);
    QTest::newRow("long log, title in the middle") << longLog << "舊片5000 " << true;
    QTest::newRow("long log, title at the very end")
        << longLog + QStringLiteral("~夏日續集2000/8/2[2000/8/5]#7") << "夏日續集2000/8/2[2000/8/5]#7" << true;
    QTest::newRow("long log, title at the very start") << QStringLiteral("星河") + longLog << "星河" << true;
    // The loop stops at 9999, so "舊片10000" never occurs, although many entries share its first
    // characters.
    QTest::newRow("long log, only a title one character longer") << longLog << "舊片10000" << false;
}

void TestCustomerLogs::findingEarlierReturns()
{
    QFETCH(QString, log);
    QFETCH(QString, title);
    QFETCH(bool, expected);

    QCOMPARE(returnedBefore(log, title), expected);
}

void TestCustomerLogs::returnDateMark_data()
{
    QTest::addColumn<QString>("log");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<QString>("points");
    QTest::addColumn<QString>("expected");

    // Month and day are written without zero padding, and the points text is copied verbatim.
    QTest::newRow("5 January, no zeros") << " " << 1 << 5 << "7"
                                         << " (1/5)#7";
    QTest::newRow("two-digit month and day") << " ~夏日2000/8/2[2000/8/5]#7" << 12 << 31 << "6.5"
                                             << " ~夏日2000/8/2[2000/8/5]#7(12/31)#6.5";
    // A mark for a day already marked is appended again rather than merged.
    QTest::newRow("second mark, negative points") << " (8/5)#5" << 8 << 5 << "-1"
                                                  << " (8/5)#5(8/5)#-1";
}

void TestCustomerLogs::returnDateMark()
{
    QFETCH(QString, log);
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(QString, points);
    QFETCH(QString, expected);

    QCOMPARE(appendReturnDateMark(log, month, day, points), expected);
}

void TestCustomerLogs::leadSpace_data()
{
    QTest::addColumn<QString>("log");
    QTest::addColumn<QString>("expected");

    // An empty log becomes a single space.
    QTest::newRow("empty") << ""
                           << " ";
    QTest::newRow("entries, no space") << "~夏日2000/8/2"
                                       << " ~夏日2000/8/2";
    QTest::newRow("already led by a space") << " ~夏日2000/8/2"
                                            << " ~夏日2000/8/2";
    // These rows show that the log is left alone if it holds an ordinary space anywhere, not just
    // at the start.
    QTest::newRow("space inside a title") << "~Star Wars1999/12/31"
                                          << "~Star Wars1999/12/31";
    QTest::newRow("space only at the end") << "~夏日2000/8/2 "
                                           << "~夏日2000/8/2 ";
    // Only U+0020 counts; the ideographic space and the tab do not, so a space is prepended.
    QTest::newRow("ideographic space and tab do not count") << "~夏日\u3000續集\t2000/8/2"
                                                            << " ~夏日\u3000續集\t2000/8/2";
}

void TestCustomerLogs::leadSpace()
{
    QFETCH(QString, log);
    QFETCH(QString, expected);

    QCOMPARE(ensureLeadSpace(log), expected);
}

namespace {

// Each entry written as title|date, or ?text for one that does not read; the reports list both.
QStringList described(const std::vector<LogEntry>& entries, bool withReturn)
{
    QStringList out;
    for (const LogEntry& e : entries)
        out << (e.readable ? e.title + u'|' + e.rentalDateText + (withReturn ? u'|' + e.returnDateText : QString())
                           : u'?' + e.text);
    return out;
}

} // namespace

void TestCustomerLogs::readingRentals_data()
{
    QTest::addColumn<QString>("log");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("lead space, two entries")
        << " ~夏日2000/8/2~星河2000/8/5" << QStringList{"夏日|2000/8/2", "星河|2000/8/5"};
    // The date is read from the end of the entry, so the digits just before it stay in the title:
    // "神鬼戰士22000/8/2" gives 神鬼戰士2 and 2000/8/2.
    QTest::newRow("no lead, title ending in digits")
        << "~神鬼戰士22000/8/2~Top Gun 19861999/1/3" << QStringList{"神鬼戰士2|2000/8/2", "Top Gun 1986|1999/1/3"};
    // Text before the first '~' is lead text and yields no entries.
    QTest::newRow("lead text only") << " 備註" << QStringList{};
    // Unreadable entries keep their place in the list: one without a date, one with month 13, and
    // one with no title.
    QTest::newRow("a typed entry among good ones")
        << " ~夏日2000/8/2~問店長~星河2000/13/5~2000/8/2~星河2000/8/5"
        << QStringList{"夏日|2000/8/2", "?問店長", "?星河2000/13/5", "?2000/8/2", "星河|2000/8/5"};
    QTest::newRow("spaces around the date, as the desk reads it")
        << "~夏日 2000/8/2 " << QStringList{"夏日| 2000/8/2 "};
    // A trailing '~' yields an empty unreadable entry.
    QTest::newRow("empty entry at the end") << " ~夏日2000/8/2~" << QStringList{"夏日|2000/8/2", "?"};
}

void TestCustomerLogs::readingRentals()
{
    QFETCH(QString, log);
    QFETCH(QStringList, expected);

    const auto entries = rentalEntries(log);
    QCOMPARE(described(entries, false), expected);
    // A report must see the same entry the return scan would cut for that title.
    for (const LogEntry& e : entries) {
        if (!e.readable)
            continue;
        const auto cut = cutRental(log, e.title);
        QVERIFY2(cut.has_value(), qPrintable(e.title));
        if (cut->rentalDateText == e.rentalDateText)
            continue;
        // A later entry of a title rented twice: the scan cuts the earlier one first.
        QVERIFY(log.count(u'~' + e.title) > 1);
    }
}

void TestCustomerLogs::readingReturns_data()
{
    QTest::addColumn<QString>("log");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("desk story") << " ~夏日2000/8/2[2000/8/5]#7~星河2000/8/2[2000/8/5]#6(8/5)#5"
                                << QStringList{"夏日|2000/8/2|2000/8/5", "星河|2000/8/2|2000/8/5"};
    // Marks before the first '~' are lead text, not entries.
    QTest::newRow("marks before any entry are lead text")
        << " (8/5)#5(8/6)#4~夏日2000/8/2[2000/8/6]#4" << QStringList{"夏日|2000/8/2|2000/8/6"};
    // An entry needs a bracketed return date that is a real day (2000/2/30 is not), but empty
    // points after '#' still read.
    QTest::newRow("return date missing or not a day")
        << "~夏日2000/8/2#7~星河2000/8/2[2000/2/30]#6~山城2000/8/2[2000/8/3]#"
        << QStringList{"?夏日2000/8/2#7", "?星河2000/8/2[2000/2/30]#6", "山城|2000/8/2|2000/8/3"};
}

void TestCustomerLogs::readingReturns()
{
    QFETCH(QString, log);
    QFETCH(QStringList, expected);

    QCOMPARE(described(returnEntries(log), true), expected);
}

// Runs the tests without a GUI application; the moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestCustomerLogs)
#include "tst_customerlogs.moc"
