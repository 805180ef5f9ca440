#pragma once

#include "data/Schema.h"
#include "data/Store.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// The four tables as the owner names them on the command line, and the rules the admin tool keeps
// for each: which column identifies a row, which columns hold passwords.
namespace osmira::jobs {

enum class ShopTable { Films, Customers, Options, Daily };

// "films", "customers", "options", "daily".
std::optional<ShopTable> shopTableFromWord(const QString& word);
const schema::Table& schemaTable(ShopTable table);

// The column the desk finds a row by and that must be filled and unique: the barcode of a film,
// the member number of a customer. Empty for the other tables.
QString keyColumn(ShopTable table);

// How messages name a table's rows: 影片, 客戶, 選項, 日計表.
QString tableLabel(ShopTable table);

// Staff and settings passwords: stored only as hashes and never written out.
bool isPasswordColumn(const QString& column);

// The name column a password column belongs to, and the other way round.
QStringList namePasswordPairs(); // name, password, name, password, ...

// Appends rows to one table through the store's bulk insert.
class RowInserter {
public:
    RowInserter(Store& store, const schema::Table& table);
    ~RowInserter();
    RowInserter(const RowInserter&) = delete;
    RowInserter& operator=(const RowInserter&) = delete;

    // One text per column of the table, in the table's order (missing ones get no value). The store keeps
    // an empty number or date as no value, an empty text as the empty text.
    void insert(const QStringList& values);

private:
    const schema::Table& m_table;
    std::unique_ptr<Store::BulkInsert> m_rows;
    Store::NewRow m_values;
};

} // namespace osmira::jobs
