#include "desk/Form22.h"

#include "data/RecordCursor.h"
#include "data/ShopText.h"
#include "desk/CounterRules.h"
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
std::optional<Press> findScannedFilm(const Form22Ui& ui, const Services& services, const QPoint& boxAt,
                                     const QString& outcome)
{
    const QString barcode = text::trimSpaces(services.input.ask(kAskBarcode, kAskTitle, QString(), boxAt));
    if (const auto refused = counter::checkBarcode(barcode, outcome))
        return refuse(services, *refused);
    ui.Data1->findFirst(Criterion::equal(kBarcode, barcode));
    if (ui.Data1->noMatch())
        return Press::NoFilm;
    return std::nullopt;
}

// One press of Command1 from the input box on. The rule checks every input before a field changes, so a
// refused press leaves the film and the customer as they were.
Press rentOneFilm(const Form22Ui& ui, const Services& services)
{
    const QDate today = services.clock.today();
    if (const auto ended = findScannedFilm(ui, services, kRentalBoxAt, counter::kNotRented))
        return *ended;

    const auto result = counter::rentFilm({today,
                                           ui.Text16->text(),
                                           ui.Text2->text(),
                                           ui.Text11->text(),
                                           ui.Text7->text(),
                                           plainText(ui.Text6),
                                           plainText(ui.Text8),
                                           {ui.Text14->text(), ui.Text21->text(), ui.Text22->text()}});
    if (const auto* refused = std::get_if<counter::Refusal>(&result))
        return refuse(services, *refused);
    const auto& rental = std::get<counter::Rental>(result);

    if (rental.contractDays)
        ui.Text13->setText(*rental.contractDays);
    if (!rental.titled)
        return Press::UntitledFilm;
    const bool rent = !rental.seenBefore ||
                      services.messages.askYesNo(kAlreadyRented, MessageBox::Icon::Question, MessageBox::Answer::Yes) ==
                          MessageBox::Answer::No;
    if (rent) {
        ui.Text6->setPlainText(rental.rentalsLog);
        ui.Text7->setText(rental.points);
        ui.Text12->setText(rental.lastRentalDate);
    }
    return Press::Chained;
}

// One press of Command6 from the input box on; checks everything before the first change, as the rental does.
Press returnOneFilm(const Form22Ui& ui, const Services& services)
{
    if (const auto ended = findScannedFilm(ui, services, kReturnBoxAt, counter::kNotReturned))
        return *ended;
    const QString title = ui.Text2->text();
    if (title.isEmpty())
        return Press::UntitledFilm;

    const auto result = counter::returnFilm(
        {services.clock.today(), title, ui.Text13->text(), ui.Text7->text(), plainText(ui.Text6), plainText(ui.Text8)});
    if (const auto* refused = std::get_if<counter::Refusal>(&result))
        return refuse(services, *refused);
    if (const auto* done = std::get_if<counter::ReturnDone>(&result)) {
        ui.Text6->setPlainText(done->rentalsLog);
        ui.Text8->setPlainText(done->returnsLog);
        ui.Text9->setText(done->deduction);
        ui.Text7->setText(done->points);
    }
    return Press::Chained;
}

// The end of a chain of presses. Each press, innermost first, would set back the position it read while
// NoMatch holds; the flag is the same for all of them, so the first press's position decides. A refused press
// ends the chain as a Cancel does.
void endScanChain(const Form22Ui& ui, const RecordCursor::Bookmark& beforeChain, Press last)
{
    if (last == Press::Refused || ui.Data1->noMatch())
        ui.Data1->setBookmark(beforeChain);
    // The member may leave before the customer cursor next moves: what the chain did is written now.
    ui.Data1->writePending();
    ui.Data2->writePending();
}

// Whether the film cursor has a position to come back to; only an empty film table leaves it without one.
bool filmTableUsable(const Form22Ui& ui, const Services& services, const QString& outcome)
{
    if (ui.Data1->bookmark().rowId)
        return true;
    services.messages.inform(QStringLiteral("影片資料表中沒有任何影片") + outcome);
    return false;
}

// A titled film makes the scan button press itself again. The presses run one after another here rather than
// one inside another, so a scanner can feed any number of codes; they end at the first that finds no film.
void runScanChain(const Form22Ui& ui, const Services& services, Press (*onePress)(const Form22Ui&, const Services&),
                  const QString& outcome)
{
    if (!filmTableUsable(ui, services, outcome))
        return;
    const auto beforeChain = ui.Data1->bookmark();
    Press press = Press::Chained;
    while (press == Press::Chained)
        press = onePress(ui, services);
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
    const auto result =
        counter::stampReturnDate({today, m_ui.Text12->text(), m_ui.Text7->text(), plainText(m_ui.Text8)});
    if (const auto* refused = std::get_if<counter::Refusal>(&result)) {
        m_services.messages.inform(refused->message);
        return;
    }
    const auto& stamp = std::get<counter::Stamp>(result);
    m_ui.Text8->setPlainText(stamp.returnsLog);
    if (stamp.dayCount)
        m_ui.Text24->setText(*stamp.dayCount);
    m_ui.Data2->writePending();
    m_ui.Data1->writePending();
}

void Form22::deductDays()
{
    const auto result = counter::deductDays(m_ui.Text24->text(), m_ui.Text7->text());
    if (const auto* refused = std::get_if<counter::Refusal>(&result)) {
        m_services.messages.inform(refused->message);
        return;
    }
    const auto* deducted = std::get_if<counter::DaysDeducted>(&result);
    if (!deducted)
        return; // a count of zero changes nothing
    m_ui.Text7->setText(deducted->points);
    m_ui.Text24->setText(deducted->dayCount);
    m_ui.Data2->writePending();
    m_ui.Data1->writePending();
}

} // namespace osmira
