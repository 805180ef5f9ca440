/*
 * Feeds a log, a title and an extra text to the customer-log functions. A cut rental must lie
 * inside the log, shorten it, end in a date and name the film. Then a rental is appended and cut
 * out again, and an appended return must count as returned before.
 */
#include "FuzzSupport.h"
#include "FuzzTargets.h"

#include "shop/CustomerLogs.h"
#include "shop/ShopText.h"

namespace osmira::fuzz {

// A log, a title and a few bytes for a date, all as a clerk could have typed them.
int customerLogs(const std::uint8_t* data, std::size_t size)
{
    const QStringList texts = textsOf(data, size, 3);
    const QString& log = texts.at(0);
    const QString& title = texts.at(1);
    const QString& extra = texts.at(2);
    // The date comes only from the texts' lengths, so every input gives a real day: years 1990 to
    // 2049, days 1 to 28. Extra of 3, log of 13 and title of 5 characters give 1993-02-06.
    const QDate day(1990 + int(extra.size() % 60), 1 + int(log.size() % 12), 1 + int(title.size() % 28));
    const QString date = text::dateText(day);

    if (const auto entry = logs::cutRental(log, title)) {
        // The position is read with title.size() characters from position - 1, so it must lie
        // between 2 and the log's length.
        if (entry->position < 2 || entry->position > log.size())
            broken("a cut entry lies inside the log");
        if (entry->newLog.size() >= log.size())
            broken("cutting an entry makes the log shorter");
        if (!text::parseDate(entry->rentalDateText))
            broken("a cut entry ends in a date");
        if (log.mid(entry->position - 1, title.size()) != title)
            broken("a cut entry is the film's");
    }
    (void)logs::returnedBefore(log, title);
    (void)logs::appendReturnDateMark(log, day.month(), day.day(), extra);
    (void)logs::ensureLeadSpace(log);

    // Empty titles and titles with '~' skip the round trip, since the rules look for "~" followed
    // by the title.
    if (title.isEmpty() || title.contains(u'~'))
        return 0;
    // A rental added to a log of other entries comes out again whole, the other entries untouched.
    const QString before = logs::ensureLeadSpace(log);
    const QString after = logs::appendRental(before, title, date);
    const auto entry = logs::cutRental(after, title);
    if (!entry)
        broken("a rental just added is found");
    // If the log already held a "~title" entry, the cut may find that older rental, so the date
    // and log checks hold only without one.
    if (entry->rentalDateText != date && !before.contains(u'~' + title))
        broken("the rental found is the one added, when the log had no other of the film");
    if (!before.contains(u'~' + title) && (entry->newLog != before || !entry->wasLast))
        broken("cutting the rental just added gives back the log before it");
    if (!logs::returnedBefore(logs::appendReturn(log, title, date, date, extra), title))
        broken("a film just returned was returned before");
    return 0;
}

} // namespace osmira::fuzz
