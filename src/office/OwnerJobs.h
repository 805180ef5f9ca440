#pragma once

#include "data/Store.h"
#include "jobs/DailyBackup.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace osmira {
class Database;
}

// The owner's jobs as the back office's windows call them: the same functions and rules as the command-line
// tool's. This file (and OwnerJobs.cpp) is the only place in the back office that reaches into the tool.
namespace osmira::office {

// What the import's checks said about one film, and the row as it was written or would be.
struct FilmOutcome {
    // Each refusal under the column it is about (the film table's column names); refusals of the row as a whole
    // under the empty name.
    QHash<QString, QStringList> refusals;
    // The film as stored (after an add) or as it would be stored (after a check): one text per column.
    std::optional<Store::Row> row;

    bool ok() const { return refusals.isEmpty(); }
};

// Adds one film as an import of one row: the import's checks on every value (numbers, dates, the barcode new
// and typable, the title without "~"), then written in one transaction, or nothing written when refused.
// values: one text per column of the film table, as typed. Throws DataError when the shop cannot be written.
FilmOutcome addFilm(Database& db, const QStringList& values);

// The same checks for an edited film, without writing anything: the values as the film table would hold them.
// The film's own barcode (ownBarcode, as stored) does not count as taken.
FilmOutcome checkFilm(Database& db, const QStringList& values, const QString& ownBarcode);

// The staff as the command line keeps them. Each returns the refusal in the shop's language, or the empty text
// when done; a shop that cannot be written throws DataError.
bool staffExists(Database& db, const QString& name);
QString addStaff(Database& db, const QString& name, const QString& password);
QString changeStaffPassword(Database& db, const QString& name, const QString& password);
QString setSettingsPerson(Database& db, const QString& name, const QString& password);

// A new shop at path, as `osmira-admin init` makes it: the settings person and the first clerk on the options
// table's first row, built aside and published only when whole. Returns the refusal in the shop's language (an
// empty name or password, a file there already, a disk that refused), or the empty text when made. Hashes both
// passwords: seconds of work, for a thread of its own.
QString makeShop(const QString& path, const QString& settingsName, const QString& settingsPassword,
                 const QString& clerkName, const QString& clerkPassword);

// The demo shop at path, as `osmira-admin demo` makes it; the refusal, or the empty text when made.
QString makeDemoShop(const QString& path, const QDate& today);

// The demo shop's accounts, one line each, as the command line prints them after making it.
QStringList demoAccountLines();

// How the back office hears one of the owner's long jobs (a backup, a check, an export, a copy). Called on the
// job's thread: what the job does now, how far it has come (total 0 when not known); cancelled() is asked between
// pieces of the work, and true stops it with nothing half-made left.
class JobWatch {
public:
    virtual ~JobWatch() = default;
    virtual void step(const QString& text) = 0;
    virtual void progress(qint64 done, qint64 total) = 0;
    virtual bool cancelled() const = 0;
};

// How a long job ended, in words for the owner: done or not, the sentence, and the problems a check found.
struct JobOutcome {
    bool ok = false;
    QString text;
    QStringList problems;
};

// The safekeeping jobs, each on connections of its own (for a thread of its own) and by the command line's rules:
// a file already under the target's name is never replaced (no --force from a window), a new shop replaces nothing.
// `shop` is a location: the shop's file, or a server's connection string.
JobOutcome backupShop(const QString& shop, const QString& target, JobWatch& watch);
JobOutcome checkShop(const QString& shop, JobWatch& watch);
JobOutcome copyShop(const QString& from, const QString& to, JobWatch& watch);
// The tables an export writes, as the owner names them (影片, 客戶, 選項, 日計表), in the order exportTable takes.
QStringList exportTableLabels();
JobOutcome exportTable(const QString& shop, int table, const QString& target, JobWatch& watch);
// How messages name a location.
QString describeShop(const QString& location);
// The server set for the shop's folder (osmira.conf, OSMIRA_DATABASE), or the empty text.
QString serverSettingOf(const QString& shopFolder);
// True when the location is a file, false for a server.
bool isFileShop(const QString& location);

// The automatic daily backup's settings of the shop's folder, and their saving: the refusal in the shop's
// language (no folder chosen for a backup switched on, a folder that is not there, a file that cannot be written),
// or the empty text when saved.
jobs::DailyBackupSettings dailyBackupSettings(const QString& shopFolder);
QString saveDailyBackupSettings(const QString& shopFolder, const jobs::DailyBackupSettings& settings);

} // namespace osmira::office
