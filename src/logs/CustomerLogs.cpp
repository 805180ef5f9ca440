#include "logs/CustomerLogs.h"

#include "data/ShopText.h"

namespace osmira::logs {

namespace {

constexpr QChar entryMark = u'~';

} // namespace

QString appendRental(const QString& rentalsLog, const QString& title, const QString& dateText)
{
    return rentalsLog + entryMark + title + dateText;
}

bool returnedBefore(const QString& returnsLog, const QString& title)
{
    // QString::contains finds the empty string everywhere, which would warn about every film.
    return !title.isEmpty() && returnsLog.contains(title, Qt::CaseSensitive);
}

std::optional<RentalEntry> cutRental(const QString& rentalsLog, const QString& title)
{
    // A title with "~" in it would end its own entry early, so no entry can hold it; an empty title would take
    // the first date of the log for an entry.
    if (title.isEmpty() || title.contains(entryMark))
        return std::nullopt;

    const QString needle = entryMark + title;
    qsizetype from = 0;
    while (true) {
        const qsizetype mark = rentalsLog.indexOf(needle, from, Qt::CaseSensitive);
        if (mark < 0)
            return std::nullopt;
        const qsizetype titleEnd = mark + needle.size();
        const qsizetype next = rentalsLog.indexOf(entryMark, titleEnd);
        const qsizetype dateLength = next < 0 ? rentalsLog.size() - titleEnd : next - titleEnd;
        const QString dateText = rentalsLog.mid(titleEnd, dateLength);
        if (text::parseDate(dateText)) {
            RentalEntry entry;
            entry.position = static_cast<int>(mark + 2);
            entry.rentalDateText = dateText;
            entry.wasLast = next < 0;
            entry.newLog = rentalsLog.left(mark);
            if (!entry.wasLast)
                entry.newLog += QStringView(rentalsLog).mid(next);
            return entry;
        }
        // Since the title holds no "~", the next candidate cannot start before the next "~": each stretch of the
        // log is read once, however long it is.
        if (next < 0)
            return std::nullopt;
        from = next;
    }
}

QString appendReturn(const QString& returnsLog, const QString& title, const QString& rentalDateText,
                     const QString& todayText, const QString& pointsText)
{
    return returnsLog + entryMark + title + rentalDateText + u'[' + todayText + u']' + u'#' + pointsText;
}

QString appendReturnDateMark(const QString& returnsLog, int month, int day, const QString& pointsText)
{
    return returnsLog + u'(' + QString::number(month) + u'/' + QString::number(day) + u')' + u'#' + pointsText;
}

QString ensureLeadSpace(const QString& log)
{
    // Only the plain space counts: an ideographic space or a tab typed by the clerk does not stop the prefix.
    return log.contains(u' ') ? log : u' ' + log;
}

} // namespace osmira::logs
