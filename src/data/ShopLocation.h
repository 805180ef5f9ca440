#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <vector>

// Which shop the desk and the owner's tool open. A location is either the path of a shop file or a libpq
// connection string of a server (a postgresql:// address, or key=value pairs such as
// "host=db.shop dbname=osmira user=clerk"); it never holds a password. Which engine a location belongs to is
// decided here and in the provider table (data/ShopProvider.h) only: callers ask what they need to know.
namespace osmira {

// The shop of the working folder: the server named by OSMIRA_DATABASE or osmira.conf when one is set, else the
// file Osmira影片資料庫.mdb in that folder. Throws DataError (Usage) when the setting holds a password or does
// not parse.
QString defaultShopLocation(const QString& workingFolder);

// Where reports read: the server named for reports by OSMIRA_REPORT_DATABASE or a "report:" line of osmira.conf
// (a standby, so that a long report does not weigh on the counters), else the shop of the working folder.
QString reportShopLocation(const QString& workingFolder);
// The server set for the working folder (OSMIRA_DATABASE or osmira.conf), nullopt when none is. Throws as
// defaultShopLocation does.
std::optional<QString> settingServer(const QString& workingFolder);
// The server set for reports (OSMIRA_REPORT_DATABASE or a "report:" line of osmira.conf), nullopt when none is.
std::optional<QString> reportServer(const QString& workingFolder);
// The two places a server is set, as the owner types them: the environment variable and the file's name.
QString serverSettingVariable();
QString serverSettingFile();

// What the owner types for a server (the first-run wizard), as its setting and its line of ~/.pgpass hold it.

// A value as a connection string holds it, read back by libpq as exactly that value: as it is when plain, quoted
// ('...', with \ and ' escaped) when it is empty or holds whitespace of any kind, a quote or a backslash.
QString conninfoValue(const QString& value);

// A field of a line of ~/.pgpass, with ':' and '\' escaped as libpq reads them back.
QString pgpassField(const QString& value);

// Why values typed for a server's setting and its ~/.pgpass line cannot be written, in the shop's language; the
// empty text when they can. Each box is {its name as the window shows it, what it holds}. A control character (a line
// break, a tab) is refused: a line of ~/.pgpass has no way to hold one (a line break cuts it in two), and no host,
// database, account or password has one.
QString typedRefusal(const std::vector<std::pair<QString, QString>>& boxes);

// A server as the owner types it (the first-run wizard): its setting and its line of ~/.pgpass are written from it.
struct ServerLogin {
    QString host;
    QString port;
    QString database;
    QString user;
    QString password;

    bool operator==(const ServerLogin&) const = default;

    // Why these cannot go into the setting and ~/.pgpass, in the shop's language; empty when they can.
    QString refusal() const;
    // The setting: the connection string, without the password.
    QString conninfo() const;
};

// Writes the .pgpass of home with this server's line in place of the one it had, or added; only the owner may read
// it. Returns the refusal in the shop's language, or the empty text when written.
QString writePgpass(const QString& home, const ServerLogin& login);

// Writes the setting file of folder (serverSettingFile()) naming the server, never its password, making the folder
// when it is not there. Returns the refusal in the shop's language, or the empty text when written.
QString writeServerSetting(const QString& folder, const ServerLogin& login);

// How messages name the shop: the file's name, or the server and its database.
QString describeLocation(const QString& location);

// What can be known of a location before it is opened. A file is looked at; a server is known only by connecting.
enum class LocationState {
    Unknown,      // not in the file system: opening it will tell
    Missing,      // no such file
    NotAFile,     // there, but a folder or another thing that is not a plain file
    NotADatabase, // a plain file that is no database of the shop's engine
    Database,     // a file that looks like a database of the shop's engine (its own or another's)
};
LocationState locationState(const QString& location);

// True when the location is a path in the file system, so that the rules of the owner's files apply to it:
// compared by the file it names, never written over, its folder must exist.
bool inFileSystem(const QString& location);

// True when the file's content shows a database of any engine the shop uses, or a journal or log beside one.
bool isDatabaseFile(const QString& path);

} // namespace osmira
