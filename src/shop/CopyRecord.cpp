/*
 * Works out where each copy is from the copy record, and builds the derived rows for a shop that
 * kept no record. replay feeds rows to rent and giveBack, which update one shared Reading: copy
 * states by barcode, the untold copies still out, and exceptions in the order they are found.
 * derive writes the rows replay reads first, and a derived rental without a barcode later becomes
 * an untold copy there. unsettled filters exceptions by keyOf, and copiesOutWith matches days
 * through dayOf.
 */
#include "shop/CopyRecord.h"

#include "shop/ShopText.h"

#include <algorithm>

namespace osmira::copyrecord {

// This text is part of keyOf's key, so rewording a name leaves marks settled under the old words
// unmatched.
QString kindName(ExceptionKind kind)
{
    switch (kind) {
    case ExceptionKind::DoubleScan:
        return QStringLiteral("重複掃描");
    case ExceptionKind::OutWithAnother:
        return QStringLiteral("租出時在別的客戶處");
    case ExceptionKind::UntoldReturn:
        return QStringLiteral("還片無法確定是哪一支");
    case ExceptionKind::BelowZero:
        return QStringLiteral("片數變為負數");
    }
    return QString();
}

QString dayOf(const QString& timeOrDate)
{
    // Drops a scan time's clock part. A day that parses is rewritten through text::dateText, so a
    // record time and a log date of the same day compare equal.
    const QString day = timeOrDate.section(QLatin1Char(' '), 0, 0);
    if (const auto date = text::parseDate(day))
        return text::dateText(*date);
    return day;
}

namespace {

bool crossesZero(const Entry& e)
{
    const auto before = text::parseNumber(e.pointsBefore);
    const auto after = text::parseNumber(e.pointsAfter);
    // Needs both numbers to read. For example, 1 to -1 counts, but -1 to -2 does not, because the
    // points were already below zero.
    return before && after && *before >= 0 && *after < 0;
}

void rent(Reading& r, const Entry& e)
{
    // A derived rental of a title with several copies has no barcode, so it waits among the untold
    // copies.
    if (e.barcode.isEmpty()) {
        r.untold.push_back({e});
        return;
    }
    // operator[] adds a state for an unseen barcode, and that new copy is not out.
    CopyState& copy = r.copies[e.barcode];
    if (copy.out) {
        if (copy.member == e.member)
            r.exceptions.push_back({ExceptionKind::DoubleScan, e, QString()});
        else
            r.exceptions.push_back({ExceptionKind::OutWithAnother, e, copy.member});
    }
    // The earlier holder is overwritten. Derived rows are never checked against zero.
    copy = {e.barcode, e.title, true, e.member, e.time, e.derived};
    if (!e.derived && crossesZero(e))
        r.exceptions.push_back({ExceptionKind::BelowZero, e, QString()});
}

void giveBack(Reading& r, const Entry& e)
{
    CopyState& copy = r.copies[e.barcode];
    const bool withMember = copy.out && copy.member == e.member;
    if (!withMember) {
        // The member had a copy of the title whose barcode the log never told: this is it.
        const auto untold = std::find_if(r.untold.begin(), r.untold.end(), [&](const UntoldCopy& u) {
            return u.entry.member == e.member && u.entry.title == e.title;
        });
        if (untold != r.untold.end())
            r.untold.erase(untold);
        else
            r.exceptions.push_back({ExceptionKind::UntoldReturn, e, copy.out ? copy.member : QString()});
    }
    // The copy was scanned at the counter: whoever the record had it with, it is in the shop now.
    copy = {e.barcode, e.title.isEmpty() ? copy.title : e.title, false, QString(), QString(), false};
}

} // namespace

Reading replay(const std::vector<Entry>& entries)
{
    Reading r;
    // Derived rows stand for rentals older than any scan, whenever they were written: they go first.
    for (const bool derivedPass : {true, false})
        for (const Entry& e : entries) {
            // Runs two passes. Within each pass, rows keep the order they are given in.
            if (e.derived != derivedPass)
                continue;
            // A return without a barcode is skipped.
            if (e.move == Move::Rented)
                rent(r, e);
            else if (!e.barcode.isEmpty())
                giveBack(r, e);
        }
    return r;
}

ExceptionKey keyOf(const Exception& exception)
{
    return {kindName(exception.kind), exception.entry.id};
}

std::vector<Exception> unsettled(const std::vector<Exception>& all, const std::set<ExceptionKey>& settled)
{
    std::vector<Exception> out;
    for (const Exception& e : all)
        if (!settled.contains(keyOf(e)))
            out.push_back(e);
    return out;
}

QStringList copiesOutWith(const Reading& reading, const QString& member, const QString& title, const QString& day)
{
    QStringList out;
    const QString wanted = dayOf(day);
    for (const auto& [barcode, copy] : reading.copies)
        if (copy.out && copy.member == member && copy.title == title && dayOf(copy.since) == wanted)
            out << barcode;
    return out;
}

std::vector<Entry> derive(const std::vector<LoggedRental>& logged, const std::map<QString, QStringList>& titles,
                          const std::vector<Entry>& record)
{
    using Key = std::pair<QString, QString>; // member, title
    std::map<Key, int> accounted;
    // Counts rentals minus returns for each member and title. The result may be negative and is
    // clamped below.
    for (const Entry& e : record)
        accounted[{e.member, e.title}] += e.move == Move::Rented ? 1 : -1;
    std::map<Key, int> logCount;
    for (const LoggedRental& l : logged)
        ++logCount[{l.member, l.title}];

    std::vector<Entry> out;
    std::map<Key, int> seen;
    for (const LoggedRental& l : logged) {
        const Key key{l.member, l.title};
        // For example, with 3 logged entries and a net 1 rental in the record, toDerive is 2. The
        // first two logged entries are derived and the third is skipped. When the record accounts
        // for more entries than the log holds, toDerive goes negative and nothing is derived.
        const int toDerive = logCount[key] - std::max(0, accounted[key]);
        if (seen[key]++ >= toDerive)
            continue; // one of the newest entries, which the record has
        Entry e;
        e.title = l.title;
        e.member = l.member;
        e.move = Move::Rented;
        e.time = l.dateText;
        e.derived = true;
        const auto copies = titles.find(l.title);
        // A barcode is given only when the title has exactly one copy.
        if (copies != titles.end() && copies->second.size() == 1)
            e.barcode = copies->second.front();
        out.push_back(std::move(e));
    }
    return out;
}

} // namespace osmira::copyrecord
