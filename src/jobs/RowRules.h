#pragma once

#include "data/Store.h"
#include "formats/AccessReader.h"
#include "formats/Csv.h"
#include "jobs/ShopTables.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace osmira {
class Shop;
}

// The rules a row of a table must keep before it is written, whether it comes from a spreadsheet, an old Access
// file or a window's boxes: numbers and dates as the desk reads them, a key that is there, new and typable, a title
// the rentals log can hold, staff names with their passwords and each only once. Each refusal knows its column, so
// the command line joins them into its one line and a form puts each under its own box.
namespace osmira::jobs {

// One row of an import as its source gives it, typed once: the texts of a spreadsheet's cells, or the values of
// an old Access table as the file holds them (a number, a date, a yes/no, a text, or none), which are never
// printed to text to be read back as if a spreadsheet had held them.
struct ImportRow {
    formats::CsvRecord record; // a spreadsheet's fields; for an Access row only its place (line)
    formats::AccessRow values; // an Access row, one value per field of the header
    bool typed = false;        // values holds the row, not record.fields

    qsizetype width() const { return typed ? values.size() : record.fields.size(); }
    // The field as the desk writes it: a spreadsheet's text as it is; an Access date without its time, a number as
    // number text, a yes/no as Access's own number for it (-1 for yes), no value as the empty text.
    QString text(qsizetype field) const;
    // Nothing in any field: spreadsheets leave such rows at the end of a sheet.
    bool isBlank() const;
};

// One thing wrong with a row: the table's column it is about (empty for the row as a whole, such as a line that
// is no CSV), and the sentence that says it in the shop's language.
struct Refusal {
    QString column;
    QString reason;
    bool operator==(const Refusal&) const = default;
};
using Refusals = std::vector<Refusal>;

// A refused row's reasons on one line, as the command line prints them after the row's line number.
QString joinedReasons(const Refusals& refusals);

// How a header's fields map onto the table, and the row-level rules that follow from it.
struct HeaderMap {
    std::vector<int> column; // table column of each field
    int keyField = -1;       // field of the key column
    // Pairs of fields (name, password); -1 where the header lacks one of the two.
    std::vector<std::pair<int, int>> accounts;
    int settingsField = -1;
};

// Reads a header record against the table. Throws JobError for a header that is no CSV, names a column the table
// lacks or one twice, or lacks the key column.
HeaderMap mapHeader(const schema::Table& table, ShopTable which, const formats::CsvRecord& header);

// The field's text, or the empty text for a field the header lacks (-1).
QString fieldAt(const ImportRow& row, int field);

// Checks rows of one table in the order they come, as they would be added: a key or a name repeated among them is
// refused as well as one the table held before. Reads through the store it is given, so it belongs inside the
// transaction that writes the rows.
class RowRules {
public:
    // keysFirst: read the table's keys before the first row. Worth it for a file of many rows; for a row or two
    // (a film added in the back office) each key is found through the index instead, however long the table.
    RowRules(Store& store, ShopTable which, HeaderMap header, qsizetype width, bool keysFirst);
    ~RowRules();
    RowRules(const RowRules&) = delete;
    RowRules& operator=(const RowRules&) = delete;

    // The key of the row being edited, as stored: the same key again (in any letter case) is no repeat.
    void setOwnKey(const QString& key);
    bool tableWasEmpty() const;
    // Fills values with one text per table column, written the way the desk writes them; returns what is wrong
    // with the row, nothing when it may be written.
    Refusals check(const ImportRow& row, QStringList& values);

private:
    class Checker;
    std::unique_ptr<Checker> m_checker;
};

// A row typed in a window's boxes: what the rules refused, or the row as the table holds it (after an add) or
// would hold it (after a check), one text per column.
struct TypedRow {
    Refusals refusals;
    std::optional<Store::Row> row;
    bool ok() const { return refusals.empty(); }
};

// The rules on one row typed in a window, nothing written. values: one text per column of the table, in the
// table's order. ownKey: the key of the row being edited, as stored; empty for a new row. Throws DataError when
// the shop cannot be read.
TypedRow checkTypedRow(Shop& db, ShopTable which, const QStringList& values, const QString& ownKey = {});

// A new row typed in a window: checked and written in one transaction, or refused with nothing written.
// Throws DataError when the shop cannot be written.
TypedRow addTypedRow(Shop& db, ShopTable which, const QStringList& values);

} // namespace osmira::jobs
