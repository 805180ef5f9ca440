/*
 * Adds and removes the apostrophe that keeps spreadsheets from running a cell as a formula.
 * needsApostrophe decides, and forSpreadsheet and fromSpreadsheet apply it in each direction.
 */
#include "formats/SpreadsheetCells.h"

namespace osmira::formats {

namespace {

bool startsLikeAFormula(QStringView value)
{
    if (value.isEmpty())
        return false;
    switch (value.front().unicode()) {
    case u'=':
    case u'+':
    case u'-':
    case u'@':
    case u'\t':
    case u'\r':
        return true;
    default:
        return false;
    }
}

// Accepts an optional minus, one or more ASCII digits, then optionally a dot with at least one
// digit. "-5" and "-5.25" pass; "-", "-5." and "-.5" do not.
bool isPlainNumber(QStringView value)
{
    qsizetype i = value.startsWith(u'-') ? 1 : 0;
    const qsizetype digitsFrom = i;
    while (i < value.size() && value.at(i).unicode() >= u'0' && value.at(i).unicode() <= u'9')
        ++i;
    if (i == digitsFrom)
        return false;
    if (i == value.size())
        return true;
    if (value.at(i) != u'.' || ++i == value.size())
        return false;
    while (i < value.size() && value.at(i).unicode() >= u'0' && value.at(i).unicode() <= u'9')
        ++i;
    return i == value.size();
}

} // namespace

bool needsApostrophe(QStringView value)
{
    return value.startsWith(u'\'') || (startsLikeAFormula(value) && !isPlainNumber(value));
}

QString forSpreadsheet(const QString& value)
{
    if (needsApostrophe(value))
        return QLatin1Char('\'') + value;
    return value;
}

QString fromSpreadsheet(const QString& cell)
{
    // "'=A1" and "''x" lose their first apostrophe, while "'abc" and a lone "'" are kept whole.
    if (cell.startsWith(QLatin1Char('\'')) && cell.size() > 1 &&
        (cell.at(1) == QLatin1Char('\'') || startsLikeAFormula(QStringView(cell).mid(1))))
        return cell.mid(1);
    return cell;
}

} // namespace osmira::formats
