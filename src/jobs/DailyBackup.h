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
// with the folder. Nothing there: the backup is off. A value the program would have to guess at is never taken:
// the settings come back off then.
QString dailyBackupSettingsFile(const QString& shopFolder);
DailyBackupSettings readDailyBackupSettings(const QString& shopFolder);
// The line of the file that was refused (a number of copies out of range, a switch that is neither on nor off),
// with its number, in the shop's language; empty when the file is sound or not there.
QString refusedDailyBackupSetting(const QString& shopFolder);
// Throws JobError when the file cannot be written.
void writeDailyBackupSettings(const QString& shopFolder, const DailyBackupSettings& settings);

// The name of the day's copy (「Osmira備份-2026-12-13.mdb」, or 「Osmira備份-2026-12-13-2.mdb」 and on when that
// name is taken by something else), and the day a file of such a name was made, when the name is one of the daily
// backup's own.
QString dailyBackupName(const QDate& day, int number = 1);
QDate dailyBackupDay(const QString& fileName);

// The mark written into each copy (data/NewShop.h): it holds the day, so a copy is told as the daily backup's own
// by what it holds as well as by its name.
quint32 dailyBackupMark(const QDate& day);

// How long the shop must have gone without a save before the day's copy begins, and how long that is waited
// for at most. A save by any desk makes the copy start over from the first page (data/Store.h), so a copy begun
// in a quiet moment ends in one pass; the desks' saves never wait long for it either way.
struct DailyBackupStart {
    int quietMs = 3000;
    int patienceMs = 10 * 60 * 1000;
};

struct DailyBackupResult {
    enum class Outcome {
        Off,         // switched off: nothing done
        AlreadyDone, // today's copy is there already (an earlier start today, or another program just now)
        Made,        // today's copy made and checked
    };
    Outcome outcome = Outcome::Off;
    QString file;        // today's copy
    QStringList removed; // older copies of its own it removed, beyond the last `keep`
    // What the owner is told besides, each a sentence in the shop's language: a name of the day's taken by
    // something else, and files named like older copies that were left where they are, with why.
    QStringList notes;
};

// Makes today's copy of the shop when the settings say so and it is not made yet, as `backup` makes one (built
// aside, checked, never over anything, marked as the day's), then removes its own copies beyond the last
// settings.keep. Its own: plain files (no link, no folder, no file of several names) named as its copies and
// marked with the day of their name, older than today, neither the shop itself nor a file a desk has open
// (data/DeskMark.h). A file named so that is not its own is left and named in the notes. Throws JobError (in the
// shop's language) when the copy cannot be made; nothing is removed then. The
// copy begins as `start` says; by default at once.
DailyBackupResult runDailyBackup(const QString& shop, const DailyBackupSettings& settings, const QDate& today,
                                 JobListener& listener, const DailyBackupStart& start = {0, 0});

} // namespace osmira::jobs
