#pragma once

#include <QString>

namespace osmira::formats {

// A spreadsheet runs a cell that starts with =, +, -, @, a tab or a carriage return as a formula, so
// an export writes such a cell with an apostrophe in front (a plain number such as -5 excepted), and a
// value that itself starts with an apostrophe gets a second one. fromSpreadsheet takes exactly that
// apostrophe away again, so what was exported imports as it was; an apostrophe before anything else
// is part of the value.
QString forSpreadsheet(const QString& value);
// True when forSpreadsheet puts an apostrophe in front of the value.
bool needsApostrophe(QStringView value);
QString fromSpreadsheet(const QString& cell);

} // namespace osmira::formats
