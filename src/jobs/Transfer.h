#pragma once

#include "formats/AccessReader.h"
#include "formats/Csv.h"
#include "jobs/JobListener.h"
#include "jobs/RowRules.h"
#include "jobs/ShopTables.h"

#include <QDate>
#include <QString>

#include <optional>

class QIODevice;

namespace osmira {
class Shop;
}

// Bringing a shop's catalogue, members and lists in from a spreadsheet, and taking tables out to one.
namespace osmira::jobs {

struct ImportResult {
    qint64 imported = 0; // rows added; zero whenever a row was refused
    qint64 badRows = 0;
    formats::Encoding encoding = formats::Encoding::Utf8;
    bool ok() const { return badRows == 0; }
};

// Where the rows of an import come from, after the header record that names their columns: a CSV
// file, or a table of an old Access file. Both feed the same checks.
class RowSource {
public:
    virtual ~RowSource() = default;
    // The next record; false once the source is used up.
    virtual bool next(ImportRow& row) = 0;
    // How far the reading has come, in the source's own unit (bytes of a file, rows of a table).
    virtual qint64 position() const = 0;
    virtual qint64 total() const = 0;
    // True for a source of a row or two: its keys are then found one by one rather than the table's read first.
    virtual bool fewRows() const { return false; }
};

// Appends the source's rows to a table after the header, with the checks and all-or-nothing rule of
// importCsv; the daily sheet too, which only a migration brings in whole.
ImportResult importRows(Shop& db, ShopTable table, const formats::CsvRecord& header, RowSource& rows,
                        JobListener& listener);

// An import as the owner asks for it.
struct ImportOptions {
    ShopTable table = ShopTable::Films;
    QString file; // the CSV file
    formats::Encoding encoding = formats::Encoding::Detect;
};

// Appends the rows of a CSV file to a table in file order, all or nothing: when any row is refused,
// every refused row is reported to the listener and the table is left as it was. Throws JobError
// when the file as a whole cannot be used (unreadable, a header naming no column of the table, a key
// column missing), or when the listener cancels (nothing is imported then).
ImportResult importCsv(Shop& db, const ImportOptions& options, JobListener& listener);

// The words of an import's end, the same on the terminal and in a window.
// A refused row with its line in the file.
QString refusedRowText(qint64 line, const QString& reason);
// Refused rows are listed up to this many, with their lines; the rest are only counted.
constexpr qint64 kListedRefusals = 20;
// The last line of such a list: how many more rows were refused than it shows.
QString unlistedRefusalsText(qint64 more);
// An import that refused rows (and so wrote nothing), and one that was written.
QString importRefusedText(qint64 badRows);
QString importDoneText(const ImportResult& result, ShopTable table);
// The name an encoding is shown under.
QString encodingName(formats::Encoding encoding);

// The columns an export writes, in table order: every column but the passwords.
QStringList exportedColumns(ShopTable table);

struct DateRange {
    std::optional<QDate> from;
    std::optional<QDate> to;
};

// An export as the owner asks for it.
struct ExportOptions {
    ShopTable table = ShopTable::Films;
    DateRange range; // the daily sheet only
};

// Writes a table as CSV (UTF-8 with a byte-order mark), rows in table order; returns the rows written.
// A date range keeps only the daily-sheet rows whose 日期 falls within it, ends included. The listener hears the
// rows written so far; when it cancels, JobError is thrown and the caller discards what was written.
qint64 exportCsv(Shop& db, const ExportOptions& options, QIODevice& out, JobListener& listener);

} // namespace osmira::jobs
