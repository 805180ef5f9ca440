#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// Bringing a shop over from the old program's Access file: the four tables, whole and in their order,
// into a new shop file.
namespace osmira::jobs {

class JobListener;

struct MigrationSummary {
    struct Table {
        QString name;
        qint64 rows = 0;
    };
    int jetVersion = 0;
    std::vector<Table> tables; // in the order they were brought over
    qint64 passwordsHashed = 0;
    QStringList skippedColumns;    // 「table」的「column」, for columns the desk does not know
    std::optional<QDate> firstDay; // the daily sheet's earliest and latest 日期
    std::optional<QDate> lastDay;
};

// Refused rows are told to the listener with the table's name in the reason and the row's place in
// the old table as the line. Throws JobError, and leaves no file behind, when the old file cannot be
// read, lacks a table or column, or any row is refused; the message names what is wrong.
// A migration as the owner asks for it.
struct MigrateOptions {
    QString oldFile; // the old program's Access file
    QString newShop; // where the new shop is made: a file that is not there yet, or a server
    QString jet3Encoding = QStringLiteral("big5"); // the code page of an Access 97 file's text
};

MigrationSummary migrateAccessFile(const MigrateOptions& options, JobListener& listener);

// What a migration brought over and what it left, one line each, as the command line prints it and the first-run
// wizard shows it.
QStringList migrationSummaryLines(const MigrationSummary& summary, const QString& oldFile, const QString& newShop);

} // namespace osmira::jobs
