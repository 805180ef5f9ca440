/*
 * Reads the copy record and the settled-exceptions table through a Store and joins them with the
 * films and customers tables. Each lookup reads the whole record, replays it with
 * copyrecord::replay to get each copy's state, and takes the copy's history from the same rows.
 * Members' names and telephones are fetched in one batch through holders. deriveFromLogs and
 * markSettled each check what they depend on and write inside a single transaction. The derivation
 * leaves a mark row that readRecord skips and derivedAlready looks for.
 */
#include "jobs/CopyWhereabouts.h"

#include "data/Schema.h"
#include "shop/CustomerLogs.h"
#include "shop/DueDates.h"
#include "shop/ShopText.h"

#include <QSet>

#include <map>

namespace osmira::copies {

namespace {

namespace c = schema::copies;
using copyrecord::Entry;
using copyrecord::Move;

const schema::Table& recordTable()
{
    return schema::table(QString::fromUtf8(schema::kCopyRecord));
}

const schema::Table& settledTable()
{
    return schema::table(QString::fromUtf8(schema::kCopySettled));
}

const schema::Table& filmsTable()
{
    return schema::table(QString::fromUtf8(schema::kFilms));
}

const schema::Table& customersTable()
{
    return schema::table(QString::fromUtf8(schema::kCustomers));
}

// Converts the column's position in the table into an index for a row's values or a NewRow.
std::size_t at(const schema::Table& table, const QString& column)
{
    return static_cast<std::size_t>(table.indexOf(column));
}

// Lists the indices 0 to n-1 so a scan returns whole rows, indexed the same way as at().
std::vector<int> allColumns(const schema::Table& table)
{
    std::vector<int> out;
    for (std::size_t i = 0; i < table.columns.size(); ++i)
        out.push_back(static_cast<int>(i));
    return out;
}

// Leaves the points columns empty. The source column is kDerived for a derived entry and empty for
// a live one, which is how readRecord sets Entry::derived.
Store::NewRow rowOf(const Entry& e)
{
    const schema::Table& t = recordTable();
    Store::NewRow row(t.columns.size());
    row[at(t, c::kBarcode)] = e.barcode;
    row[at(t, c::kTitle)] = e.title;
    row[at(t, c::kMember)] = e.member;
    row[at(t, c::kMove)] = e.move == Move::Rented ? c::kRented : c::kReturned;
    row[at(t, c::kTime)] = e.time;
    row[at(t, c::kClerk)] = e.clerk;
    row[at(t, c::kDesk)] = e.desk;
    row[at(t, c::kSource)] = e.derived ? c::kDerived : QString();
    return row;
}

// Names and telephones of the members, each member looked up once.
std::map<QString, Holder> holders(Store& store, const QStringList& members)
{
    std::map<QString, Holder> out;
    QStringList unique;
    // Duplicates and empty members are dropped, keeping first-seen order. The callback's `which`
    // indexes into this list.
    for (const QString& m : members)
        if (!m.isEmpty() && !unique.contains(m))
            unique << m;
    if (unique.isEmpty())
        return out;
    namespace m = schema::customers;
    const schema::Table& t = customersTable();
    store.findFirstOfEach(
        t, t.indexOf(m::kMember), unique, {t.indexOf(m::kName), t.indexOf(m::kTelephone)},
        [&](qsizetype which, Store::RowId, const Store::Values& values) {
            out[unique[which]] = {unique[which], values[0].value_or(QString()), values[1].value_or(QString())};
        });
    // A member with no customer row still gets a Holder with an empty name and telephone, so every
    // non-empty member passed in has an entry.
    for (const QString& member : unique)
        out.try_emplace(member, Holder{member, QString(), QString()});
    return out;
}

// The days after the due day of a copy out since a rental's time, judged by the copy's contract days as the out
// report judges an entry that is the last of its log (charged from the day after): never sooner than the desk would.
qint64 daysOver(const copyrecord::CopyState& state, const QString& contractDays, const QDate& today)
{
    // Returns 0 when the copy is not out, when the rental day or the contract days do not parse,
    // or when dueDate gives no result.
    if (!state.out)
        return 0;
    const auto rented = text::parseDate(copyrecord::dayOf(state.since));
    const auto days = text::parseNumber(contractDays);
    if (!rented || !days)
        return 0;
    const auto due = counter::dueDate(*rented, *days, true, today);
    return due ? due->overdueDays : 0;
}

CopyWhere whereOf(const copyrecord::Reading& reading, const std::vector<Entry>& record, const QString& barcode,
                  const QString& title)
{
    CopyWhere where;
    where.barcode = barcode;
    where.title = title;
    // A barcode the replay never saw keeps a default state, which means on the shelf. The barcode
    // and title always come from the film. The history keeps the record's order.
    const auto copy = reading.copies.find(barcode);
    if (copy != reading.copies.end())
        where.state = copy->second;
    where.state.barcode = barcode;
    where.state.title = title;
    for (const Entry& e : record)
        if (e.barcode == barcode)
            where.history.push_back(e);
    return where;
}

} // namespace

std::vector<Entry> readRecord(Store& store)
{
    std::vector<Entry> out;
    const schema::Table& t = recordTable();
    // A shop without the record table reads as an empty record, with no error.
    if (!store.hasTable(t))
        return out;
    store.scanRows(t, allColumns(t), [&](Store::RowId id, const Store::Values& v) {
        const auto text = [&](const QString& column) { return v[at(t, column)].value_or(QString()); };
        const QString move = text(c::kMove);
        if (move != c::kRented && move != c::kReturned)
            return true; // the mark that the logs were read in
        Entry e;
        e.id = id;
        e.barcode = text(c::kBarcode);
        e.title = text(c::kTitle);
        e.member = text(c::kMember);
        e.move = move == c::kRented ? Move::Rented : Move::Returned;
        e.time = text(c::kTime);
        e.clerk = text(c::kClerk);
        e.desk = text(c::kDesk);
        e.pointsBefore = text(c::kPointsBefore);
        e.pointsAfter = text(c::kPointsAfter);
        e.derived = text(c::kSource) == c::kDerived;
        out.push_back(std::move(e));
        return true;
    });
    return out;
}

bool derivedAlready(Store& store)
{
    const schema::Table& t = recordTable();
    return store.hasTable(t) && store.find(t, Criterion::equal(c::kMove, c::kDerivedAll), false).has_value();
}

int deriveFromLogs(Store& store, const QString& time)
{
    const schema::Table& t = recordTable();
    // The logs and the record are read inside the write, so no scan falls between the reading and the rows.
    Transaction tx(store);
    // The table is added and the mark is checked inside the write. A second run finds the mark and
    // returns 0 before any log is read.
    store.addOwnTable(t);
    if (derivedAlready(store))
        return 0;

    namespace m = schema::customers;
    const schema::Table& customers = customersTable();
    std::vector<copyrecord::LoggedRental> logged;
    QSet<QString> titles;
    store.scanRows(customers, {customers.indexOf(m::kMember), customers.indexOf(m::kRentalsLog)},
                   [&](Store::RowId, const Store::Values& v) {
                       const QString member = v[0].value_or(QString());
                       for (const logs::LogEntry& entry : logs::rentalEntries(v[1].value_or(QString())))
                           if (entry.readable && !member.isEmpty()) {
                               logged.push_back({member, entry.title, entry.rentalDateText});
                               titles.insert(entry.title);
                           }
                       return true;
                   });

    namespace f = schema::films;
    const schema::Table& films = filmsTable();
    std::map<QString, QStringList> copiesByTitle;
    store.scanRows(films, {films.indexOf(f::kBarcode), films.indexOf(f::kTitle)},
                   [&](Store::RowId, const Store::Values& v) {
                       // Only films whose title occurs in some log and that have a non-empty
                       // barcode are collected, grouped by title in film-table order.
                       if (v[0] && !v[0]->isEmpty() && v[1] && titles.contains(*v[1]))
                           copiesByTitle[*v[1]] << *v[0];
                       return true;
                   });

    // derive is given the record as read inside this transaction, so rentals it already holds are
    // not derived again.
    const std::vector<Entry> derived = copyrecord::derive(logged, copiesByTitle, readRecord(store));
    for (const Entry& e : derived)
        store.insert(t, rowOf(e));
    // The mark's move is kDerivedAll, which is neither rented nor returned, so readRecord skips it
    // while derivedAlready finds it. The returned count excludes the mark.
    Store::NewRow mark(t.columns.size());
    mark[at(t, c::kMove)] = c::kDerivedAll;
    mark[at(t, c::kTime)] = time;
    mark[at(t, c::kSource)] = c::kDerived;
    store.insert(t, mark);
    tx.commit();
    return static_cast<int>(derived.size());
}

std::optional<CopyWhere> whereIs(Store& store, const QString& barcode, const QDate& today)
{
    namespace f = schema::films;
    const schema::Table& films = filmsTable();
    const auto film = store.find(films, Criterion::equal(f::kBarcode, barcode), false);
    if (!film)
        return std::nullopt;
    // From here on the film row's stored barcode is used, not the argument, so the record is
    // matched against the text as the film holds it.
    const QString stored = film->texts.value(films.indexOf(f::kBarcode));
    const std::vector<Entry> record = readRecord(store);
    CopyWhere where = whereOf(copyrecord::replay(record), record, stored, film->texts.value(films.indexOf(f::kTitle)));
    // The holder and the days over are filled in only for a copy that is out, and only that member
    // is looked up.
    if (where.state.out) {
        where.holder = holders(store, {where.state.member})[where.state.member];
        where.daysOver = daysOver(where.state, film->texts.value(films.indexOf(f::kContractDays)), today);
    }
    return where;
}

TitleWhere whereIsTitle(Store& store, const QString& title, const QDate& today)
{
    namespace f = schema::films;
    const schema::Table& films = filmsTable();
    struct Copy {
        QString barcode, contractDays;
    };
    std::vector<Copy> copies;
    store.scanRows(films, {films.indexOf(f::kBarcode), films.indexOf(f::kTitle), films.indexOf(f::kContractDays)},
                   [&](Store::RowId, const Store::Values& v) {
                       // The title must match exactly, and rows with no barcode or an empty one
                       // are skipped.
                       if (v[1] == title && v[0] && !v[0]->isEmpty())
                           copies.push_back({*v[0], v[2].value_or(QString())});
                       return true;
                   });
    const std::vector<Entry> record = readRecord(store);
    // The record is read and replayed once for all copies of the title, not once per copy.
    const copyrecord::Reading reading = copyrecord::replay(record);
    TitleWhere out;
    QStringList members;
    for (const Copy& copy : copies) {
        CopyWhere where = whereOf(reading, record, copy.barcode, title);
        where.daysOver = daysOver(where.state, copy.contractDays, today);
        // Members are gathered for every copy and every untold copy, so a single holders call
        // serves them all.
        members << where.state.member;
        out.copies.push_back(std::move(where));
    }
    // Untold copies are rentals of the title the replay could not assign to one barcode. They are
    // listed alongside the copies with their own holder.
    for (const copyrecord::UntoldCopy& u : reading.untold)
        if (u.entry.title == title) {
            members << u.entry.member;
            out.untold.push_back({u, {}});
        }
    const auto found = holders(store, members);
    for (CopyWhere& where : out.copies)
        if (where.state.out)
            where.holder = found.at(where.state.member);
    for (auto& [untold, holder] : out.untold)
        holder = found.at(untold.entry.member);
    return out;
}

namespace {

std::set<copyrecord::ExceptionKey> readSettled(Store& store)
{
    std::set<copyrecord::ExceptionKey> out;
    const schema::Table& t = settledTable();
    if (!store.hasTable(t))
        return out;
    namespace s = schema::settled;
    store.scanRows(t, {t.indexOf(s::kKind), t.indexOf(s::kRow)}, [&](Store::RowId, const Store::Values& v) {
        bool ok = false;
        // A settled row whose row text is not a number gives no key and is ignored.
        const qint64 row = v[1].value_or(QString()).toLongLong(&ok);
        if (ok)
            out.insert({v[0].value_or(QString()), row});
        return true;
    });
    return out;
}

} // namespace

std::vector<OpenException> openExceptions(Store& store)
{
    // Exceptions come from replaying the whole record, and any whose key appears in the settled
    // table is dropped.
    const auto open = copyrecord::unsettled(copyrecord::replay(readRecord(store)).exceptions, readSettled(store));
    QStringList members;
    for (const auto& e : open)
        members << e.entry.member;
    const auto found = holders(store, members);
    std::vector<OpenException> out;
    for (const auto& e : open)
        out.push_back({e, found.count(e.entry.member) ? found.at(e.entry.member) : Holder{}});
    return out;
}

void markSettled(Store& store, const copyrecord::Exception& exception, const QDate& day, const QString& who)
{
    namespace s = schema::settled;
    const schema::Table& t = settledTable();
    Transaction tx(store);
    store.addOwnTable(t);
    const auto key = copyrecord::keyOf(exception);
    // Read again inside the write: another back office may have settled it since the list was read.
    if (readSettled(store).contains(key))
        throw DataError(DataError::Kind::ChangedElsewhere,
                        QStringLiteral("這筆異常已在別處標記為已處理（可能是另一個後台），清單已顯示最新的狀況。"));
    // The key is stored as its kind plus its row number written as text, which is the form
    // readSettled parses back into the same key.
    Store::NewRow row(t.columns.size());
    row[at(t, s::kRow)] = QString::number(key.second);
    row[at(t, s::kKind)] = key.first;
    row[at(t, s::kDate)] = text::dateText(day);
    row[at(t, s::kClerk)] = who;
    store.insert(t, row);
    tx.commit();
}

} // namespace osmira::copies
