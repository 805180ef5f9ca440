#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// The shop's database file: its name, its four tables and the columns the desk binds or searches.
namespace osmira::schema {

inline constexpr char kFileName[] = "Osmira影片資料庫.mdb";

inline constexpr char kOptions[] = "說明選項";
inline constexpr char kFilms[] = "VCD-影片記錄";
inline constexpr char kCustomers[] = "客戶資料";
inline constexpr char kDaily[] = "日計表";

enum class Kind { Text, Number, Date, LongText };

struct Column {
    QString name;
    Kind kind;
    bool searched; // compared without ASCII letter case and indexed
};

struct Table {
    QString name;
    std::vector<Column> columns;

    int indexOf(const QString& column) const;
};

// The four tables in the order the file lists them.
const std::vector<Table>& tables();
const Table& table(const QString& name);

// How an engine writes the four tables and their indexes: its row id column, a column's type, and what the index
// of a searched column holds (given the column's quoted name). The index of a column is named idx_<table>_<column>.
struct TableDdl {
    QString idColumn;
    std::function<QString(const Column&)> columnType;
    std::function<QString(const QString& quotedColumn)> indexed;
};

// The statements that make the four tables and their indexes, in the order of tables().
QStringList createStatements(const TableDdl& ddl);

// A name quoted for SQL text ("VCD-影片記錄" and "DVD or VCD" need it).
QString quoted(const QString& identifier);

} // namespace osmira::schema
