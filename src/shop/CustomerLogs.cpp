#include "shop/CustomerLogs.h"

#include "shop/ShopText.h"

#include <QRegularExpression>
#include <QStringMatcher>

namespace osmira::logs {

namespace {

constexpr QChar entryMark = u'~';

// The log with the parts after it, copied once: `log + a + b` would copy a log of thousands of entries once for
// every part.
QString appended(const QString& log, std::initializer_list<QStringView> parts)
{
    qsizetype size = log.size();
    for (const QStringView part : parts)
        size += part.size();
    QString out;
    out.reserve(size);
    out += log;
    for (const QStringView part : parts)
        out += part;
    return out;
}

// A log entry's shape around its date texts: each %1 is a date text as parseDate takes it, spaces around it
// included, so that the split agrees with cutRental.
QRegularExpression entryShape(const QString& shape)
{
    const QString dateText = QStringLiteral("\\s*\\d{1,4}/\\d{1,2}/\\d{1,2}\\s*");
    return QRegularExpression(QString(shape).replace(QStringLiteral("%1"), dateText),
                              QRegularExpression::DotMatchesEverythingOption);
}

// Splits a log into its "~" entries and reads each with the given shape; the title is the shortest text in front
// of the dates, so a title ending in digits (神鬼戰士2) keeps them and the year keeps its four.
std::vector<LogEntry> readEntries(const QString& log, const QRegularExpression& shape)
{
    std::vector<LogEntry> entries;
    qsizetype mark = log.indexOf(entryMark);
    while (mark >= 0) {
        const qsizetype next = log.indexOf(entryMark, mark + 1);
        LogEntry entry;
        entry.text = log.mid(mark + 1, next < 0 ? -1 : next - mark - 1);
        const auto match = shape.match(entry.text);
        if (match.hasMatch() && text::parseDate(match.captured(2)) &&
            (match.lastCapturedIndex() < 3 || text::parseDate(match.captured(3)))) {
            entry.readable = true;
            entry.title = match.captured(1);
            entry.rentalDateText = match.captured(2);
            if (match.lastCapturedIndex() >= 3)
                entry.returnDateText = match.captured(3);
        }
        entries.push_back(std::move(entry));
        mark = next;
    }
    return entries;
}

} // namespace

QString appendRental(const QString& rentalsLog, const QString& title, const QString& dateText)
{
    return appended(rentalsLog, {QStringView(&entryMark, 1), title, dateText});
}

bool returnedBefore(const QString& returnsLog, const QString& title)
{
    // QString::contains finds the empty string everywhere, which would warn about every film. The matcher skips
    // ahead by up to the title's length at a time, where contains looks at every character of a log that may
    // hold thousands of entries.
    return !title.isEmpty() && QStringMatcher(title, Qt::CaseSensitive).indexIn(returnsLog) >= 0;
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
    return appended(returnsLog,
                    {QStringView(&entryMark, 1), title, rentalDateText, u"[", todayText, u"]#", pointsText});
}

QString appendReturnDateMark(const QString& returnsLog, int month, int day, const QString& pointsText)
{
    return appended(returnsLog, {u"(", QString::number(month), u"/", QString::number(day), u")#", pointsText});
}

std::vector<LogEntry> rentalEntries(const QString& rentalsLog)
{
    static const QRegularExpression shape = entryShape(QStringLiteral("^(.+?)(%1)$"));
    return readEntries(rentalsLog, shape);
}

std::vector<LogEntry> returnEntries(const QString& returnsLog)
{
    static const QRegularExpression shape = entryShape(QStringLiteral("^(.+?)(%1)\\[(%1)\\]#"));
    return readEntries(returnsLog, shape);
}

QString ensureLeadSpace(const QString& log)
{
    // Only the plain space counts: an ideographic space or a tab typed by the clerk does not stop the prefix.
    return log.contains(u' ') ? log : u' ' + log;
}

} // namespace osmira::logs
