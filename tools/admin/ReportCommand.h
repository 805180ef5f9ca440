#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

namespace osmira::admin {

class Console;

// `osmira-admin report ...` as the command line hands it over.
struct ReportRequest {
    QString file;               // the shop's file
    QStringList words;          // after "report": the report's name and its day or month
    std::optional<QString> csv; // file name, or "-" for standard output
    std::optional<QString> pdf;
    bool overdueOnly = false;
    bool force = false; // --force: a plain file under the name may be replaced (never a database: admin/Targets.h)
    std::optional<QDate> from;
    std::optional<QDate> to;
    QDate today = QDate::currentDate();
};

// The usage line, for the help text.
QString reportUsage();

// Makes the report and writes it: to the terminal unless a file (or "-") is asked for. Throws UsageError for a
// wrong request and JobError when the report cannot be written; returns the exit code.
int runReport(const ReportRequest& request, Console& console);

} // namespace osmira::admin
