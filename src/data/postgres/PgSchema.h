#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace osmira::pq {
class Connection;
}

namespace osmira::schema {
struct Table;
}

// The shop's four tables on a PostgreSQL server: the same tables and quoted column names as in the file,
// every column text, row order kept by an identity column, and searched columns compared through a
// letter-case fold of our own so that every desk finds what the file would find.
namespace osmira::pgschema {

// The fold the searched columns are compared and indexed by: the pattern matcher's own letter-case fold
// (A-Z, and Unicode simple case folding beyond ASCII) written out as a fixed translate(), so it never
// depends on the server's locale as lower() would.
inline constexpr char kFold[] = "osmira_fold";

// Statements that create the fold function, the four tables, the program's own and their indexes on an empty
// database.
QStringList createStatements();
// Statements that make one table of the program's own, with its indexes, where the database lacks them.
QStringList addTableStatements(const schema::Table& table);

// Whether the database holds any of the shop's tables, its own included (an owner must not create a shop over
// another one).
bool hasAnyTable(pq::Connection& conn);

// What is wrong with the database as this shop's, in the shop's language; empty when the four tables
// hold every column the desk needs and a table of the program's own that is there holds its columns.
QString problems(pq::Connection& conn);

// A find pattern (* ? # [list] [!list] [a-z]) as an anchored POSIX regular expression over the folded
// column, to be bound as a parameter and compared with "~". nullopt when the pattern cannot match any text
// (an empty list "[]"). Every character of the value becomes an escaped literal, so nothing in it can
// reach the expression as syntax.
std::optional<QString> likeRegex(const QString& pattern);

} // namespace osmira::pgschema

namespace osmira::pgschema {

// The condition of a find on one column with the value bound as $1: the folded column equal to the folded
// value (taking the column's index), or, for a pattern, the folded column matching likeRegex's expression.
QString findCondition(const QString& column, bool pattern);

} // namespace osmira::pgschema
