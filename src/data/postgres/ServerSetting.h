#pragma once

#include <QString>

#include <optional>

// Where the shop lives: the file in the working folder (nothing set), or a PostgreSQL server named by a
// libpq connection string in one place, read in this order:
//   1. the environment variable OSMIRA_DATABASE, when set and not empty;
//   2. the first line that is neither empty nor a "#" comment of osmira.conf in the working folder.
// Either holds "host=... dbname=... user=..." or a postgresql:// address. A password never goes there:
// libpq reads it from ~/.pgpass or a service file (PGSERVICEFILE), so it never shows on a screen, in a
// process list or in a message.
namespace osmira::server {

inline constexpr char kVariable[] = "OSMIRA_DATABASE";
inline constexpr char kConfFile[] = "osmira.conf";
// Reports may read from a server of their own (a standby): OSMIRA_REPORT_DATABASE, or a line of osmira.conf
// starting with "report:" followed by its connection string.
inline constexpr char kReportVariable[] = "OSMIRA_REPORT_DATABASE";
inline constexpr char kReportPrefix[] = "report:";

// The connection string when a server is set, nullopt for the file. Throws DataError, in the shop's
// language, when the setting holds a password or does not parse; the message never repeats the setting.
std::optional<QString> setting(const QString& workingFolder);

// True for a connection string (a postgresql:// address or key=value pairs), false for a file path.
bool isConnectionString(const QString& location);

// The connection string reports read from when one is set for them, nullopt otherwise; checked as setting().
std::optional<QString> reportSetting(const QString& workingFolder);

// Checks one connection string as setting() does; throws DataError. A string that would reach another
// machine (anything but a Unix socket, localhost or a loopback address) must leave sslmode and
// channel_binding to their defaults here (verify-full and require) or say exactly those, unless it holds
// osmira_insecure=yes: passwords and members' rows never cross a network in the clear by accident.
void checkConnectionString(const QString& conninfo, const QString& source);

// The refusal of a setting that would send the login and the rows unverified to another machine, with how to
// set up a verified connection.
QString unprotectedMessage(const QString& source);

// How messages name the server: 「伺服器 host:port 的資料庫 dbname」; never the password or the user.
QString describe(const QString& conninfo);

} // namespace osmira::server
