#pragma once

#include <QDate>
#include <QString>

#include <optional>
#include <variant>

// The rules of the rental counter, without a window: each takes the texts of the current rows and the
// rental-period settings as the desk shows them, and gives back the new texts or what the clerk must be
// told. Numbers and dates are read and written as the shop writes them (data/ShopText.h); a rule that
// refuses changes nothing, so a handler applies a result whole or not at all.
namespace osmira::counter {

// Input the desk will not act on; the message names the field and what was wrong with it.
struct Refusal {
    QString message;
};

// The message endings: what the refused press did not do.
extern const QString kNotRented;
extern const QString kNotReturned;

// A scanned barcode the desk cannot search for (a barcode with an apostrophe never names a film of the shop).
std::optional<Refusal> checkBarcode(const QString& barcode, const QString& outcome);

// The three rental-period settings, as typed: the new-film period in days and the contract days of a new
// and of an older film.
struct RentalPeriods {
    QString newFilmPeriod = QStringLiteral("30");
    QString newFilmDays = QStringLiteral("2");
    QString oldFilmDays = QStringLiteral("3");
};

// Contract days of a film released on the given day, as the settings stand; the release day is day 1.
std::variant<QString, Refusal> contractDays(const QString& releaseDate, const QDate& today,
                                            const RentalPeriods& periods);

struct RentalInput {
    QDate today;
    QString releaseDate; // empty: the film keeps its own contract days
    QString title;       // empty: nothing is rented and the chain ends
    QString filmPoints;
    QString points;
    QString rentalsLog;
    QString returnsLog;
    RentalPeriods periods;
};

struct Rental {
    std::optional<QString> contractDays; // the film's new contract days, when it has a release date
    bool titled = false;                 // an untitled film is not rented and ends the chain
    bool seenBefore = false;             // the title is in the returns log: the clerk is asked first
    // The customer's fields once the film is rented.
    QString rentalsLog;
    QString points; // no lower bound: points may go below 0
    QString lastRentalDate;
};

// One rental scan of a film that was found. Every input is checked before anything is decided.
std::variant<Rental, Refusal> rentFilm(const RentalInput& in);

struct ReturnInput {
    QDate today;
    QString title;
    QString contractDays;
    QString points;
    QString rentalsLog;
    QString returnsLog;
};

struct ReturnDone {
    QString rentalsLog;
    QString returnsLog; // the return entry keeps the points from before this return's deduction
    QString deduction;  // 0 or a whole number
    QString points;
};

// The film is not out: nothing changes, and the next scan follows.
struct NotOut {};

std::variant<ReturnDone, NotOut, Refusal> returnFilm(const ReturnInput& in);

// The overdue deduction, from the days since the rental. The last entry of the log is charged from the day
// after the contract ends, any other from that day; a started day counts whole, and a whole number still
// counts one more. Non-finite when the contract days are out of all measure.
double overdueDeduction(double daysSinceRental, double contractDays, bool lastEntry);

struct StampInput {
    QDate today;
    QString lastRentalDate; // empty: the day count stays as it is
    QString points;
    QString returnsLog;
};

struct Stamp {
    QString returnsLog;
    std::optional<QString> dayCount;
};

// The return-date mark and the day count since the last rental.
std::variant<Stamp, Refusal> stampReturnDate(const StampInput& in);

struct DaysDeducted {
    QString points;
    QString dayCount;
};

// A day count that reads as zero, in any writing: nothing changes, not even the count's text.
struct NothingToDeduct {};

std::variant<DaysDeducted, NothingToDeduct, Refusal> deductDays(const QString& dayCount, const QString& points);

// An account entry: the amounts as picked in the two combos, the description and the entry's date.
struct AccountEntryInput {
    QString paidOut;
    QString takenIn;
    QString description;
    QString dateText;
    QString remarksLog;
};

struct AccountEntry {
    std::optional<QString> remarksLog; // with the account-entry remark; none when both amounts are 0
};

// A blank amount is 0; anything else must read as a number. The remark names the payment when there is one,
// else the takings, the text as picked.
std::variant<AccountEntry, Refusal> accountEntry(const AccountEntryInput& in);

// The points calculator: the card's fee over its price per film, plus the bonus films, rounded down toward
// minus infinity. An empty bonus is no bonus. The points as a number text.
std::variant<QString, Refusal> planPoints(const QString& bonus, const QString& fee, const QString& pricePerFilm);

} // namespace osmira::counter
