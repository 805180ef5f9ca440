#include "desk/Form22.h"

#include "data/CursorAction.h"
#include "data/RecordCursor.h"
#include "data/Schema.h"
#include "shop/CounterRules.h"
#include "shop/ShopText.h"

#include <variant>

namespace osmira {

namespace {

namespace film = schema::films;
namespace member = schema::customers;

const QString kAskBarcode = QStringLiteral("請輸入條碼");
const QString kAskTitle = QStringLiteral("查詢");
const QPoint kRentalBoxAt(4100, 860); // twips from the screen's top-left
const QPoint kReturnBoxAt(4100, 2600);
const QString kAlreadyRented = QStringLiteral("您已經租過此片!");

// How one press of a scan button ended.
enum class Press {
    Chained,      // a titled film was found: the button presses itself again
    NoFilm,       // no film has the barcode (also Cancel and an empty answer)
    UntitledFilm, // a film without a title: the chain ends and the film stays current
    Refused       // the clerk was told what is wrong; nothing of this press changed
};

// What a press works with: the film and member cursors, whose rows a scan writes together, the rental periods, and
// who scans at which desk for the copy record.
struct ScanDesk {
    RecordCursor& films;
    RecordCursor& customers;
    const Services& services;
    const counter::RentalPeriods& periods;
    const QString& clerk;
    const QString& deskName;
    CursorAction& writes;
};

// The copy record's row of one scan, written with the member's row or not at all: the film's barcode as the shop
// keeps it (the clerk's typing may differ in letter case), its title, the member and the points either side.
void recordCopy(const ScanDesk& desk, const QString& move, const QString& pointsBefore, const QString& pointsAfter)
{
    namespace c = schema::copies;
    const schema::Table& table = schema::table(QString::fromUtf8(schema::kCopyRecord));
    Store::NewRow row(table.columns.size());
    const auto put = [&](const QString& column, const QString& text) {
        row[static_cast<std::size_t>(table.indexOf(column))] = text;
    };
    put(c::kBarcode, desk.films.text(film::kBarcode));
    put(c::kTitle, desk.films.text(film::kTitle));
    put(c::kMember, desk.customers.text(member::kMember));
    put(c::kMove, move);
    put(c::kTime, desk.services.clock.now().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")));
    put(c::kClerk, desk.clerk);
    put(c::kDesk, desk.deskName);
    put(c::kPointsBefore, pointsBefore);
    put(c::kPointsAfter, pointsAfter);
    desk.writes.add(table, std::move(row));
}

Press refuse(const Services& services, const counter::Refusal& refusal)
{
    services.messages.inform(refusal.message);
    return Press::Refused;
}

// Asks for the next barcode and finds its film; a barcode the desk cannot search for is refused before the film
// cursor moves. An empty answer (Cancel too) is how the clerk ends a chain: it finds no film without asking the
// shop, so a film whose barcode is empty is never scanned (it could not be told from the clerk's "done").
std::optional<Press> findScannedFilm(const ScanDesk& desk, const QPoint& boxAt, const QString& outcome)
{
    const QString barcode = text::trimSpaces(desk.services.input.ask(kAskBarcode, kAskTitle, QString(), boxAt));
    if (barcode.isEmpty())
        return Press::NoFilm;
    if (const auto refused = counter::checkBarcode(barcode, outcome))
        return refuse(desk.services, *refused);
    desk.films.findFirst(Criterion::equal(film::kBarcode, barcode));
    if (desk.films.noMatch())
        return Press::NoFilm;
    return std::nullopt;
}

// One press of Command1 from the input box on. The rule checks every input before a field changes, so a
// refused press leaves the film and the customer as they were.
Press rentOneFilm(const ScanDesk& desk)
{
    if (const auto ended = findScannedFilm(desk, kRentalBoxAt, counter::kNotRented))
        return *ended;

    const RecordCursor &f = desk.films, &m = desk.customers;
    const auto result = counter::rentFilm({desk.services.clock.today(), f.text(film::kReleaseDate),
                                           f.text(film::kTitle), f.text(film::kFilmPoints), m.text(member::kPoints),
                                           m.text(member::kRentalsLog), m.text(member::kReturnsLog), desk.periods});
    if (const auto* refused = std::get_if<counter::Refusal>(&result))
        return refuse(desk.services, *refused);
    const auto& rental = std::get<counter::Rental>(result);

    if (rental.contractDays)
        desk.writes.set(desk.films, film::kContractDays, *rental.contractDays);
    if (!rental.titled)
        return Press::UntitledFilm;
    const bool rent =
        !rental.seenBefore || desk.services.messages.askYesNo(kAlreadyRented, MessageBox::Icon::Question,
                                                              MessageBox::Answer::Yes) == MessageBox::Answer::No;
    if (rent) {
        recordCopy(desk, schema::copies::kRented, m.text(member::kPoints), rental.points);
        desk.writes.set(desk.customers, member::kRentalsLog, rental.rentalsLog);
        desk.writes.set(desk.customers, member::kPoints, rental.points);
        desk.writes.set(desk.customers, member::kLastRentalDate, rental.lastRentalDate);
    }
    return Press::Chained;
}

// One press of Command6 from the input box on; checks everything before the first change, as the rental does.
Press returnOneFilm(const ScanDesk& desk)
{
    if (const auto ended = findScannedFilm(desk, kReturnBoxAt, counter::kNotReturned))
        return *ended;
    const RecordCursor &f = desk.films, &m = desk.customers;
    const QString title = f.text(film::kTitle);
    if (title.isEmpty())
        return Press::UntitledFilm;

    const auto result =
        counter::returnFilm({desk.services.clock.today(), title, f.text(film::kContractDays), m.text(member::kPoints),
                             m.text(member::kRentalsLog), m.text(member::kReturnsLog)});
    if (const auto* refused = std::get_if<counter::Refusal>(&result))
        return refuse(desk.services, *refused);
    if (const auto* done = std::get_if<counter::ReturnDone>(&result)) {
        recordCopy(desk, schema::copies::kReturned, m.text(member::kPoints), done->points);
        desk.writes.set(desk.customers, member::kRentalsLog, done->rentalsLog);
        desk.writes.set(desk.customers, member::kReturnsLog, done->returnsLog);
        desk.writes.set(desk.customers, member::kDeduction, done->deduction);
        desk.writes.set(desk.customers, member::kPoints, done->points);
    }
    return Press::Chained;
}

// Whether the film cursor has a position to come back to. A cursor that stands on no film (one whose way back
// could not be read, the server gone at that moment) stands on the first film again; only a film table that is
// empty leaves it without one.
bool filmTableUsable(const ScanDesk& desk, const QString& outcome)
{
    if (desk.films.bookmark().rowId)
        return true;
    desk.films.moveFirst();
    if (desk.films.bookmark().rowId)
        return true;
    desk.services.messages.inform(QStringLiteral("影片資料表中沒有任何影片") + outcome);
    return false;
}

// A titled film makes the scan button press itself again. The presses run one after another here rather than
// one inside another, so a scanner can feed any number of codes; they end at the first that finds no film.
void runScanChain(const ScanDesk& desk, Press (*onePress)(const ScanDesk&), const QString& outcome)
{
    if (!filmTableUsable(desk, outcome))
        return;
    const auto beforeChain = desk.films.keepPlace();
    Press press = Press::Chained;
    while (press == Press::Chained) {
        press = onePress(desk);
        // Each finished scan reaches the file before the next barcode is asked for, film and customer in one
        // transaction: a scan that fails later, or a kill, cannot take it back.
        desk.writes.commit();
    }
    // The end of the chain. Each press, innermost first, would set back the position it read while NoMatch holds;
    // the flag is the same for all of them, so the first press's position decides. A refused press ends the
    // chain as a Cancel does. The film there is shown as the cursor kept it: nothing is read again.
    if (press == Press::Refused || press == Press::NoFilm)
        desk.films.returnTo(beforeChain);
    // The member may leave before the customer cursor next moves: what the chain did is written now.
    desk.writes.commit();
}

} // namespace

CursorAction Form22::scanWrites() const
{
    return {m_ui.films, m_ui.customers};
}

void Form22::rentalScan()
{
    CursorAction writes = scanWrites();
    runScanChain({*m_ui.films, *m_ui.customers, m_services, m_periods, m_clerk, m_deskName, writes}, rentOneFilm,
                 counter::kNotRented);
}

void Form22::returnScan()
{
    // The next scan follows whether or not the film was out.
    CursorAction writes = scanWrites();
    runScanChain({*m_ui.films, *m_ui.customers, m_services, m_periods, m_clerk, m_deskName, writes}, returnOneFilm,
                 counter::kNotReturned);
}

void Form22::stampReturnDate()
{
    const RecordCursor& m = *m_ui.customers;
    const auto result = counter::stampReturnDate({m_services.clock.today(), m.text(member::kLastRentalDate),
                                                  m.text(member::kPoints), m.text(member::kReturnsLog)});
    if (const auto* refused = std::get_if<counter::Refusal>(&result)) {
        m_services.messages.inform(refused->message);
        return;
    }
    const auto& stamp = std::get<counter::Stamp>(result);
    CursorAction writes = scanWrites();
    writes.set(*m_ui.customers, member::kReturnsLog, stamp.returnsLog);
    if (stamp.dayCount)
        writes.set(*m_ui.customers, member::kDayCount, *stamp.dayCount);
    writes.commit();
}

void Form22::deductDays()
{
    const RecordCursor& m = *m_ui.customers;
    const auto result = counter::deductDays(m.text(member::kDayCount), m.text(member::kPoints));
    if (const auto* refused = std::get_if<counter::Refusal>(&result)) {
        m_services.messages.inform(refused->message);
        return;
    }
    const auto* deducted = std::get_if<counter::DaysDeducted>(&result);
    if (!deducted)
        return; // a count of zero changes nothing
    CursorAction writes = scanWrites();
    writes.set(*m_ui.customers, member::kPoints, deducted->points);
    writes.set(*m_ui.customers, member::kDayCount, deducted->dayCount);
    writes.commit();
}

} // namespace osmira
