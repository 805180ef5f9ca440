#pragma once

#include "data/Store.h"
#include "jobs/DailyBackup.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace osmira {
class MessageBox;
class Shop;
} // namespace osmira

// The owner's jobs as the back office's windows call them: the same functions and rules as the command-line
// tool's. The pages that make, copy, back up, import and export go through this file, which keeps the jobs' options
// and listeners out of them. The reports page is the other way in: a report, its rows and its painter are the
// page's own data, so ReportRunner, ReportPrinting, ReportTableModel and DayClosePanel use the report library
// directly (jobs/Reports.h, ReportOutput.h, ReportPainter.h, ReportChart.h, DayClose.h).
namespace osmira::office {

// The staff as the command line keeps them. Each returns the refusal in the shop's language, or the empty text
// when done; a shop that cannot be written throws DataError.
bool staffExists(Shop& db, const QString& name);
QString addStaff(Shop& db, const QString& name, const QString& password);
QString changeStaffPassword(Shop& db, const QString& name, const QString& password);
QString setSettingsPerson(Shop& db, const QString& name, const QString& password);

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
std::vector<OverdueFilm> overdueFilms(Shop& db, const QDate& on,
                                      const std::function<void(qint64 rowsRead)>& rowsRead = {});

// How a long job tells its window what happens, as the command line's progress bar hears it. Every call comes on
// the job's thread.
class JobWatch {
public:
    virtual ~JobWatch() = default;
    // What the job does now ("正在檢查備份出來的檔案……").
    virtual void step(const QString& text) { Q_UNUSED(text); }
    // done of total in the job's own measure (bytes of a file, rows of a table; total 0 when not known), and the
    // rows handled so far.
    virtual void progress(qint64 done, qint64 total, qint64 rows) = 0;
    // A refused row, in the command line's words (its line, or its table and place in an old file).
    virtual void refused(const QString& text) { Q_UNUSED(text); }
    // Asked between pieces of the work: true stops the job, which then leaves everything as it was.
    virtual bool cancelled() const = 0;
};

// Refused rows as the command line lists them: the first ones with their lines, the rest only counted.
class RefusalList {
public:
    void add(const QString& text);
    bool isEmpty() const { return m_listed.isEmpty(); }
    // The listed rows, one a line, and then how many more there were.
    QStringList lines() const;

private:
    QStringList m_listed;
    qint64 m_unlisted = 0;
};

enum class CsvEncoding { Utf8, Big5 };
QString encodingName(CsvEncoding encoding);

// The encoding an import takes the file in unless told otherwise: UTF-8 when every byte reads so, else Big5.
// Reads the file through. Throws DataError when it cannot be read.
CsvEncoding detectCsvEncoding(const QString& file);

struct ImportOutcome {
    qint64 imported = 0;
    qint64 badRows = 0; // nothing was written when any row was refused
    QString said;       // the command line's last line about it
    bool ok() const { return badRows == 0; }
};

// The tables an owner brings rows into from a CSV file: the catalogue and the members.
enum class ImportTable { Films, Members };

// A CSV file's rows into the table, as `osmira-admin import films|customers FILE --encoding ...` brings them: all or
// nothing, each refused row told to watch. Throws DataError when the file as a whole cannot be used, or when watch
// cancels; nothing is written then.
ImportOutcome importCsv(Shop& db, ImportTable table, const QString& file, CsvEncoding encoding, JobWatch& watch);

// How a long job ended, in words for the owner: done or not, the sentence, and the problems a check found.
struct JobOutcome {
    bool ok = false;
    QString text;
    QStringList problems;
};

// The safekeeping jobs, each on connections of its own (for a thread of its own) and by the command line's rules:
// a file already under the target's name is never replaced (no --force from a window), a new shop replaces nothing.
// `shop` is a location: the shop's file, or a server's connection string.
// replace: the owner was asked 「要取代嗎？」 about a plain file under the name and said yes (askToReplace); it is then
// replaced in one step, as a whole new file, and a database is never replaced whatever the answer.
JobOutcome backupShop(const QString& shop, const QString& target, bool replace, JobWatch& watch);
JobOutcome checkShop(const QString& shop, JobWatch& watch);
JobOutcome copyShop(const QString& from, const QString& to, JobWatch& watch);
// What a backup holds and whether it is whole, as `osmira-admin restore` shows it before asking: ok with the tables'
// rows and the last day of the daily sheet, one a line, when it may be restored; the check's problems when not.
JobOutcome lookIntoBackup(const QString& shop, const QString& backup, JobWatch& watch);
// The backup put in the shop's place, as `osmira-admin restore` puts it once the owner has said yes: refused, the
// shop as it was, when another program has the file open or another session is on the server (named in the text).
JobOutcome restoreShop(const QString& shop, const QString& backup, const QDateTime& now, JobWatch& watch);
// The name the shop file as it was will be kept under when restored at that time.
QString keptAsideFileName(const QString& shop, const QDateTime& now);
// The tables an export writes, as the owner names them (影片, 客戶, 選項, 日計表), in the order exportTable takes.
QStringList exportTableLabels();
JobOutcome exportTable(const QString& shop, int table, const QString& target, bool replace, JobWatch& watch);

// What a window does with a name the owner chose for a file it writes: go ahead (replace: over a plain file the owner
// said to replace), or stop with the refusal to show (the shop's file or a database, never replaced; empty when the
// owner said no). Asks 「要取代嗎？」 through messages when a plain file is there.
struct WriteAnswer {
    bool go = false;
    bool replace = false;
    QString refusal;
};
WriteAnswer askToReplace(const QString& target, const QString& shop, MessageBox& messages);

// A name the windows suggest for a file made now: the stem, the day and the time, so a second file the same day gets a
// name of its own (本店備份-2026-12-13-1530.mdb).
QString timedName(const QString& stem, const QDateTime& now, const QString& suffix);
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
