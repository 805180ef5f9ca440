/*
 * Reads and writes the overdue list's contact marks as rows of the contacts table. readContacts
 * replays every row in row order into a ContactBook keyed by member, title and rental date. A
 * taken-back row removes that day's mark, and any other row sets it with its clerk. setContacted
 * re-reads the marks inside one transaction and checks that no film already stands in the
 * requested state. It then appends one row per film and updates the book it returns by the same
 * rule, so the caller need not read again.
 */
#include "office/pages/ContactMarks.h"

#include "data/Schema.h"
#include "data/Store.h"
#include "shop/ShopText.h"

#include <algorithm>

namespace osmira::office {

namespace {

namespace c = schema::contacts;

const schema::Table& marksTable()
{
    return schema::table(QString::fromUtf8(schema::kContacts));
}

int column(const QString& name)
{
    return marksTable().indexOf(name);
}

} // namespace

// Hashes the same three fields that operator== compares, so equal keys land in one bucket.
size_t qHash(const ContactKey& key, size_t seed) noexcept
{
    return qHashMulti(seed, key.member, key.title, key.rentalDate);
}

std::optional<QDate> Contacts::lastBefore(const QDate& day) const
{
    // lower_bound finds the first day not before day, and the entry just before it is the latest
    // earlier one. For example, with days {3/1, 3/5}, day 3/5 gives 3/1 and day 3/1 gives nothing.
    auto it = days.lower_bound(day);
    if (it == days.begin())
        return std::nullopt;
    return std::prev(it)->first;
}

// Every row in row order, each mark or taking back applied in turn.
ContactBook readContacts(Store& store)
{
    ContactBook book;
    const schema::Table& t = marksTable();
    // A shop without the table reads as having no marks. Nothing is created here, unlike in
    // setContacted.
    if (!store.hasTable(t))
        return book;
    const int member = column(c::kMember), title = column(c::kTitle), rented = column(c::kRentalDate),
              day = column(c::kContactDate), who = column(c::kClerk), mark = column(c::kMark);
    store.forEachRow(t, {member, title, rented, day, who, mark}, [&](Store::RowId, const Store::Values& v) {
        // A missing value reads as empty. The indices follow the column list given to forEachRow:
        // 0 member, 1 title, 2 rental date, 3 contact day, 4 clerk, 5 mark.
        const auto text = [&](std::size_t i) { return v[i].value_or(QString()); };
        // A row whose day does not read (written by hand elsewhere) marks nothing.
        const auto when = text::parseDate(text(3));
        if (!when)
            return true;
        Contacts& film = book[{text(0), text(1), text(2)}];
        // Rows are applied in order, so a mark after a taking back sets the day again, and a later
        // mark on the same day replaces the clerk.
        if (text(5) == c::kTakenBack)
            film.days.erase(*when);
        else
            film.days[*when] = text(4);
        return true;
    });
    return book;
}

ContactBook setContacted(Store& store, const std::vector<ContactKey>& films, const QDate& day, bool contacted,
                         const QString& who)
{
    // Duplicates are dropped, keeping first order, so a film listed twice is written once.
    std::vector<ContactKey> unique;
    for (const ContactKey& film : films)
        if (std::find(unique.begin(), unique.end(), film) == unique.end())
            unique.push_back(film);
    const schema::Table& t = marksTable();
    Transaction tx(store);
    store.addOwnTable(t);
    // Read again inside the transaction: what the page showed may be out of date.
    ContactBook book = readContacts(store);
    for (const ContactKey& film : unique)
        if (book.value(film).on(day) == contacted)
            throw DataError(DataError::Kind::ChangedElsewhere,
                            QStringLiteral("「%1」的「%2」已在別處%3（可能是另一個後台），剛才的標記沒有寫入。"
                                           "清單已顯示最新的狀況，請再做一次。")
                                .arg(film.member, film.title,
                                     contacted ? QStringLiteral("標記為已聯絡") : QStringLiteral("取消已聯絡")));
    // One buffer is reused for every film; each of the six columns set below is overwritten per
    // film.
    Store::NewRow row(t.columns.size());
    for (const ContactKey& film : unique) {
        row[static_cast<std::size_t>(column(c::kMember))] = film.member;
        row[static_cast<std::size_t>(column(c::kTitle))] = film.title;
        row[static_cast<std::size_t>(column(c::kRentalDate))] = film.rentalDate;
        row[static_cast<std::size_t>(column(c::kContactDate))] = text::dateText(day);
        row[static_cast<std::size_t>(column(c::kClerk))] = who;
        row[static_cast<std::size_t>(column(c::kMark))] = contacted ? c::kMarked : c::kTakenBack;
        store.insert(t, row);
        // The book is updated by the same rule readContacts applies, so it matches what a fresh
        // read would give after the commit.
        if (contacted)
            book[film].days[day] = who;
        else
            book[film].days.erase(day);
    }
    tx.commit();
    return book;
}

} // namespace osmira::office
