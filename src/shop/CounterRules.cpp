#include "shop/CounterRules.h"

#include "shop/CustomerLogs.h"
#include "shop/RemarksLog.h"
#include "shop/ShopText.h"

#include <QRegularExpression>

#include <cmath>

namespace osmira::counter {

const QString kNotRented = QStringLiteral("，此片未租出。");
const QString kNotReturned = QStringLiteral("，此片未還片。");

namespace {

// The return scan counted positions in the rentals log with 16-bit numbers; a longer log is refused rather
// than read in a way the shop's older logs never were.
constexpr qsizetype kLongestRentalsLog = 32767;

Refusal notANumber(const QString& what, const QString& value, const QString& outcome)
{
    return {QStringLiteral("%1「%2」不是數字").arg(what, value) + outcome};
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

} // namespace

std::optional<Refusal> checkBarcode(const QString& barcode, const QString& outcome)
{
    if (barcode.contains(u'\''))
        return Refusal{QStringLiteral("條碼「%1」含有單引號「'」，無法查詢").arg(barcode) + outcome};
    return std::nullopt;
}

std::variant<QString, Refusal> contractDays(const QString& releaseDate, const QDate& today,
                                            const RentalPeriods& periods)
{
    const auto released = text::parseDate(releaseDate);
    if (!released)
        return Refusal{QStringLiteral("出片日期「%1」不是日期").arg(releaseDate) + kNotRented};
    const qint64 age = released->daysTo(today) + 1;

    const auto period = text::parseNumber(periods.newFilmPeriod);
    if (!period)
        return notANumber(QStringLiteral("新片期限設定"), periods.newFilmPeriod, kNotRented);
    const bool isNew = *period > static_cast<double>(age);
    const QString& setting = isNew ? periods.newFilmDays : periods.oldFilmDays;
    const QString name = isNew ? QStringLiteral("新片租日") : QStringLiteral("舊片租日");
    const auto value = text::parseNumber(setting);
    if (!value)
        return notANumber(name, setting, kNotRented);
    // A film with no contract days could never be returned: the overdue charge divides by them.
    if (*value <= 0)
        return Refusal{QStringLiteral("%1「%2」必須大於 0").arg(name, setting) + kNotRented};
    return setting;
}

std::variant<Rental, Refusal> rentFilm(const RentalInput& in)
{
    Rental out;
    if (!in.releaseDate.isEmpty()) {
        auto days = contractDays(in.releaseDate, in.today, in.periods);
        if (auto* refused = std::get_if<Refusal>(&days))
            return *refused;
        out.contractDays = std::get<QString>(days);
    }
    if (in.title.isEmpty())
        return out;

    // The title is written into the log between "~" marks; one holding "~" would split its own entry.
    if (in.title.contains(u'~'))
        return Refusal{QStringLiteral("片名「%1」含有「~」，無法記入租片記錄").arg(in.title) + kNotRented};
    const auto points = text::parseNumber(in.points);
    if (!points)
        return notANumber(QStringLiteral("剩餘點數"), in.points, kNotRented);
    const auto filmPoints = text::parseNumber(in.filmPoints);
    if (!filmPoints)
        return notANumber(QStringLiteral("計片點數"), in.filmPoints, kNotRented);
    // Numbers that read but are out of all measure would leave points no later scan could read.
    if (!std::isfinite(*points - *filmPoints))
        return Refusal{QStringLiteral("剩餘點數「%1」減計片點數「%2」超出範圍").arg(in.points, in.filmPoints) +
                       kNotRented};
    const QString todayText = text::dateText(in.today);
    out.rentalsLog = logs::appendRental(in.rentalsLog, in.title, todayText);
    if (out.rentalsLog.size() > kLongestRentalsLog)
        return Refusal{QStringLiteral("租片記錄將超過 %1 字").arg(kLongestRentalsLog) + kNotRented};

    out.titled = true;
    // The warning looks only at the returns log: a film still out is rented again without a question.
    out.seenBefore = logs::returnedBefore(in.returnsLog, in.title);
    out.points = text::numberText(*points - *filmPoints);
    out.lastRentalDate = todayText;
    return out;
}

namespace {

double rawCharge(double daysSinceRental, double contractDays, bool lastEntry)
{
    const double d = daysSinceRental, c = contractDays;
    return lastEntry ? (d - c) / c : ((d - c) + 1) / c;
}

// Rounded from the charge as the desk writes it down, as the desk always has.
double roundedCharge(double raw)
{
    const double written = text::parseNumber(text::numberText(raw)).value_or(0);
    return written > 0 ? std::floor(written) + 1 : 0;
}

} // namespace

double overdueDeduction(double daysSinceRental, double contractDays, bool lastEntry)
{
    const double raw = rawCharge(daysSinceRental, contractDays, lastEntry);
    return std::isfinite(raw) ? roundedCharge(raw) : raw;
}

std::variant<ReturnDone, NotOut, Refusal> returnFilm(const ReturnInput& in)
{
    if (in.rentalsLog.size() > kLongestRentalsLog)
        return Refusal{QStringLiteral("租片記錄超過 %1 字").arg(kLongestRentalsLog) + kNotReturned};
    const auto entry = logs::cutRental(in.rentalsLog, in.title);
    if (!entry) {
        // Not out: nothing to do, the next scan follows. An entry of this film whose date cannot be read is not
        // the same: the charge cannot be worked out, and the clerk must see it.
        if (const auto broken = brokenRentalDate(in.rentalsLog, in.title))
            return Refusal{QStringLiteral("「%1」的租片日期「%2」不是日期").arg(in.title, *broken) + kNotReturned};
        return NotOut{};
    }
    const auto rented = text::parseDate(entry->rentalDateText);
    if (!rented)
        return Refusal{QStringLiteral("「%1」的租片日期「%2」不是日期").arg(in.title, entry->rentalDateText) +
                       kNotReturned};
    const auto contract = text::parseNumber(in.contractDays);
    if (!contract)
        return notANumber(QStringLiteral("租約天數"), in.contractDays, kNotReturned);
    if (*contract <= 0)
        return Refusal{QStringLiteral("租約天數「%1」必須大於 0，無法計算逾期扣片").arg(in.contractDays) +
                       kNotReturned};
    const auto points = text::parseNumber(in.points);
    if (!points)
        return notANumber(QStringLiteral("剩餘點數"), in.points, kNotReturned);

    // The charge is worked out before anything changes: contract days out of all measure (1e-308) would give a
    // charge no number holds, and rounding that to nothing would let the film back free.
    const double raw = rawCharge(static_cast<double>(rented->daysTo(in.today)), *contract, entry->wasLast);
    if (!std::isfinite(raw) || !std::isfinite(*points - std::floor(raw)))
        return Refusal{QStringLiteral("租約天數「%1」無法計算逾期扣片").arg(in.contractDays) + kNotReturned};

    ReturnDone out;
    out.rentalsLog = entry->newLog;
    out.returnsLog =
        logs::appendReturn(in.returnsLog, in.title, entry->rentalDateText, text::dateText(in.today), in.points);
    out.deduction = text::numberText(roundedCharge(raw));
    out.points = text::numberText(*points - *text::parseNumber(out.deduction));
    return out;
}

std::variant<Stamp, Refusal> stampReturnDate(const StampInput& in)
{
    std::optional<QDate> lastRental;
    if (!in.lastRentalDate.isEmpty()) {
        lastRental = text::parseDate(in.lastRentalDate);
        if (!lastRental)
            return Refusal{QStringLiteral("最後租片日期「%1」不是日期，未記還片日期。").arg(in.lastRentalDate)};
    }
    Stamp out;
    out.returnsLog = logs::appendReturnDateMark(in.returnsLog, in.today.month(), in.today.day(), in.points);
    if (lastRental)
        out.dayCount = text::numberText(static_cast<double>(lastRental->daysTo(in.today) + 1));
    return out;
}

std::variant<DaysDeducted, NothingToDeduct, Refusal> deductDays(const QString& dayCount, const QString& points)
{
    const QString outcome = QStringLiteral("，未扣點數。");
    const auto days = text::parseNumber(dayCount);
    if (!days)
        return notANumber(QStringLiteral("天數"), dayCount, outcome);
    if (*days == 0)
        return NothingToDeduct{};
    const auto have = text::parseNumber(points);
    if (!have)
        return notANumber(QStringLiteral("剩餘點數"), points, outcome);
    if (!std::isfinite(*have - *days))
        return Refusal{QStringLiteral("剩餘點數「%1」減天數「%2」超出範圍").arg(points, dayCount) + outcome};
    return DaysDeducted{text::numberText(*have - *days), QStringLiteral("0")};
}

namespace {

// An amount of the daily sheet as the clerk left it: blank is 0, anything else must read as a number.
std::optional<double> amountOf(const QString& text)
{
    if (text.trimmed().isEmpty())
        return 0.0;
    return text::parseNumber(text);
}

} // namespace

std::variant<AccountEntry, Refusal> accountEntry(const AccountEntryInput& in)
{
    const auto paid = amountOf(in.paidOut);
    const auto taken = amountOf(in.takenIn);
    if (!paid)
        return Refusal{QStringLiteral("支出「%1」不是數字，請重新選取支出。").arg(in.paidOut)};
    if (!taken)
        return Refusal{QStringLiteral("收到「%1」不是數字，請重新選取收到。").arg(in.takenIn)};

    QString amount;
    if (*paid != 0.0)
        amount = in.paidOut;
    else if (*taken != 0.0)
        amount = in.takenIn;
    AccountEntry out;
    if (!amount.isEmpty())
        out.remarksLog = in.remarksLog + remarks::accountEntryRemark(in.description, amount, in.dateText);
    return out;
}

std::variant<QString, Refusal> planPoints(const QString& bonusText, const QString& feeText, const QString& priceText)
{
    const auto bonus = bonusText.trimmed().isEmpty() ? std::optional<double>(0.0) : text::parseNumber(bonusText);
    const auto fee = text::parseNumber(feeText);
    const auto price = text::parseNumber(priceText);
    if (!fee)
        return Refusal{QStringLiteral("這一列沒有可用的繳費金額，請捲動選取卡別。")};
    if (!price)
        return Refusal{QStringLiteral("這一列沒有可用的每支金額，請捲動選取卡別。")};
    if (*price == 0.0)
        return Refusal{QStringLiteral("每支金額是 0，無法換算點數，請捲動選取其他卡別。")};
    if (!bonus)
        return Refusal{QStringLiteral("加片「%1」不是數字，請重新選取加片。").arg(bonusText)};

    const double points = std::floor(*fee / *price + *bonus);
    if (!std::isfinite(points))
        return Refusal{QStringLiteral("點數太大，無法計算。")};
    return text::numberText(points);
}

} // namespace osmira::counter
