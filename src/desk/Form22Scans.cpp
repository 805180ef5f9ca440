#include "desk/Form22.h"

#include "widgets/BoundFields.h"
#include "logs/CustomerLogs.h"
#include "data/RecordCursor.h"
#include "data/ShopText.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>

#include <cmath>

namespace osmira {

namespace {

const QString kBarcode = QStringLiteral("條碼");
const QString kAskBarcode = QStringLiteral("請輸入條碼");
const QString kAskTitle = QStringLiteral("查詢");
const QPoint kRentalBoxAt(4100, 860); // twips from the screen's top-left
const QPoint kReturnBoxAt(4100, 2600);
const QString kAlreadyRented = QStringLiteral("您已經租過此片!");

// The return scan counted positions in the rentals log with 16-bit numbers; a longer log is refused rather
// than read in a way the shop's older logs never were.
constexpr qsizetype kLongestRentalsLog = 32767;

const QString kNotRented = QStringLiteral("，此片未租出。");
const QString kNotReturned = QStringLiteral("，此片未還片。");

// How one press of a scan button ended.
enum class Press {
    Chained,      // a titled film was found: the button presses itself again
    NoFilm,       // no film has the barcode (also Cancel and an empty answer)
    UntitledFilm, // a film without a title: the chain ends and the film stays current
    Refused       // the clerk was told what is wrong; nothing of this press changed
};

Press refuse(const Services& services, const QString& message)
{
    services.messages.inform(message);
    return Press::Refused;
}

QString notANumber(const QString& what, const QString& value, const QString& outcome)
{
    return QStringLiteral("%1「%2」不是數字").arg(what, value) + outcome;
}

// Asks for the next barcode and finds its film. A barcode with an apostrophe never names a film of the shop
// (the old desk could not even search for one), so it is refused before the film cursor moves.
std::optional<Press> findScannedFilm(const Form22Ui& ui, const Services& services, const QPoint& boxAt,
                                     const QString& outcome)
{
    const QString barcode = text::trimSpaces(services.input.ask(kAskBarcode, kAskTitle, QString(), boxAt));
    if (barcode.contains(u'\''))
        return refuse(services, QStringLiteral("條碼「%1」含有單引號「'」，無法查詢").arg(barcode) + outcome);
    ui.Data1->findFirst(Criterion::equal(kBarcode, barcode));
    if (ui.Data1->noMatch())
        return Press::NoFilm;
    return std::nullopt;
}

// Contract days for a film of the given age as the settings stand, put into days; otherwise what the clerk
// must be told.
QString contractDaysForAge(const Form22Ui& ui, qint64 age, QString& days)
{
    const auto period = text::parseNumber(ui.Text14->text());
    if (!period)
        return notANumber(QStringLiteral("新片期限設定"), ui.Text14->text(), kNotRented);
    const bool isNew = *period > static_cast<double>(age);
    const QLineEdit* setting = isNew ? ui.Text21 : ui.Text22;
    const QString name = isNew ? QStringLiteral("新片租日") : QStringLiteral("舊片租日");
    const auto value = text::parseNumber(setting->text());
    if (!value)
        return notANumber(name, setting->text(), kNotRented);
    // A film with no contract days could never be returned: the overdue charge divides by them.
    if (*value <= 0)
        return QStringLiteral("%1「%2」必須大於 0").arg(name, setting->text()) + kNotRented;
    days = setting->text();
    return QString();
}

// One press of Command1 from the input box on. Every input the press needs is checked before it changes a
// field, so a refused press leaves the film and the customer as they were.
Press rentOneFilm(const Form22Ui& ui, const Services& services)
{
    const QDate today = services.clock.today();
    const QString todayText = text::dateText(today);
    if (const auto ended = findScannedFilm(ui, services, kRentalBoxAt, kNotRented))
        return *ended;

    // Contract days from the film's age; the release day is day 1. A film without a release date keeps its own.
    std::optional<QString> contractDays;
    if (!ui.Text16->text().isEmpty()) {
        const auto released = text::parseDate(ui.Text16->text());
        if (!released)
            return refuse(services, QStringLiteral("出片日期「%1」不是日期").arg(ui.Text16->text()) + kNotRented);
        QString days;
        if (const QString problem = contractDaysForAge(ui, released->daysTo(today) + 1, days); !problem.isEmpty())
            return refuse(services, problem);
        contractDays = days;
    }

    const QString title = ui.Text2->text();
    std::optional<double> points, filmPoints;
    QString rentals;
    if (!title.isEmpty()) {
        // The title is written into the log between "~" marks; one holding "~" would split its own entry.
        if (title.contains(u'~'))
            return refuse(services, QStringLiteral("片名「%1」含有「~」，無法記入租片記錄").arg(title) + kNotRented);
        points = text::parseNumber(ui.Text7->text());
        if (!points)
            return refuse(services, notANumber(QStringLiteral("剩餘點數"), ui.Text7->text(), kNotRented));
        filmPoints = text::parseNumber(ui.Text11->text());
        if (!filmPoints)
            return refuse(services, notANumber(QStringLiteral("計片點數"), ui.Text11->text(), kNotRented));
        // Numbers that read but are out of all measure would leave points no later scan could read.
        if (!std::isfinite(*points - *filmPoints))
            return refuse(
                services,
                QStringLiteral("剩餘點數「%1」減計片點數「%2」超出範圍").arg(ui.Text7->text(), ui.Text11->text()) +
                    kNotRented);
        rentals = logs::appendRental(plainText(ui.Text6), title, todayText);
        if (rentals.size() > kLongestRentalsLog)
            return refuse(services, QStringLiteral("租片記錄將超過 %1 字").arg(kLongestRentalsLog) + kNotRented);
    }

    if (contractDays)
        ui.Text13->setText(*contractDays);
    if (title.isEmpty())
        return Press::UntitledFilm;

    // The warning looks only at the returns log: a film still out is rented again without a question.
    const bool rent = !logs::returnedBefore(plainText(ui.Text8), title) ||
                      services.messages.askYesNo(kAlreadyRented, MessageBox::Icon::Question, MessageBox::Answer::Yes) ==
                          MessageBox::Answer::No;
    if (rent) {
        ui.Text6->setPlainText(rentals);
        ui.Text7->setText(text::numberText(*points - *filmPoints)); // no lower bound: points may go below 0
        ui.Text12->setText(todayText);
    }
    return Press::Chained;
}

// The text after "~" + title in the first entry of the film whose date is broken, if there is one. Text that
// ends in a date belongs to a longer title (夏日 in ~夏日續集2000/8/2) and is no entry of this film.
std::optional<QString> brokenRentalDate(const QString& rentalsLog, const QString& title)
{
    static const QRegularExpression endsInDate(QStringLiteral("\\d{1,4}/\\d{1,2}/\\d{1,2}\\s*$"));
    const QString needle = u'~' + title;
    for (qsizetype at = rentalsLog.indexOf(needle); at >= 0; at = rentalsLog.indexOf(needle, at + 1)) {
        const qsizetype from = at + needle.size();
        const qsizetype next = rentalsLog.indexOf(u'~', from);
        const QString rest = rentalsLog.mid(from, next < 0 ? -1 : next - from);
        const auto match = endsInDate.match(rest);
        if (!match.hasMatch() || !text::parseDate(match.captured()))
            return rest;
    }
    return std::nullopt;
}

// One press of Command6 from the input box on; checks everything before the first change, as the rental does.
Press returnOneFilm(const Form22Ui& ui, const Services& services)
{
    if (const auto ended = findScannedFilm(ui, services, kReturnBoxAt, kNotReturned))
        return *ended;
    const QString title = ui.Text2->text();
    if (title.isEmpty())
        return Press::UntitledFilm;

    const QString rentals = plainText(ui.Text6);
    if (rentals.size() > kLongestRentalsLog)
        return refuse(services, QStringLiteral("租片記錄超過 %1 字").arg(kLongestRentalsLog) + kNotReturned);
    const auto entry = logs::cutRental(rentals, title);
    if (!entry) {
        // Not out: nothing to do, the next scan follows. An entry of this film whose date cannot be read is not
        // the same: the charge cannot be worked out, and the clerk must see it.
        if (const auto broken = brokenRentalDate(rentals, title))
            return refuse(services,
                          QStringLiteral("「%1」的租片日期「%2」不是日期").arg(title, *broken) + kNotReturned);
        return Press::Chained;
    }
    const auto rented = text::parseDate(entry->rentalDateText);
    if (!rented)
        return refuse(services, QStringLiteral("「%1」的租片日期「%2」不是日期").arg(title, entry->rentalDateText) +
                                    kNotReturned);
    const auto contractDays = text::parseNumber(ui.Text13->text());
    if (!contractDays)
        return refuse(services, notANumber(QStringLiteral("租約天數"), ui.Text13->text(), kNotReturned));
    if (*contractDays <= 0)
        return refuse(services, QStringLiteral("租約天數「%1」必須大於 0，無法計算逾期扣片").arg(ui.Text13->text()) +
                                    kNotReturned);
    const auto points = text::parseNumber(ui.Text7->text());
    if (!points)
        return refuse(services, notANumber(QStringLiteral("剩餘點數"), ui.Text7->text(), kNotReturned));

    const QDate today = services.clock.today();
    // The charge is worked out before anything changes: contract days out of all measure (1e-308) would
    // give a charge no number holds, and rounding that to nothing would let the film back free.
    const double d = static_cast<double>(rented->daysTo(today));
    const double c = *contractDays;
    const double rawCharge = entry->wasLast ? (d - c) / c : ((d - c) + 1) / c;
    if (!std::isfinite(rawCharge) || !std::isfinite(*points - std::floor(rawCharge)))
        return refuse(services, QStringLiteral("租約天數「%1」無法計算逾期扣片").arg(ui.Text13->text()) + kNotReturned);

    ui.Text6->setPlainText(entry->newLog);
    // The return entry keeps the points as they stood before this return's charge.
    ui.Text8->setPlainText(
        logs::appendReturn(plainText(ui.Text8), title, entry->rentalDateText, text::dateText(today), ui.Text7->text()));

    // The last entry of the log is charged from the day after the contract ends, any other from that day.
    ui.Text9->setText(text::numberText(rawCharge));
    // Rounded from the text as it stands, as the desk always has: a started day counts whole, and a whole
    // number still counts one more.
    const double raw = text::parseNumber(ui.Text9->text()).value_or(0);
    ui.Text9->setText(text::numberText(raw > 0 ? std::floor(raw) + 1 : 0));
    ui.Text7->setText(text::numberText(*points - *text::parseNumber(ui.Text9->text())));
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
    RecordCursor::writeTogether({ui.Data1, ui.Data2});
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
    while (press == Press::Chained) {
        press = onePress(ui, services);
        // Each finished scan reaches the file before the next barcode is asked for, film and customer in one
        // transaction: a scan that fails later, or a kill, cannot take it back.
        RecordCursor::writeTogether({ui.Data1, ui.Data2});
    }
    endScanChain(ui, beforeChain, press);
}

} // namespace

void Form22::rentalScan()
{
    runScanChain(m_ui, m_services, rentOneFilm, kNotRented);
}

void Form22::returnScan()
{
    // The next scan follows whether or not the film was out.
    runScanChain(m_ui, m_services, returnOneFilm, kNotReturned);
}

void Form22::stampReturnDate()
{
    const QDate today = m_services.clock.today();
    std::optional<QDate> lastRental;
    if (!m_ui.Text12->text().isEmpty()) {
        lastRental = text::parseDate(m_ui.Text12->text());
        if (!lastRental) {
            m_services.messages.inform(
                QStringLiteral("最後租片日期「%1」不是日期，未記還片日期。").arg(m_ui.Text12->text()));
            return;
        }
    }
    m_ui.Text8->setPlainText(
        logs::appendReturnDateMark(plainText(m_ui.Text8), today.month(), today.day(), m_ui.Text7->text()));
    if (lastRental)
        m_ui.Text24->setText(text::numberText(static_cast<double>(lastRental->daysTo(today) + 1)));
    RecordCursor::writeTogether({m_ui.Data2, m_ui.Data1});
}

void Form22::deductDays()
{
    const auto days = text::parseNumber(m_ui.Text24->text());
    if (!days) {
        m_services.messages.inform(
            notANumber(QStringLiteral("天數"), m_ui.Text24->text(), QStringLiteral("，未扣點數。")));
        return;
    }
    if (*days == 0)
        return;
    const auto points = text::parseNumber(m_ui.Text7->text());
    if (!points) {
        m_services.messages.inform(
            notANumber(QStringLiteral("剩餘點數"), m_ui.Text7->text(), QStringLiteral("，未扣點數。")));
        return;
    }
    if (!std::isfinite(*points - *days)) {
        m_services.messages.inform(QStringLiteral("剩餘點數「%1」減天數「%2」超出範圍，未扣點數。")
                                       .arg(m_ui.Text7->text(), m_ui.Text24->text()));
        return;
    }
    m_ui.Text7->setText(text::numberText(*points - *days));
    m_ui.Text24->setText(QStringLiteral("0"));
    RecordCursor::writeTogether({m_ui.Data2, m_ui.Data1});
}

} // namespace osmira
