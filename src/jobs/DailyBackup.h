#pragma once

#include "jobs/JobListener.h"

#include <QDate>
#include <QString>
#include <QStringList>

// The automatic daily backup: when the owner has switched it on, the first start of a day (of the desk or the back
// office) keeps a checked copy of the shop named by the day in a folder the owner chose, and keeps only the last
// few of its own copies there.
namespace osmira::jobs {

struct DailyBackupSettings {
    static constexpr int kDefaultKeep = 7;
    static constexpr int kMostKept = 366;

    bool on = false; // off until the owner switches it on
    QString folder;  // where the copies go
    int keep = kDefaultKeep;
};

// The settings live in the shop's folder (the folder the desk and the back office start in), in a file of their
// own beside osmira.conf: every program started there shares them, whoever signs in at the computer, and they go
// with the folder. Nothing there: the backup is off.
QString dailyBackupSettingsFile(const QString& shopFolder);
DailyBackupSettings readDailyBackupSettings(const QString& shopFolder);
// Throws JobError when the file cannot be written.
void writeDailyBackupSettings(const QString& shopFolder, const DailyBackupSettings& settings);

// The name of the day's copy (「Osmira備份-2026-12-13.mdb」), and the day a file of that name was made, when the
// name is one of the daily backup's own.
QString dailyBackupName(const QDate& day);
QDate dailyBackupDay(const QString& fileName);

struct DailyBackupResult {
    enum class Outcome {
        Off,         // switched off: nothing done
        AlreadyDone, // today's copy is there already (an earlier start today, or another program just now)
        Made,        // today's copy made and checked
    };
    Outcome outcome = Outcome::Off;
    QString file;        // today's copy
    QStringList removed; // older copies of its own it removed, beyond the last `keep`
};

// Makes today's copy of the shop when the settings say so and it is not made yet, as `backup` makes one (built
// aside, checked, never over anything), then removes its own copies beyond the last settings.keep: files whose
// name is a daily backup's and that hold a database, older than today. Nothing else in the folder is touched.
// Throws JobError (in the shop's language) when the copy cannot be made; nothing is removed then.
DailyBackupResult runDailyBackup(const QString& shop, const DailyBackupSettings& settings, const QDate& today,
                                 JobListener& listener);

} // namespace osmira::jobs
