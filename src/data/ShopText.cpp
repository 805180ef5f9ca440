/*
 * Turns the shop's dates and numbers into text and back, in one fixed form whatever the system's
 * locale. Parsing returns nullopt, never a partial value, for anything outside that form.
 */
#include "data/ShopText.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace osmira::text {

QString dateText(const QDate& date)
{
    // Nothing is zero-padded: year 2024, month 3, day 5 gives "2024/3/5", which parseDate reads
    // back.
    return QStringLiteral("%1/%2/%3").arg(date.year()).arg(date.month()).arg(date.day());
}

std::optional<QDate> parseDate(const QString& text)
{
    static const QRegularExpression shape(QStringLiteral("^(\\d{1,4})/(\\d{1,2})/(\\d{1,2})$"));
    const auto match = shape.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    // The shape alone still lets through "2023/2/30"; QDate marks it invalid and it is refused
    // below.
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    return date;
}

QString numberText(double value)
{
    if (value == 0.0)
        return QStringLiteral("0"); // no "-0" after a subtraction that lands on zero
    // Fifteen significant digits hide binary noise: 0.1 + 0.2 shows "0.3", not
    // 0.30000000000000004.
    return QString::number(value, 'g', 15);
}

std::optional<double> parseNumber(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    QLocale c = QLocale::c();
    // The C locale reads '.' as the decimal point whatever the system's locale, and "1,000" is
    // refused rather than read as 1000.
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = c.toDouble(trimmed, &ok);
    // Infinity and NaN are refused too, should the parse ever yield them.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString trimSpaces(const QString& answer)
{
    qsizetype first = 0;
    qsizetype last = answer.size();
    // Only the plain space U+0020 is cut, unlike QString::trimmed(): tabs, line breaks and
    // full-width spaces stay.
    while (first < last && answer[first] == u' ')
        ++first;
    while (last > first && answer[last - 1] == u' ')
        --last;
    return answer.mid(first, last - first);
}

} // namespace osmira::text
