// The counter's rules without a window: rental, return, overdue deduction, day count, day deduction, account
// entry and points, each from the texts a desk would hold.
#include "shop/CounterRules.h"
#include "shop/ShopText.h"

#include <QTest>

using namespace osmira;
using namespace osmira::counter;

// This lets std::optional<QString> be a QTest column type, as used by dayCountAndMark and
// accountEntryRemark.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Every rental log entry built here carries this day, and dateText writes it as 2000/8/2, without
// leading zeros, in the expected logs below.
const QDate kRentalDay(2000, 8, 2);

// What a refused rule said, or what it gave instead.
template <typename... Results> QString refusalOf(const std::variant<Results...>& result)
{
    // This works for any result variant that includes Refusal. A result that is not a refusal
    // yields a fixed marker text, so a QCOMPARE against an expected message fails and shows it.
    if (const auto* refused = std::get_if<Refusal>(&result))
        return refused->message;
    return QStringLiteral("<not refused>");
}

RentalInput rentalOf(const QString& title, const QString& points, const QString& filmPoints)
{
    RentalInput in;
    in.today = kRentalDay;
    in.title = title;
    in.points = points;
    in.filmPoints = filmPoints;
    // A single blank stands for an empty log. Renting 夏日 into it gives " ~夏日2000/8/2", as the
    // rental rows expect.
    in.rentalsLog = QStringLiteral(" ");
    in.returnsLog = QStringLiteral(" ");
    return in;
}

} // namespace

// The slots are only declared here and defined below. Within them, unqualified overdueDeduction,
// contractDays and planPoints would name these members, so those calls are written with counter::.
class TestCounterRules : public QObject {
    Q_OBJECT

private slots:
    void overdueDeduction_data();
    void overdueDeduction();
    void returnChangesTheLogsAndPoints_data();
    void returnChangesTheLogsAndPoints();
    void returnOfAFilmNotOut();
    void returnRefusals_data();
    void returnRefusals();
    void contractDaysFromTheFilmsAge_data();
    void contractDaysFromTheFilmsAge();
    void rental_data();
    void rental();
    void rentalRefusals_data();
    void rentalRefusals();
    void barcodes_data();
    void barcodes();
    void dayCountAndMark_data();
    void dayCountAndMark();
    void dayDeduction_data();
    void dayDeduction();
    void accountEntryRemark_data();
    void accountEntryRemark();
    void accountEntryRefusals_data();
    void accountEntryRefusals();
    void planPoints_data();
    void planPoints();
};

// The shop's table of overdue deductions, plus a few edges around it, through a whole return.
void TestCounterRules::overdueDeduction_data()
{
    QTest::addColumn<int>("days");     // d: days since the rental
    QTest::addColumn<int>("contract"); // c
    QTest::addColumn<bool>("last");    // the entry is the last of the rentals log
    QTest::addColumn<int>("deduction");

    // Columns: c = 2 not last, c = 2 last, c = 3 not last, c = 3 last.
    const int table[8][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}, {2, 1, 1, 0},
                             {2, 2, 1, 1}, {3, 2, 2, 1}, {3, 3, 2, 2}, {4, 3, 2, 2}};
    // The loops make 32 rows from table[d][column]. For example, d=3 and column 0 gives c=2, not
    // last, deduction 2, while the same d in column 3 (c=3, last) gives 0.
    for (int d = 0; d < 8; ++d) {
        for (int column = 0; column < 4; ++column) {
            // Columns 0 and 1 use 2 contract days; columns 2 and 3 use 3.
            const int c = column < 2 ? 2 : 3;
            // Odd columns are the cases where the returned film is the last entry of the rentals
            // log.
            const bool last = column % 2 == 1;
            QTest::addRow("d=%d c=%d %s", d, c, last ? "last" : "not last") << d << c << last << table[d][column];
        }
    }
    // With one contract day, one day out costs 2 points when the film is not last and none when it
    // is last.
    QTest::newRow("d=c=1 not last") << 1 << 1 << false << 2;
    QTest::newRow("d=c=1 last") << 1 << 1 << true << 0;
    // A return dated the day before the rental gives d = -1, which costs nothing.
    QTest::newRow("returned before the rental day") << -1 << 2 << false << 0;
}

void TestCounterRules::overdueDeduction()
{
    QFETCH(int, days);
    QFETCH(int, contract);
    QFETCH(bool, last);
    QFETCH(int, deduction);

    const QDate today = kRentalDay.addDays(days);
    // The returned film 片甲 is first or last depending on the row, yet the other entry, 片乙, is all
    // that remains either way.
    const QString rentals = last ? " ~片乙2000/8/2~片甲2000/8/2" : " ~片甲2000/8/2~片乙2000/8/2";
    // One point left, so the larger deductions take the points below zero.
    const auto result = returnFilm({today, "片甲", QString::number(contract), "1", rentals, " "});

    const auto* done = std::get_if<ReturnDone>(&result);
    QVERIFY2(done, qPrintable(refusalOf(result)));
    QCOMPARE(done->deduction, QString::number(deduction));
    QCOMPARE(done->points, QString::number(1 - deduction));
    QCOMPARE(done->rentalsLog, QStringLiteral(" ~片乙2000/8/2"));
    // The return entry keeps the points before the deduction.
    QCOMPARE(done->returnsLog, " ~片甲2000/8/2[" + text::dateText(today) + "]#1");
    // Calling the deduction directly must give the same number as the whole return, as a double.
    QCOMPARE(counter::overdueDeduction(days, contract, last), double(deduction));
}

void TestCounterRules::returnChangesTheLogsAndPoints_data()
{
    QTest::addColumn<QString>("rentals");
    QTest::addColumn<QString>("contract");
    QTest::addColumn<QString>("points");
    QTest::addColumn<QString>("rentalsAfter");
    QTest::addColumn<QString>("returnsAfter");
    QTest::addColumn<QString>("deduction");
    QTest::addColumn<QString>("pointsAfter");

    // Returned on 2000/8/5.
    QTest::newRow("worked example: first of two, 3 days, 3 contract days") << " ~星河2000/8/2~夏日2000/8/2"
                                                                           << "3"
                                                                           << "7"
                                                                           << " ~夏日2000/8/2"
                                                                           << " ~星河2000/8/2[2000/8/5]#7"
                                                                           << "1"
                                                                           << "6";
    // Both worked examples are returned three days after 2000/8/2. The row above uses c=3, not
    // last, which the table puts at 1 point, so 7 becomes 6. This row is the last entry with c=2,
    // again 1 point, so 6 becomes 5.
    QTest::newRow("worked example: the last, 3 days, 2 contract days") << " ~星河2000/8/2"
                                                                       << "2"
                                                                       << "6"
                                                                       << " "
                                                                       << " ~星河2000/8/2[2000/8/5]#6"
                                                                       << "1"
                                                                       << "5";
    // The earlier 星河 entry, from 8/1, is removed and charged: d=4, c=2, not last gives 2, so 10
    // becomes 8. The later 星河 entry stays.
    QTest::newRow("out twice: the earlier entry and its date") << " ~星河2000/8/1~海風2000/8/2~星河2000/8/4"
                                                               << "2"
                                                               << "10"
                                                               << " ~海風2000/8/2~星河2000/8/4"
                                                               << " ~星河2000/8/1[2000/8/5]#10"
                                                               << "2"
                                                               << "8";
    // 星河續集 starts with 星河 but is not matched. The entry removed is 星河 from 8/4: d=1, c=2, last
    // gives 0.
    QTest::newRow("a longer title first: the film's own entry") << " ~星河續集2000/8/1~星河2000/8/4"
                                                                << "2"
                                                                << "10"
                                                                << " ~星河續集2000/8/1"
                                                                << " ~星河2000/8/4[2000/8/5]#10"
                                                                << "0"
                                                                << "10";
    // Removing the only entry leaves exactly what preceded it, here nothing, instead of the usual
    // single blank.
    QTest::newRow("the only entry without a lead space leaves an empty log") << "~星河2000/8/5"
                                                                             << "2"
                                                                             << "3"
                                                                             << ""
                                                                             << " ~星河2000/8/5[2000/8/5]#3"
                                                                             << "0"
                                                                             << "3";
    // From 7/25 to 8/5 is d=11, past the end of the table, and the deduction of 5 takes 1 point to
    // -4.
    QTest::newRow("fewer points than the deduction: below zero") << " ~星河2000/7/25"
                                                                 << "2"
                                                                 << "1"
                                                                 << " "
                                                                 << " ~星河2000/7/25[2000/8/5]#1"
                                                                 << "5"
                                                                 << "-4";
    // The returns entry keeps the points as typed, 6.5, and the new balance is 6.5 - 1 = 5.5.
    QTest::newRow("half points") << " ~星河2000/8/2"
                                 << "2"
                                 << "6.5"
                                 << " "
                                 << " ~星河2000/8/2[2000/8/5]#6.5"
                                 << "1"
                                 << "5.5";
}

void TestCounterRules::returnChangesTheLogsAndPoints()
{
    QFETCH(QString, rentals);
    QFETCH(QString, contract);
    QFETCH(QString, points);
    QFETCH(QString, rentalsAfter);
    QFETCH(QString, returnsAfter);
    QFETCH(QString, deduction);
    QFETCH(QString, pointsAfter);

    // Each expected returns log is the starting blank followed by the new entry.
    const auto result = returnFilm({QDate(2000, 8, 5), "星河", contract, points, rentals, " "});

    const auto* done = std::get_if<ReturnDone>(&result);
    QVERIFY2(done, qPrintable(refusalOf(result)));
    QCOMPARE(done->rentalsLog, rentalsAfter);
    QCOMPARE(done->returnsLog, returnsAfter);
    QCOMPARE(done->deduction, deduction);
    QCOMPARE(done->points, pointsAfter);
}

// A film the customer does not have out, also one whose title is part of a longer title that is out.
void TestCounterRules::returnOfAFilmNotOut()
{
    // The second log holds 夏日續集, whose title begins with 夏日, yet that does not count as 夏日 being
    // out.
    for (const QString rentals : {QStringLiteral(" "), QStringLiteral(" ~夏日續集2000/8/1")}) {
        const auto result = returnFilm({QDate(2000, 8, 5), "夏日", "3", "10", rentals, " "});
        // A film not out gives its own NotOut result, not a Refusal with a message.
        QVERIFY2(std::holds_alternative<NotOut>(result), qPrintable(rentals + " " + refusalOf(result)));
    }
}

void TestCounterRules::returnRefusals_data()
{
    QTest::addColumn<QString>("rentals");
    QTest::addColumn<QString>("contract");
    QTest::addColumn<QString>("points");
    QTest::addColumn<QString>("message");

    // Two entries, so 星河 is not the last one in these rows.
    const QString out = QStringLiteral(" ~星河2000/8/1~海風2000/8/1");
    QTest::newRow("points not a number") << out << "2"
                                         << "abc"
                                         << "剩餘點數「abc」不是數字，此片未還片。";
    QTest::newRow("contract days not a number") << out << "二"
                                                << "10"
                                                << "租約天數「二」不是數字，此片未還片。";
    QTest::newRow("contract days empty") << out << ""
                                         << "10"
                                         << "租約天數「」不是數字，此片未還片。";
    // Zero gets its own wording, distinct from text that is not a number.
    QTest::newRow("contract days 0") << out << "0"
                                     << "10"
                                     << "租約天數「0」必須大於 0，無法計算逾期扣片，此片未還片。";
    // A positive count this small is still refused, with wording that differs from the zero case.
    QTest::newRow("contract days too small to charge") << out << "1.0e-308"
                                                       << "10"
                                                       << "租約天數「1.0e-308」無法計算逾期扣片，此片未還片。";
    QTest::newRow("rental date no real day") << " ~星河2000/8/40~夏日2000/8/1"
                                             << "2"
                                             << "10"
                                             << "「星河」的租片日期「2000/8/40」不是日期，此片未還片。";
    // With no date between the title and the next '~', the refusal quotes an empty date.
    QTest::newRow("rental date missing") << " ~星河~夏日2000/8/1"
                                         << "2"
                                         << "10"
                                         << "「星河」的租片日期「」不是日期，此片未還片。";
    // The blanks number 32757 and the entry ~星河2000/8/1 adds 11 characters, making 32768 in all,
    // one more than the limit. The log is refused before the film is looked for.
    QTest::newRow("rentals log longer than 32,767 characters") << QString(32767 + 1 - 11, u' ') + "~星河2000/8/1"
                                                               << "2"
                                                               << "10"
                                                               << "租片記錄超過 32767 字，此片未還片。";
}

void TestCounterRules::returnRefusals()
{
    QFETCH(QString, rentals);
    QFETCH(QString, contract);
    QFETCH(QString, points);
    QFETCH(QString, message);

    // A return that succeeds yields the marker text instead of a message, so this comparison fails
    // for it.
    QCOMPARE(refusalOf(returnFilm({QDate(2000, 8, 5), "星河", contract, points, rentals, " "})), message);
}

void TestCounterRules::contractDaysFromTheFilmsAge_data()
{
    QTest::addColumn<int>("releasedDaysAgo");
    QTest::addColumn<QStringList>("settings"); // period, new-film days, old-film days
    QTest::addColumn<QString>("contractDays"); // or the message

    const QStringList initial = {"30", "2", "3"};
    // The release day itself counts, so age = days ago + 1. A film is new while its age stays
    // below the period: with a period of 30, age 29 is new and age 30 is old.
    QTest::newRow("released today: age 1, new") << 0 << initial << "2";
    QTest::newRow("age 29: new") << 28 << initial << "2";
    QTest::newRow("age 30: old") << 29 << initial << "3";
    // A release date after the rental day gives age 0, which is still below the period.
    QTest::newRow("released tomorrow: new") << -1 << initial << "2";
    // The settings as the settings person left them, not the design values.
    QTest::newRow("period 10, age 9: new-film days") << 8 << QStringList{"10", "4", "6"} << "4";
    QTest::newRow("period 10, age 10: old-film days") << 9 << QStringList{"10", "4", "6"} << "6";
    // The old-film setting comes back as typed, leading blank and .0 included, not as a cleaned-up
    // number.
    QTest::newRow("the setting's text as typed") << 9 << QStringList{"10", "4", " 6.0"} << " 6.0";
    QTest::newRow("period not a number") << 0 << QStringList{"三十", "2", "3"}
                                         << "新片期限設定「三十」不是數字，此片未租出。";
    QTest::newRow("new-film days empty") << 1 << QStringList{"30", "", "3"} << "新片租日「」不是數字，此片未租出。";
    QTest::newRow("old-film days 0") << 100 << QStringList{"30", "2", "0"} << "舊片租日「0」必須大於 0，此片未租出。";
    // An age of 101 picks the old-film days, so the empty new-film setting is never read and
    // nothing is refused.
    QTest::newRow("an unused setting is not read") << 100 << QStringList{"30", "", "3"} << "3";
}

void TestCounterRules::contractDaysFromTheFilmsAge()
{
    QFETCH(int, releasedDaysAgo);
    QFETCH(QStringList, settings);
    QFETCH(QString, contractDays);

    // The release date is written as text the way a desk would hold it, and the three settings go
    // in the order of the column comment.
    const auto result = counter::contractDays(text::dateText(kRentalDay.addDays(-releasedDaysAgo)), kRentalDay,
                                              {settings[0], settings[1], settings[2]});
    if (const auto* days = std::get_if<QString>(&result))
        QCOMPARE(*days, contractDays);
    else
        QCOMPARE(refusalOf(result), contractDays);
}

void TestCounterRules::rental_data()
{
    QTest::addColumn<QString>("points");
    QTest::addColumn<QString>("filmPoints");
    QTest::addColumn<QString>("rentals");
    QTest::addColumn<QString>("returns");
    QTest::addColumn<QString>("pointsAfter");
    QTest::addColumn<QString>("rentalsAfter");
    QTest::addColumn<bool>("seenBefore");

    // 1 - 2 = -1: a rental is allowed to take the points below zero.
    QTest::newRow("below zero, not refused") << "1"
                                             << "2"
                                             << " "
                                             << " "
                                             << "-1"
                                             << " ~夏日2000/8/2" << false;
    QTest::newRow("down to zero") << "2"
                                  << "2"
                                  << " "
                                  << " "
                                  << "0"
                                  << " ~夏日2000/8/2" << false;
    QTest::newRow("half points") << "6.5"
                                 << "1"
                                 << " "
                                 << " "
                                 << "5.5"
                                 << " ~夏日2000/8/2" << false;
    // The blanks around 10 are ignored, and the result is written as 8, with no blanks and no
    // decimal part.
    QTest::newRow("spaces around the numbers") << " 10 "
                                               << "2"
                                               << " "
                                               << " "
                                               << "8"
                                               << " ~夏日2000/8/2" << false;
    // A film still out is appended after its earlier entry, and seenBefore stays false because the
    // returns log is empty.
    QTest::newRow("still out: rented again, no question") << "10"
                                                          << "1"
                                                          << " ~夏日2000/8/1"
                                                          << " "
                                                          << "9"
                                                          << " ~夏日2000/8/1~夏日2000/8/2" << false;
    // Unlike the rentals log, the returns log matches 夏日 inside 夏日續集, so seenBefore is true.
    QTest::newRow("in the returns log inside a longer title: asked") << "10"
                                                                     << "1"
                                                                     << " "
                                                                     << " ~夏日續集2000/7/1[2000/7/3]#9"
                                                                     << "9"
                                                                     << " ~夏日2000/8/2" << true;
}

void TestCounterRules::rental()
{
    QFETCH(QString, points);
    QFETCH(QString, filmPoints);
    QFETCH(QString, rentals);
    QFETCH(QString, returns);
    QFETCH(QString, pointsAfter);
    QFETCH(QString, rentalsAfter);
    QFETCH(bool, seenBefore);

    RentalInput in = rentalOf("夏日", points, filmPoints);
    in.rentalsLog = rentals;
    in.returnsLog = returns;
    const auto result = rentFilm(in);

    const auto* rental = std::get_if<Rental>(&result);
    QVERIFY2(rental, qPrintable(refusalOf(result)));
    // titled is expected true for every row, each of which rents 夏日.
    QVERIFY(rental->titled);
    QCOMPARE(rental->seenBefore, seenBefore);
    QCOMPARE(rental->points, pointsAfter);
    QCOMPARE(rental->rentalsLog, rentalsAfter);
    QCOMPARE(rental->lastRentalDate, QStringLiteral("2000/8/2"));
    // releaseDate is left as rentalOf made it, so no contract days are worked out.
    QCOMPARE(rental->contractDays, std::optional<QString>()); // no release date: the film keeps its own
}

void TestCounterRules::rentalRefusals_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("points");
    QTest::addColumn<QString>("filmPoints");
    QTest::addColumn<QString>("released");
    QTest::addColumn<QString>("rentals");
    QTest::addColumn<QString>("message");

    QTest::newRow("points not a number") << "星河"
                                         << "abc"
                                         << "2"
                                         << ""
                                         << " "
                                         << "剩餘點數「abc」不是數字，此片未租出。";
    QTest::newRow("points empty") << "星河"
                                  << ""
                                  << "2"
                                  << ""
                                  << " "
                                  << "剩餘點數「」不是數字，此片未租出。";
    QTest::newRow("film points not a number") << "星河"
                                              << "10"
                                              << "兩點"
                                              << ""
                                              << " "
                                              << "計片點數「兩點」不是數字，此片未租出。";
    QTest::newRow("release date no real day") << "星河"
                                              << "10"
                                              << "2"
                                              << "2000/13/1"
                                              << " "
                                              << "出片日期「2000/13/1」不是日期，此片未租出。";
    // The release date is checked even when the title is empty.
    QTest::newRow("release date broken, even without a title") << ""
                                                               << "10"
                                                               << "2"
                                                               << "昨天"
                                                               << " "
                                                               << "出片日期「昨天」不是日期，此片未租出。";
    // 1e308 - (-1e308) is beyond the range of a double, so the subtraction is refused instead of
    // giving infinity.
    QTest::newRow("points out of all measure") << "星河"
                                               << "1e308"
                                               << "-1e308"
                                               << ""
                                               << " "
                                               << "剩餘點數「1e308」減計片點數「-1e308」超出範圍，此片未租出。";
    // '~' starts each entry of the rentals log, so a title containing it could not be read back.
    QTest::newRow("title with ~") << "星~河"
                                  << "10"
                                  << "2"
                                  << ""
                                  << " "
                                  << "片名「星~河」含有「~」，無法記入租片記錄，此片未租出。";
    // 32762 blanks plus the 11 characters of ~星河2000/8/2 come to 32773, past the limit, so the
    // rental is refused before anything is written.
    QTest::newRow("the rentals log would pass 32,767 characters")
        << "星河"
        << "10"
        << "2"
        << "" << QString(32767 - 5, u' ') << "租片記錄將超過 32767 字，此片未租出。";
}

void TestCounterRules::rentalRefusals()
{
    QFETCH(QString, title);
    QFETCH(QString, points);
    QFETCH(QString, filmPoints);
    QFETCH(QString, released);
    QFETCH(QString, rentals);
    QFETCH(QString, message);

    RentalInput in = rentalOf(title, points, filmPoints);
    in.releaseDate = released;
    in.rentalsLog = rentals;
    QCOMPARE(refusalOf(rentFilm(in)), message);
}

void TestCounterRules::barcodes_data()
{
    QTest::addColumn<QString>("barcode");
    QTest::addColumn<QString>("message"); // empty: searched for
    QTest::newRow("plain") << "V001"
                           << "";
    // An empty barcode is not refused here; the search for it goes ahead.
    QTest::newRow("empty: searched like any other") << ""
                                                    << "";
    // The single quote is refused by checkBarcode.
    QTest::newRow("apostrophe") << "X'9"
                                << "條碼「X'9」含有單引號「'」，無法查詢，此片未租出。";
}

void TestCounterRules::barcodes()
{
    QFETCH(QString, barcode);
    QFETCH(QString, message);
    const auto refused = checkBarcode(barcode, kNotRented);
    // checkBarcode returns an empty result when the barcode may be searched for, otherwise a
    // refusal whose message is compared.
    QCOMPARE(refused ? refused->message : QString(), message);
}

void TestCounterRules::dayCountAndMark_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QString>("lastRental");
    QTest::addColumn<std::optional<QString>>("count");
    QTest::addColumn<QString>("mark");

    const QDate aug5(2000, 8, 5);
    using Count = std::optional<QString>;
    // The day count includes both ends: a rental on 8/5 returned on 8/5 counts 1, one on 8/4
    // counts 2, and one on 8/6 counts 0.
    QTest::newRow("rented today") << aug5 << "2000/8/5" << Count("1") << "(8/5)#7";
    QTest::newRow("rented yesterday") << aug5 << "2000/8/4" << Count("2") << "(8/5)#7";
    QTest::newRow("rented tomorrow") << aug5 << "2000/8/6" << Count("0") << "(8/5)#7";
    // 7/30 and 7/31 plus 8/1 to 8/5 make 7 days.
    QTest::newRow("across the month") << aug5 << "2000/7/30" << Count("7") << "(8/5)#7";
    // With no last rental date, no count is given, yet the mark is still appended.
    QTest::newRow("no last rental date: count kept, still marked") << aug5 << "" << Count() << "(8/5)#7";
    // 12/31 to 1/5 counts 6 days across the year. The mark writes month/day without leading zeros.
    QTest::newRow("5 January, no leading zeros") << QDate(2001, 1, 5) << "2000/12/31" << Count("6") << "(1/5)#7";
}

void TestCounterRules::dayCountAndMark()
{
    QFETCH(QDate, today);
    QFETCH(QString, lastRental);
    QFETCH(std::optional<QString>, count);
    QFETCH(QString, mark);

    const QString returns = QStringLiteral(" ~夏日2000/8/1[2000/8/3]#8");
    // The braces give today, the last rental date, the value written after '#' in the mark, and
    // the returns log.
    const auto result = stampReturnDate({today, lastRental, "7", returns});

    const auto* stamp = std::get_if<Stamp>(&result);
    QVERIFY2(stamp, qPrintable(refusalOf(result)));
    // The mark follows the last returns entry directly, with no blank or '~' between them.
    QCOMPARE(stamp->returnsLog, returns + mark);
    QCOMPARE(stamp->dayCount, count);

    // 2000 is a leap year, so February ends on the 29th and 2000/2/30 is no real day.
    QCOMPARE(refusalOf(stampReturnDate({today, "2000/2/30", "7", returns})),
             QStringLiteral("最後租片日期「2000/2/30」不是日期，未記還片日期。"));
}

void TestCounterRules::dayDeduction_data()
{
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("points");
    QTest::addColumn<QString>("pointsAfter"); // empty: nothing changes; or the message
    QTest::addColumn<bool>("refused");

    // The new points are the points minus the count: 12 - 3 = 9, 4 - 1.5 = 2.5, and 12 - (-2) =
    // 14.
    QTest::newRow("3 days from 12 points") << "3"
                                           << "12"
                                           << "9" << false;
    QTest::newRow("half a day") << "1.5"
                                << "4"
                                << "2.5" << false;
    QTest::newRow("a count below zero raises the points") << "-2"
                                                          << "12"
                                                          << "14" << false;
    QTest::newRow("into negative points") << "5"
                                          << "3"
                                          << "-2" << false;
    // A count that reads as zero, however it is spelled, gives NothingToDeduct.
    QTest::newRow("zero") << "0"
                          << "12"
                          << "" << false;
    QTest::newRow("zero with a decimal point") << "0.0"
                                               << "12"
                                               << "" << false;
    QTest::newRow("zero with spaces around it") << " 0 "
                                                << "12"
                                                << "" << false;
    // With a zero count the points are never read, so 七 is not refused.
    QTest::newRow("zero, points not even read") << "0"
                                                << "七"
                                                << "" << false;
    QTest::newRow("day count empty") << ""
                                     << "7"
                                     << "天數「」不是數字，未扣點數。" << true;
    QTest::newRow("day count not a number") << "三"
                                            << "7"
                                            << "天數「三」不是數字，未扣點數。" << true;
    QTest::newRow("points not a number") << "3"
                                         << "七"
                                         << "剩餘點數「七」不是數字，未扣點數。" << true;
    // 1e308 - (-1e308) overflows a double and is refused.
    QTest::newRow("result out of all measure") << "-1e308"
                                               << "1e308"
                                               << "剩餘點數「1e308」減天數「-1e308」超出範圍，未扣點數。" << true;
}

void TestCounterRules::dayDeduction()
{
    QFETCH(QString, count);
    QFETCH(QString, points);
    QFETCH(QString, pointsAfter);
    QFETCH(bool, refused);

    const auto result = deductDays(count, points);
    if (refused) {
        QCOMPARE(refusalOf(result), pointsAfter);
    } else if (pointsAfter.isEmpty()) {
        QVERIFY(std::holds_alternative<NothingToDeduct>(result));
    } else {
        const auto* deducted = std::get_if<DaysDeducted>(&result);
        QVERIFY2(deducted, qPrintable(refusalOf(result)));
        QCOMPARE(deducted->points, pointsAfter);
        // After a deduction the day count is reset to 0.
        QCOMPARE(deducted->dayCount, QStringLiteral("0"));
    }
}

void TestCounterRules::accountEntryRemark_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("paid");
    QTest::addColumn<QString>("taken");
    QTest::addColumn<std::optional<QString>>("remarks");

    using Remarks = std::optional<QString>;
    // The remark is the prefix, the description, '$', the amount as typed, '~' and the date: 舊 +
    // 入會 + $500 + ~2000/8/2.
    QTest::newRow("支出 0, 收到 500") << "入會"
                                      << "0"
                                      << "500" << Remarks("舊入會$500~2000/8/2");
    QTest::newRow("both 0: no remark") << "入會"
                                       << "0"
                                       << "0" << Remarks();
    // When both amounts are non-zero, 支出 is used.
    QTest::newRow("both not 0: 支出 wins") << "退費"
                                           << "200"
                                           << "500" << Remarks("舊退費$200~2000/8/2");
    QTest::newRow("a negative 支出 is not 0") << "退費"
                                              << "-50"
                                              << "500" << Remarks("舊退費$-50~2000/8/2");
    // 0.00 counts as zero by value, not by its text.
    QTest::newRow("0.00 is 0") << "入會"
                               << "0.00"
                               << "500" << Remarks("舊入會$500~2000/8/2");
    QTest::newRow("0.00 both: no remark") << "入會"
                                          << "0.00"
                                          << "0.00" << Remarks();
    // The amount goes into the remark as picked, so 500.50 keeps its decimals.
    QTest::newRow("收到 shown as picked") << "入會"
                                          << "0"
                                          << "500.50" << Remarks("舊入會$500.50~2000/8/2");
    // An empty amount counts as zero.
    QTest::newRow("empty 支出 is 0") << "入會"
                                     << ""
                                     << "500" << Remarks("舊入會$500~2000/8/2");
    QTest::newRow("both empty: no remark") << "入會"
                                           << ""
                                           << "" << Remarks();
    QTest::newRow("no description: remark begins with $") << ""
                                                          << "0"
                                                          << "500" << Remarks("舊$500~2000/8/2");
}

void TestCounterRules::accountEntryRemark()
{
    QFETCH(QString, description);
    QFETCH(QString, paid);
    QFETCH(QString, taken);
    QFETCH(std::optional<QString>, remarks);

    // The braces give 支出, 收到, the description, the date and the prefix. A zero-zero entry gives no
    // remark at all.
    const auto result = accountEntry({paid, taken, description, "2000/8/2", "舊"});
    const auto* entry = std::get_if<AccountEntry>(&result);
    QVERIFY2(entry, qPrintable(refusalOf(result)));
    QCOMPARE(entry->remarksLog, remarks);
}

void TestCounterRules::accountEntryRefusals_data()
{
    QTest::addColumn<QString>("paid");
    QTest::addColumn<QString>("taken");
    QTest::addColumn<QString>("message");
    QTest::newRow("支出 in words") << "五十"
                                   << "500"
                                   << "支出「五十」不是數字，請重新選取支出。";
    // 收到 is checked whether 支出 is zero or not.
    QTest::newRow("收到 in words after 支出 0") << "0"
                                                << "五百"
                                                << "收到「五百」不是數字，請重新選取收到。";
    // The 收到 text here is 5 followed by two letter O's, not zeros.
    QTest::newRow("收到 in words after a 支出") << "200"
                                                << "5OO"
                                                << "收到「5OO」不是數字，請重新選取收到。";
    // 支出 is checked first, so when both are bad only 支出 is named.
    QTest::newRow("both in words: 支出 named") << "五十"
                                               << "五百"
                                               << "支出「五十」不是數字，請重新選取支出。";
}

void TestCounterRules::accountEntryRefusals()
{
    QFETCH(QString, paid);
    QFETCH(QString, taken);
    QFETCH(QString, message);
    // The prefix is empty here, since these rows are refused before any remark is made.
    QCOMPARE(refusalOf(accountEntry({paid, taken, "入會", "2000/8/2", ""})), message);
}

void TestCounterRules::planPoints_data()
{
    QTest::addColumn<QString>("bonus");
    QTest::addColumn<QString>("fee");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("points"); // or the message

    // Points = fee / price + bonus, rounded down: 1000 / 25 + 5 = 45, and 1000 / 30 + 2 =
    // 35.33..., which rounds down to 35.
    QTest::newRow("1000 / 25 + 5 is exactly 45") << "5"
                                                 << "1000"
                                                 << "25"
                                                 << "45";
    QTest::newRow("1000 / 30 + 2 is 35.33...") << "2"
                                               << "1000"
                                               << "30"
                                               << "35";
    // Rounding goes down, not toward zero, so -0.5 gives -1.
    QTest::newRow("-50 / 100 + 0 is -0.5, down to -1") << "0"
                                                       << "-50"
                                                       << "100"
                                                       << "-1";
    // -0.5 + 0.5 is zero, and the text must read 0, never -0.
    QTest::newRow("-50 / 100 + 0.5 is 0, not -0") << "0.5"
                                                  << "-50"
                                                  << "100"
                                                  << "0";
    // An empty bonus counts as zero: 1000 / 30 rounds down to 33.
    QTest::newRow("no bonus picked counts as 0") << ""
                                                 << "1000"
                                                 << "30"
                                                 << "33";
    QTest::newRow("price per film 0") << "5"
                                      << "1000"
                                      << "0"
                                      << "每支金額是 0，無法換算點數，請捲動選取其他卡別。";
    // An empty fee gets the no-usable-fee wording, and an unreadable price gets the matching price
    // wording. A price of zero has its own message.
    QTest::newRow("no card fee") << "5"
                                 << ""
                                 << "25"
                                 << "這一列沒有可用的繳費金額，請捲動選取卡別。";
    QTest::newRow("price per film not a number") << "5"
                                                 << "1000"
                                                 << "二十五"
                                                 << "這一列沒有可用的每支金額，請捲動選取卡別。";
    QTest::newRow("bonus not a number") << "五"
                                        << "1000"
                                        << "25"
                                        << "加片「五」不是數字，請重新選取加片。";
    // 1e308 / 1e-308 overflows a double, so the result is refused as too large.
    QTest::newRow("too large") << "0"
                               << "1e308"
                               << "1e-308"
                               << "點數太大，無法計算。";
}

void TestCounterRules::planPoints()
{
    QFETCH(QString, bonus);
    QFETCH(QString, fee);
    QFETCH(QString, price);
    QFETCH(QString, points);

    // The result holds either the points as text or a Refusal, which is compared with the expected
    // message.
    const auto result = counter::planPoints(bonus, fee, price);
    if (const auto* computed = std::get_if<QString>(&result))
        QCOMPARE(*computed, points);
    else
        QCOMPARE(refusalOf(result), points);
}

// The .moc include is needed because the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestCounterRules)
#include "tst_counterrules.moc"
