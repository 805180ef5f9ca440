#pragma once

#include <QDate>
#include <QString>

#include <optional>

// How the shop writes dates and numbers as text, whatever the host locale: dates in the short form
// yyyy/M/d (2000/8/2), numbers with up to 15 significant digits and no trailing zeros
// (0.333333333333333, -0.5, 9). Every reader and writer of such texts goes through here.
namespace osmira::text {

QString dateText(const QDate& date);

// Reads a date text, spaces around it allowed; nullopt when it is not a real day.
std::optional<QDate> parseDate(const QString& text);

QString numberText(double value);

// Reads a number text, spaces around it allowed; nullopt when empty, not a number or not finite.
std::optional<double> parseNumber(const QString& text);

// An answer typed or scanned into an input box without the plain spaces at either end. Only U+0020 is
// cut: a barcode reader or a clerk leaves spaces, and any other character may be part of a number.
QString trimSpaces(const QString& answer);

// Whether a typed text holds a control character (a line break, a tab, an escape, DEL): none belongs in a name, a
// password or a server's setting, and a line break would cut the line of the file it is written to.
bool hasControlCharacter(const QString& typed);

} // namespace osmira::text
