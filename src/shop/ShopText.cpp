#include "shop/ShopText.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace osmira::text {

namespace {

// A run of 1 to maxDigits ASCII digits from position at up to stop; -1 when the run is not that.
int digitsAt(QStringView text, qsizetype at, qsizetype stop, int maxDigits)
{
    if (stop <= at || stop - at > maxDigits)
        return -1;
    int value = 0;
    for (qsizetype i = at; i < stop; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

} // namespace

QString dateText(const QDate& date)
{
    return QString::number(date.year()) + u'/' + QString::number(date.month()) + u'/' + QString::number(date.day());
}

// Year/month/day, 1 to 4, 1 or 2 and 1 or 2 ASCII digits, spaces around allowed. Written out by hand: an import
// reads a date on every row, and a regular expression cost more than the rest of the row.
std::optional<QDate> parseDate(const QString& text)
{
    const QStringView t = QStringView(text).trimmed();
    const qsizetype first = t.indexOf(u'/');
    const qsizetype second = first < 0 ? -1 : t.indexOf(u'/', first + 1);
    if (second < 0)
        return std::nullopt;
    const int year = digitsAt(t, 0, first, 4);
    const int month = digitsAt(t, first + 1, second, 2);
    const int day = digitsAt(t, second + 1, t.size(), 2);
    if (year < 0 || month < 0 || day < 0)
        return std::nullopt;
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

QString numberText(double value)
{
    if (value == 0.0)
        return QStringLiteral("0"); // no "-0" after a subtraction that lands on zero
    // A whole number below 10^15 prints the same either way; the integer form is many times faster.
    if (std::abs(value) < 1e15 && value == std::trunc(value))
        return QString::number(static_cast<qint64>(value));
    return QString::number(value, 'g', 15);
}

std::optional<double> parseNumber(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // Plain digits (the points, days and amounts of almost every row) read without a locale.
    if (trimmed.size() <= 15) {
        const QStringView digits = trimmed.startsWith(u'-') ? QStringView(trimmed).mid(1) : QStringView(trimmed);
        if (!digits.isEmpty() && std::all_of(digits.begin(), digits.end(),
                                             [](QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }))
            return trimmed.toDouble();
    }
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = c.toDouble(trimmed, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString trimSpaces(const QString& answer)
{
    qsizetype first = 0;
    qsizetype last = answer.size();
    while (first < last && answer[first] == u' ')
        ++first;
    while (last > first && answer[last - 1] == u' ')
        --last;
    return answer.mid(first, last - first);
}

bool hasControlCharacter(const QString& typed)
{
    return std::any_of(typed.cbegin(), typed.cend(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

} // namespace osmira::text
