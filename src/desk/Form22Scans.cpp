#include "desk/Form22.h"

#include "data/RecordCursor.h"
#include "shop/ShopText.h"
#include "shop/CounterRules.h"
#include "widgets/BoundFields.h"

#include <QLineEdit>
#include <QPlainTextEdit>

#include <variant>

namespace osmira {

namespace {

const QString kBarcode = QStringLiteral("條碼");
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

Press refuse(const Services& services, const counter::Refusal& refusal)
{
    services.messages.inform(refusal.message);
    return Press::Refused;
}

// Asks for the next barcode and finds its film; a barcode the desk cannot search for is refused before the film
// cursor moves.
std::optional<Press> findScannedFilm(const DeskControls& ui, const Services& services, const QPoint& boxAt,
                                     const QString& outcome)
{
    const QString barcode = text::trimSpaces(services.input.ask(kAskBarcode, kAskTitle, QString(), boxAt));
    if (const auto refused = counter::checkBarcode(barcode, outcome))
        return refuse(services, *refused);
    ui.films->findFirst(Criterion::equal(kBarcode, barcode));
    if (ui.films->noMatch())
        return Press::NoFilm;
    return std::nullopt;
}

// One press of Command1 from the input box on. The rule checks every input before a field changes, so a
// refused press leaves the film and the customer as they were.
Press rentOneFilm(const DeskControls& ui, const Services& services)
{
    const QDate today = services.clock.today();
    if (const auto ended = findScannedFilm(ui, services, kRentalBoxAt, counter::kNotRented))
        return *ended;

    const auto result =
        counter::rentFilm({today,
                           ui.releaseDateEdit->text(),
                           ui.titleEdit->text(),
                           ui.filmPointsEdit->text(),
                           ui.pointsEdit->text(),
                           plainText(ui.rentalsLogEdit),
                           plainText(ui.returnsLogEdit),
                           {ui.newFilmPeriodEdit->text(), ui.newFilmDaysEdit->text(), ui.oldFilmDaysEdit->text()}});
    if (const auto* refused = std::get_if<counter::Refusal>(&result))
        return refuse(services, *refused);
    const auto& rental = std::get<counter::Rental>(result);

    if (rental.contractDays)
        ui.contractDaysEdit->setText(*rental.contractDays);
    if (!rental.titled)
        return Press::UntitledFilm;
    const bool rent = !rental.seenBefore ||
                      services.messages.askYesNo(kAlreadyRented, MessageBox::Icon::Question, MessageBox::Answer::Yes) ==
                          MessageBox::Answer::No;
    if (rent) {
        setPlainText(ui.rentalsLogEdit, rental.rentalsLog);
        ui.pointsEdit->setText(rental.points);
        ui.lastRentalDateEdit->setText(rental.lastRentalDate);
    }
    return Press::Chained;
}

// One press of Command6 from the input box on; checks everything before the first change, as the rental does.
Press returnOneFilm(const DeskControls& ui, const Services& services)
{
    if (const auto ended = findScannedFilm(ui, services, kReturnBoxAt, counter::kNotReturned))
        return *ended;
    const QString title = ui.titleEdit->text();
    if (title.isEmpty())
        return Press::UntitledFilm;

    const auto result =
        counter::returnFilm({services.clock.today(), title, ui.contractDaysEdit->text(), ui.pointsEdit->text(),
                             plainText(ui.rentalsLogEdit), plainText(ui.returnsLogEdit)});
    if (const auto* refused = std::get_if<counter::Refusal>(&result))
        return refuse(services, *refused);
    if (const auto* done = std::get_if<counter::ReturnDone>(&result)) {
        setPlainText(ui.rentalsLogEdit, done->rentalsLog);
        setPlainText(ui.returnsLogEdit, done->returnsLog);
        ui.overdueDeductionEdit->setText(done->deduction);
        ui.pointsEdit->setText(done->points);
    }
    return Press::Chained;
}

// The end of a chain of presses. Each press, innermost first, would set back the position it read while
// NoMatch holds; the flag is the same for all of them, so the first press's position decides. A refused press
// ends the chain as a Cancel does.
void endScanChain(const DeskControls& ui, const RecordCursor::Bookmark& beforeChain, Press last)
{
    if (last == Press::Refused || ui.films->noMatch())
        ui.films->setBookmark(beforeChain);
    // The member may leave before the customer cursor next moves: what the chain did is written now.
    RecordCursor::writeTogether({ui.films, ui.customers});
}

// Whether the film cursor has a position to come back to; only an empty film table leaves it without one.
bool filmTableUsable(const DeskControls& ui, const Services& services, const QString& outcome)
{
    if (ui.films->bookmark().rowId)
        return true;
    services.messages.inform(QStringLiteral("影片資料表中沒有任何影片") + outcome);
    return false;
}

// A titled film makes the scan button press itself again. The presses run one after another here rather than
// one inside another, so a scanner can feed any number of codes; they end at the first that finds no film.
void runScanChain(const DeskControls& ui, const Services& services,
                  Press (*onePress)(const DeskControls&, const Services&), const QString& outcome)
{
    if (!filmTableUsable(ui, services, outcome))
        return;
    const auto beforeChain = ui.films->bookmark();
    Press press = Press::Chained;
    while (press == Press::Chained) {
        press = onePress(ui, services);
        // Each finished scan reaches the file before the next barcode is asked for, film and customer in one
        // transaction: a scan that fails later, or a kill, cannot take it back.
        RecordCursor::writeTogether({ui.films, ui.customers});
    }
    endScanChain(ui, beforeChain, press);
}

} // namespace

void Form22::rentalScan()
{
    runScanChain(m_ui, m_services, rentOneFilm, counter::kNotRented);
}

void Form22::returnScan()
{
    // The next scan follows whether or not the film was out.
    runScanChain(m_ui, m_services, returnOneFilm, counter::kNotReturned);
}

void Form22::stampReturnDate()
{
    const QDate today = m_services.clock.today();
    const auto result = counter::stampReturnDate(
        {today, m_ui.lastRentalDateEdit->text(), m_ui.pointsEdit->text(), plainText(m_ui.returnsLogEdit)});
    if (const auto* refused = std::get_if<counter::Refusal>(&result)) {
        m_services.messages.inform(refused->message);
        return;
    }
    const auto& stamp = std::get<counter::Stamp>(result);
    setPlainText(m_ui.returnsLogEdit, stamp.returnsLog);
    if (stamp.dayCount)
        m_ui.dayCountEdit->setText(*stamp.dayCount);
    RecordCursor::writeTogether({m_ui.customers, m_ui.films});
}

void Form22::deductDays()
{
    const auto result = counter::deductDays(m_ui.dayCountEdit->text(), m_ui.pointsEdit->text());
    if (const auto* refused = std::get_if<counter::Refusal>(&result)) {
        m_services.messages.inform(refused->message);
        return;
    }
    const auto* deducted = std::get_if<counter::DaysDeducted>(&result);
    if (!deducted)
        return; // a count of zero changes nothing
    m_ui.pointsEdit->setText(deducted->points);
    m_ui.dayCountEdit->setText(deducted->dayCount);
    RecordCursor::writeTogether({m_ui.customers, m_ui.films});
}

} // namespace osmira
