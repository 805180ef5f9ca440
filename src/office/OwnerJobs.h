#pragma once

#include "data/Store.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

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

// One film out on the overdue list, as `osmira-admin report out --overdue` lists it: texts as the report shows them.
// A rentals-log entry the report cannot judge (unreadable, a title the film table lacks, contract days that do not
// read) comes with empty due day and days over, and the report's note; an unreadable one holds the entry's text as
// its title and no rental date.
struct OverdueFilm {
    QString member;
    QString name;
    QString telephone;
    QString title;
    QString rentalDate;
    QString due;
    QString daysOver;
    QString note;
};

// The films overdue on a day, in the report's order: most overdue first, those that cannot be judged at the end.
// The same function and rules as the command line's report. rowsRead: told now and then how many rows a table has
// given so far (called on the reading thread). Throws DataError when the shop cannot be read.
std::vector<OverdueFilm> overdueFilms(Database& db, const QDate& on,
                                      const std::function<void(qint64 rowsRead)>& rowsRead = {});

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

} // namespace osmira::office
