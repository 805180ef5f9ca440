#pragma once

#include <QDate>
#include <QString>

// The generated shops the report benchmarks read: members with films out, and a long daily sheet.
namespace osmira::bench {

// The day the generated shops are reported on.
inline const QDate kReportDay(2026, 12, 13);

// A shop file of members, each with 20 entries in the logs: 3 films out in the rentals log (one of them overdue
// on kReportDay) and 17 return entries. The film table holds 2,000 titles in two copies each.
void makeMembers(const QString& path, int members);

// A shop file whose daily sheet holds rows entries, a thousand a day, oldest first, ending on kReportDay.
void makeDaily(const QString& path, int rows);

} // namespace osmira::bench
