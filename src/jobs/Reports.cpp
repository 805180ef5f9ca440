#include "jobs/Reports.h"

#include "data/DataError.h"
#include "data/Schema.h"
#include "data/Shop.h"
#include "data/Store.h"
#include "jobs/ShopOptions.h"
#include "shop/CustomerLogs.h"
#include "shop/DueDates.h"
#include "shop/ShopText.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace osmira::jobs {

namespace {

constexpr qint64 kProgressEvery = 1000;
// The month's lookups are told more often than scanned rows, so that a stop reaches them soon also on a file, where
// each is a find of its own.
constexpr qint64 kLookupsEvery = 50;

const QString kFilms = QString::fromUtf8(schema::kFilms);
const QString kCustomers = QString::fromUtf8(schema::kCustomers);
const QString kDaily = QString::fromUtf8(schema::kDaily);

// One row as a scan sees it: the columns the scan asked for, by their index in the table.
class RowView {
public:
    RowView(const std::vector<int>& placeOf, const Store::Values& values) : m_placeOf(placeOf), m_values(values) {}

    // The column's text; a column holding no value shows as the empty text, as the desk shows it.
    QString text(int column) const
    {
        const int slot = column >= 0 && column < static_cast<int>(m_placeOf.size()) ? m_placeOf[column] : -1;
        if (slot < 0)
            throw DataError(DataError::Kind::Usage, QStringLiteral("報表沒有讀取第 %1 欄").arg(column));
        return m_values[static_cast<std::size_t>(slot)].value_or(QString());
    }

private:
    const std::vector<int>& m_placeOf; // by the table's column index: where in the values it is, -1 when not read
    const Store::Values& m_values;
};

// Visits every row of a table in row order, the given columns only, read as the store reads a whole table: a file in
// pieces, so that a desk saving meanwhile does not wait for the report, a server in one statement, so that a table of
// any size costs the same round trips.
template <typename Visit>
void scanTable(Shop& db, const QString& table, const std::vector<int>& columns, const ScanProgress& progress,
               Visit visit)
{
    const schema::Table& t = schema::table(table);
    std::vector<int> placeOf(t.columns.size(), -1);
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i] >= 0 && columns[i] < static_cast<int>(placeOf.size()))
            placeOf[static_cast<std::size_t>(columns[i])] = static_cast<int>(i);
    qint64 rows = 0;
    db.store().scanRows(t, columns, [&](Store::RowId, const Store::Values& values) {
        visit(RowView(placeOf, values));
        if (++rows % kProgressEvery == 0 && progress)
            progress(table, rows);
        return true;
    });
}

// Column indexes looked up once per scan.
struct Columns {
    explicit Columns(const QString& table) : m_table(schema::table(table)) {}
    int operator()(const char* name) const { return m_table.indexOf(QString::fromUtf8(name)); }
    const schema::Table& m_table;
};

QString amountText(double value)
{
    return text::numberText(value);
}

QString periodText(const QDate& from, const QDate& to)
{
    return from == to ? text::dateText(from) : QStringLiteral("%1 至 %2").arg(text::dateText(from), text::dateText(to));
}

ReportTable table(const QString& caption, std::vector<ReportColumn> columns)
{
    ReportTable t;
    t.caption = caption;
    t.columns = std::move(columns);
    return t;
}

ReportColumn left(const QString& title)
{
    return {title, Align::Left};
}

ReportColumn right(const QString& title)
{
    return {title, Align::Right};
}

struct Sums {
    qint64 entries = 0;
    double received = 0;
    double paidOut = 0;
};

// A subtotal table by some column, in the order each value was first met.
ReportTable subtotalTable(const QString& caption, const QString& by, const std::vector<std::pair<QString, Sums>>& sums,
                          const QString& emptyName)
{
    ReportTable t = table(caption, {left(by), right(QStringLiteral("筆數")), right(QStringLiteral("收到")),
                                    right(QStringLiteral("支出")), right(QStringLiteral("淨額"))});
    for (const auto& [name, s] : sums)
        t.rows->add({name.isEmpty() ? emptyName : name, QString::number(s.entries), amountText(s.received),
                     amountText(s.paidOut), amountText(s.received - s.paidOut)});
    return t;
}

void addTo(std::vector<std::pair<QString, Sums>>& sums, QHash<QString, std::size_t>& where, const QString& name,
           double received, double paidOut)
{
    auto it = where.find(name);
    if (it == where.end()) {
        it = where.insert(name, sums.size());
        sums.emplace_back(name, Sums{});
    }
    Sums& s = sums[*it].second;
    ++s.entries;
    s.received += received;
    s.paidOut += paidOut;
}

// A daily-sheet amount: empty is nothing; a text that is no number is counted as nothing and noted.
double amount(const QString& textValue, qint64& unreadable)
{
    if (textValue.trimmed().isEmpty())
        return 0;
    if (const auto value = text::parseNumber(textValue))
        return *value;
    ++unreadable;
    return 0;
}

// Contract days by title from the film table, each title judged by the rule of its copies (shop/DueDates.h).
QHash<QString, counter::TitleContractDays> contractDaysByTitle(Shop& db, const ScanProgress& progress)
{
    QHash<QString, counter::TitleContractDays> byTitle;
    const Columns col(kFilms);
    const int title = col("片名");
    const int days = col("租約天數");
    scanTable(db, kFilms, {title, days}, progress, [&](const RowView& films) {
        const QString name = films.text(title);
        if (!name.isEmpty())
            byTitle[name].addCopy(films.text(days));
    });
    return byTitle;
}

// A list sorted only once its scan has ended is handed to the feed after it, in its order. Reading it back merges
// the sorted runs of a long list, which takes a while of its own: the progress is told as it goes, so whoever
// watches can stop it there too.
void feedSorted(ReportTable& list, const QString& table, const ScanProgress& progress, const RowFeed& feed)
{
    if (!feed)
        return;
    auto reader = list.rows->read();
    QStringList cells;
    qint64 rows = 0;
    while (reader.next(cells)) {
        feed(list, cells);
        if (++rows % kProgressEvery == 0 && progress)
            progress(table, rows);
    }
}

} // namespace

namespace {

// Films rented and returned per day of a period, from every member's logs: a rental counts on its rental date, in
// the returns log (back) or the rentals log (still out) alike, a return on its return date. The desk keeps no other
// record of rentals; an entry that does not read is counted apart, for the note.
struct RentalDays {
    std::vector<qint64> rentals, returns; // one per day from the first
    qint64 unreadable = 0;
};

RentalDays rentalsPerDay(Shop& db, const QDate& first, const QDate& last, const ScanProgress& progress)
{
    const auto days = static_cast<std::size_t>(first.daysTo(last) + 1);
    RentalDays out{std::vector<qint64>(days), std::vector<qint64>(days), 0};
    const auto count = [&](std::vector<qint64>& perDay, const QString& dateText) {
        const auto day = text::parseDate(dateText);
        if (day && *day >= first && *day <= last)
            ++perDay[static_cast<std::size_t>(first.daysTo(*day))];
    };
    const Columns col(kCustomers);
    const int rentals = col("租片"), returns = col("還片");
    scanTable(db, kCustomers, {rentals, returns}, progress, [&](const RowView& customer) {
        for (const logs::LogEntry& e : logs::rentalEntries(customer.text(rentals))) {
            if (!e.readable) {
                ++out.unreadable;
                continue;
            }
            count(out.rentals, e.rentalDateText);
        }
        for (const logs::LogEntry& e : logs::returnEntries(customer.text(returns))) {
            if (!e.readable) {
                ++out.unreadable;
                continue;
            }
            count(out.rentals, e.rentalDateText);
            count(out.returns, e.returnDateText);
        }
    });
    return out;
}

QString unreadableLogsNote(qint64 unreadable)
{
    return QStringLiteral("有 %1 筆租還記錄看不懂，沒有算進租出與歸還片數。").arg(unreadable);
}

} // namespace

Report dayReport(Shop& db, const QDate& day, const ScanProgress& progress, const RowFeed& feed)
{
    Report report;
    report.title = QStringLiteral("日報表");
    report.shop = shopHeading(readShopSettings(db.store()));
    report.period = text::dateText(day);
    report.tables.push_back(
        table(QString(), {left(QStringLiteral("客戶")), left(QStringLiteral("電話")), left(QStringLiteral("說明")),
                          right(QStringLiteral("收到")), right(QStringLiteral("支出")), left(QStringLiteral("員工"))}));
    RowSpool& rows = *report.tables.front().rows;

    const Columns col(kDaily);
    const int member = col("客戶"), phone = col("電話"), date = col("日期"), received = col("收到"),
              paidOut = col("支出"), description = col("說明"), clerk = col("員工姓名");
    Sums total;
    qint64 unreadableAmounts = 0;
    std::vector<std::pair<QString, Sums>> byDescription, byClerk;
    QHash<QString, std::size_t> descriptionAt, clerkAt;
    scanTable(db, kDaily, {member, phone, date, received, paidOut, description, clerk}, progress,
              [&](const RowView& daily) {
                  const auto entryDay = text::parseDate(daily.text(date));
                  if (!entryDay || *entryDay != day)
                      return;
                  const double in = amount(daily.text(received), unreadableAmounts);
                  const double out = amount(daily.text(paidOut), unreadableAmounts);
                  const QStringList cells = {daily.text(member),
                                             daily.text(phone),
                                             daily.text(description),
                                             daily.text(received).trimmed(),
                                             daily.text(paidOut).trimmed(),
                                             daily.text(clerk)};
                  // In row order, each under the same key: its place is final as soon as it is read.
                  rows.add(cells);
                  if (feed)
                      feed(report.tables.front(), cells);
                  ++total.entries;
                  total.received += in;
                  total.paidOut += out;
                  addTo(byDescription, descriptionAt, daily.text(description), in, out);
                  addTo(byClerk, clerkAt, daily.text(clerk), in, out);
              });

    ReportTable totals = table(QStringLiteral("合計"), {left(QStringLiteral("項目")), right(QStringLiteral("金額"))});
    totals.rows->add({QStringLiteral("收到合計"), amountText(total.received)});
    totals.rows->add({QStringLiteral("支出合計"), amountText(total.paidOut)});
    totals.rows->add({QStringLiteral("淨額"), amountText(total.received - total.paidOut)});
    totals.rows->add({QStringLiteral("筆數"), QString::number(total.entries)});
    const RentalDays films = rentalsPerDay(db, day, day, progress);
    totals.rows->add({QStringLiteral("租出片數"), QString::number(films.rentals.front())});
    totals.rows->add({QStringLiteral("歸還片數"), QString::number(films.returns.front())});
    report.tables.push_back(std::move(totals));
    report.tables.push_back(subtotalTable(QStringLiteral("依說明小計"), QStringLiteral("說明"), byDescription,
                                          QStringLiteral("（無說明）")));
    report.tables.push_back(
        subtotalTable(QStringLiteral("依員工小計"), QStringLiteral("員工"), byClerk, QStringLiteral("（無員工）")));
    if (unreadableAmounts > 0)
        report.notes << QStringLiteral("有 %1 個金額不是數字，沒有算進合計（見上表原文）。").arg(unreadableAmounts);
    if (films.unreadable > 0)
        report.notes << unreadableLogsNote(films.unreadable);
    return report;
}

namespace {

// Where a film out goes in the report's list: overdue (most overdue first), then by due date, then what cannot be
// judged, in member order.
enum OutGroup : qint64 { kOverdue, kNotDue, kUnknownDue, kUnreadable };

struct OutCounts {
    qint64 out = 0, overdue = 0, unjudged = 0, unreadable = 0, membersOut = 0, membersOverdue = 0;
};

// Every film out on a day, from every member's rentals log in member order, each judged and told with its place.
OutCounts scanFilmsOut(Shop& db, const QDate& on, const ScanProgress& progress,
                       const std::function<void(FilmOut&&, RowKey)>& each)
{
    const QHash<QString, counter::TitleContractDays> days = contractDaysByTitle(db, progress);
    OutCounts counts;
    const Columns col(kCustomers);
    const int member = col("客戶"), name = col("姓名"), phone = col("電話"), rentals = col("租片");
    scanTable(db, kCustomers, {member, name, phone, rentals}, progress, [&](const RowView& customer) {
        const std::vector<logs::LogEntry> entries = logs::rentalEntries(customer.text(rentals));
        if (entries.empty())
            return;
        bool anyOverdue = false;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const logs::LogEntry& entry = entries[i];
            FilmOut film;
            film.member = customer.text(member);
            film.name = customer.text(name);
            film.telephone = customer.text(phone);
            if (!entry.readable) {
                ++counts.unreadable;
                film.title = entry.text;
                film.note = QStringLiteral("無法解讀的租片紀錄");
                each(std::move(film), {kUnreadable, 0});
                continue;
            }
            ++counts.out;
            film.title = entry.title;
            film.rented = *text::parseDate(entry.rentalDateText);
            if (const auto known = days.constFind(entry.title); known == days.constEnd()) {
                film.note = QStringLiteral("影片資料中沒有這個片名，無法計算到期日");
            } else {
                film.contractDays = known->days();
                film.note = known->note();
            }
            if (film.contractDays)
                film.due = counter::dueDate(film.rented, *film.contractDays, i + 1 == entries.size(), on);
            if (!film.due) {
                ++counts.unjudged;
                each(std::move(film), {kUnknownDue, 0});
                continue;
            }
            const bool late = film.overdue();
            if (late) {
                ++counts.overdue;
                anyOverdue = true;
            }
            const RowKey key =
                late ? RowKey{kOverdue, -film.due->overdueDays} : RowKey{kNotDue, film.due->due.toJulianDay()};
            each(std::move(film), key);
        }
        ++counts.membersOut;
        if (anyOverdue)
            ++counts.membersOverdue;
    });
    return counts;
}

// A film out as a row of the report's list, its columns as outReport names them.
QStringList outCells(const FilmOut& film)
{
    const auto& due = film.due;
    return {film.member,
            film.name,
            film.telephone,
            film.title,
            film.rented.isValid() ? text::dateText(film.rented) : QString(),
            film.contractDays ? text::numberText(*film.contractDays) : QString(),
            due ? text::dateText(due->due) : QString(),
            due ? QString::number(due->overdueDays) : QString(),
            due ? text::numberText(due->charge) : QString(),
            film.note};
}

} // namespace

std::vector<FilmOut> filmsOut(Shop& db, const QDate& on, bool overdueOnly, const ScanProgress& progress)
{
    std::vector<std::pair<RowKey, FilmOut>> keyed;
    scanFilmsOut(db, on, progress, [&](FilmOut&& film, RowKey key) {
        if (!(overdueOnly && film.due && !film.overdue()))
            keyed.emplace_back(key, std::move(film));
    });
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<FilmOut> films;
    films.reserve(keyed.size());
    for (auto& [key, film] : keyed)
        films.push_back(std::move(film));
    return films;
}

Report outReport(Shop& db, const QDate& on, bool overdueOnly, const ScanProgress& progress, const RowFeed& feed)
{
    Report report;
    report.title = overdueOnly ? QStringLiteral("逾期未還影片") : QStringLiteral("未還影片");
    report.shop = shopHeading(readShopSettings(db.store()));
    report.period = QStringLiteral("%1 當天").arg(text::dateText(on));
    report.tables.push_back(table(QString(), {left(QStringLiteral("客戶")), left(QStringLiteral("姓名")),
                                              left(QStringLiteral("電話")), left(QStringLiteral("片名")),
                                              left(QStringLiteral("租片日期")), right(QStringLiteral("租約天數")),
                                              left(QStringLiteral("到期日")), right(QStringLiteral("逾期天數")),
                                              right(QStringLiteral("逾期扣點")), left(QStringLiteral("備註"))}));
    RowSpool& rows = *report.tables.front().rows;
    const OutCounts counts = scanFilmsOut(db, on, progress, [&](FilmOut&& film, RowKey key) {
        if (!(overdueOnly && film.due && !film.overdue()))
            rows.add(outCells(film), key);
    });

    feedSorted(report.tables.front(), kCustomers, progress, feed);
    ReportTable totals = table(QStringLiteral("合計"), {left(QStringLiteral("項目")), right(QStringLiteral("數量"))});
    totals.rows->add({QStringLiteral("未還影片"), QString::number(counts.out)});
    totals.rows->add({QStringLiteral("逾期影片"), QString::number(counts.overdue)});
    totals.rows->add({QStringLiteral("有片未還的客戶"), QString::number(counts.membersOut)});
    totals.rows->add({QStringLiteral("有片逾期的客戶"), QString::number(counts.membersOverdue)});
    totals.rows->add({QStringLiteral("無法計算到期日"), QString::number(counts.unjudged)});
    totals.rows->add({QStringLiteral("無法解讀的紀錄"), QString::number(counts.unreadable)});
    report.tables.push_back(std::move(totals));
    report.notes << QStringLiteral("到期日是不必扣點就能還片的最後一天；逾期扣點是當天還片時櫃台會扣的點數。");
    if (counts.unjudged + counts.unreadable > 0)
        report.notes << QStringLiteral("無法計算到期日或無法解讀的紀錄列在最後，請人工查看。");
    return report;
}

Report monthReport(Shop& db, int year, int month, const ScanProgress& progress, const RowFeed& feed)
{
    const QDate first(year, month, 1);
    const QDate last = first.addDays(first.daysInMonth() - 1);
    Report report;
    report.title = QStringLiteral("月報表");
    report.shop = shopHeading(readShopSettings(db.store()));
    report.period = periodText(first, last);
    report.tables.push_back(
        table(QString(), {left(QStringLiteral("日期")), right(QStringLiteral("筆數")), right(QStringLiteral("收到")),
                          right(QStringLiteral("支出")), right(QStringLiteral("淨額")), right(QStringLiteral("租出")),
                          right(QStringLiteral("歸還"))}));

    std::vector<Sums> perDay(static_cast<std::size_t>(first.daysInMonth()));
    // The month's members, never the whole shop's, keyed by the store's letter-case fold: A2 and a2, É1 and é1
    // are one member, as the desk's finds take them. Each keeps the number as first written, to find it by.
    std::map<QString, QString> members;
    qint64 unreadableAmounts = 0;
    const Columns col(kDaily);
    const int member = col("客戶"), date = col("日期"), received = col("收到"), paidOut = col("支出");
    scanTable(db, kDaily, {member, date, received, paidOut}, progress, [&](const RowView& daily) {
        const auto entryDay = text::parseDate(daily.text(date));
        if (!entryDay || *entryDay < first || *entryDay > last)
            return;
        Sums& s = perDay[static_cast<std::size_t>(entryDay->day() - 1)];
        ++s.entries;
        s.received += amount(daily.text(received), unreadableAmounts);
        s.paidOut += amount(daily.text(paidOut), unreadableAmounts);
        if (const QString number = daily.text(member); !number.isEmpty())
            members.try_emplace(foldedText(number), number);
    });

    // A new member is one whose first daily-sheet entry, in row order, falls in the month: found the way the desk's
    // lookup finds a member's entries, through the index, but every member of the month in one go: a busy month has
    // thousands of members, and on a server a find each would be a round trip each. The progress is told as the
    // answers come (finds of the daily sheet), so that they can be stopped too.
    qint64 newMembers = 0;
    {
        QStringList numbers;
        numbers.reserve(static_cast<qsizetype>(members.size()));
        for (const auto& [folded, number] : members)
            numbers << number;
        qint64 looked = 0;
        db.store().findFirstOfEach(schema::table(kDaily), member, numbers, {date},
                                   [&](qsizetype, Store::RowId, const Store::Values& firstEntry) {
                                       const auto firstDay = text::parseDate(firstEntry[0].value_or(QString()));
                                       if (firstDay && *firstDay >= first && *firstDay <= last)
                                           ++newMembers;
                                       if (++looked % kLookupsEvery == 0 && progress)
                                           progress(kDaily, looked);
                                   });
    }

    const RentalDays films = rentalsPerDay(db, first, last, progress);
    Sums total;
    qint64 rented = 0, returned = 0;
    std::optional<QDate> busiest;
    qint64 busiestRentals = 0;
    for (std::size_t i = 0; i < perDay.size(); ++i) {
        const QDate day = first.addDays(static_cast<qint64>(i));
        const Sums& s = perDay[i];
        const qint64 dayRentals = films.rentals[i], dayReturns = films.returns[i];
        report.tables.front().rows->add({text::dateText(day), QString::number(s.entries), amountText(s.received),
                                         amountText(s.paidOut), amountText(s.received - s.paidOut),
                                         QString::number(dayRentals), QString::number(dayReturns)});
        report.chart.push_back({day, s.received, s.paidOut, dayRentals, dayReturns});
        total.entries += s.entries;
        total.received += s.received;
        total.paidOut += s.paidOut;
        rented += dayRentals;
        returned += dayReturns;
        if (dayRentals > busiestRentals) {
            busiestRentals = dayRentals;
            busiest = day;
        }
    }
    feedSorted(report.tables.front(), kDaily, progress, feed);
    ReportTable totals = table(QStringLiteral("合計"), {left(QStringLiteral("項目")), right(QStringLiteral("數值"))});
    totals.rows->add({QStringLiteral("收到合計"), amountText(total.received)});
    totals.rows->add({QStringLiteral("支出合計"), amountText(total.paidOut)});
    totals.rows->add({QStringLiteral("淨額"), amountText(total.received - total.paidOut)});
    totals.rows->add({QStringLiteral("筆數"), QString::number(total.entries)});
    totals.rows->add({QStringLiteral("租出片數"), QString::number(rented)});
    totals.rows->add({QStringLiteral("歸還片數"), QString::number(returned)});
    totals.rows->add({QStringLiteral("最忙的一天"),
                      busiest ? QStringLiteral("%1（租出 %2 片）").arg(text::dateText(*busiest)).arg(busiestRentals)
                              : QStringLiteral("（無）")});
    totals.rows->add({QStringLiteral("新客戶"), QString::number(newMembers)});
    report.tables.push_back(std::move(totals));
    report.notes << QStringLiteral("租出依會員租還記錄的租片日期（已還與未還都算），歸還依還片日期；最忙的一天是"
                                   "租出片數最多的一天；新客戶是第一筆日計表資料落在這個月的客戶。");
    if (unreadableAmounts > 0)
        report.notes << QStringLiteral("有 %1 個金額不是數字，沒有算進合計。").arg(unreadableAmounts);
    if (films.unreadable > 0)
        report.notes << unreadableLogsNote(films.unreadable);
    return report;
}

Report filmsReport(Shop& db, std::optional<QDate> from, std::optional<QDate> to, const ScanProgress& progress,
                   const RowFeed& feed)
{
    Report report;
    report.title = QStringLiteral("熱門影片");
    report.shop = shopHeading(readShopSettings(db.store()));
    if (from && to)
        report.period = periodText(*from, *to);
    else if (from)
        report.period = QStringLiteral("%1 起").arg(text::dateText(*from));
    else if (to)
        report.period = QStringLiteral("至 %1").arg(text::dateText(*to));
    else
        report.period = QStringLiteral("全部紀錄");
    report.tables.push_back(table(QString(), {right(QStringLiteral("名次")), left(QStringLiteral("片名")),
                                              right(QStringLiteral("租出次數")), right(QStringLiteral("仍未還"))}));

    struct Count {
        qint64 rented = 0;
        qint64 stillOut = 0;
    };
    QHash<QString, Count> counts; // one per title rented: the catalogue's size, not the members'
    qint64 unreadable = 0;
    std::set<QString> unreadableMembers; // a few, for the note
    const auto inPeriod = [&](const QString& dateText) {
        const auto day = text::parseDate(dateText);
        return day && (!from || *day >= *from) && (!to || *day <= *to);
    };
    const Columns col(kCustomers);
    const int member = col("客戶"), rentals = col("租片"), returns = col("還片");
    scanTable(db, kCustomers, {member, rentals, returns}, progress, [&](const RowView& customer) {
        const auto count = [&](const std::vector<logs::LogEntry>& entries, bool out) {
            for (const logs::LogEntry& e : entries) {
                if (!e.readable) {
                    ++unreadable;
                    if (unreadableMembers.size() < 10)
                        unreadableMembers.insert(customer.text(member));
                    continue;
                }
                if (!inPeriod(e.rentalDateText))
                    continue;
                Count& c = counts[e.title];
                ++c.rented;
                if (out)
                    ++c.stillOut;
            }
        };
        count(logs::returnEntries(customer.text(returns)), false);
        count(logs::rentalEntries(customer.text(rentals)), true);
    });

    std::vector<std::pair<QString, Count>> ranked;
    ranked.reserve(static_cast<std::size_t>(counts.size()));
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        ranked.emplace_back(it.key(), it.value());
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
        return a.second.rented != b.second.rented ? a.second.rented > b.second.rented : a.first < b.first;
    });
    qint64 total = 0;
    qint64 rank = 0;
    for (std::size_t i = 0; i < ranked.size(); ++i) {
        if (i == 0 || ranked[i].second.rented != ranked[i - 1].second.rented)
            rank = static_cast<qint64>(i) + 1; // equal counts share a place
        total += ranked[i].second.rented;
        report.tables.front().rows->add({QString::number(rank), ranked[i].first,
                                         QString::number(ranked[i].second.rented),
                                         QString::number(ranked[i].second.stillOut)});
    }
    feedSorted(report.tables.front(), kCustomers, progress, feed);
    ReportTable totals = table(QStringLiteral("合計"), {left(QStringLiteral("項目")), right(QStringLiteral("數量"))});
    totals.rows->add({QStringLiteral("租出合計"), QString::number(total)});
    totals.rows->add({QStringLiteral("片名數"), QString::number(ranked.size())});
    totals.rows->add({QStringLiteral("無法解讀的紀錄"), QString::number(unreadable)});
    report.tables.push_back(std::move(totals));
    if (unreadable > 0) {
        QStringList some(unreadableMembers.begin(), unreadableMembers.end());
        report.notes << QStringLiteral("有 %1 筆租還片紀錄無法解讀，沒有算進次數；客戶：%2%3")
                            .arg(unreadable)
                            .arg(some.join(QStringLiteral("、")),
                                 unreadableMembers.size() >= 10 ? QStringLiteral(" 等") : QString());
    }
    return report;
}

} // namespace osmira::jobs
