/*
 * Converts an old Access file into a new shop at args.file. The Jet 3 text encoding defaults to
 * big5 unless --encoding names another. A console listener collects refused rows and shows a
 * percent with a row count. It is destroyed before the summary lines are printed, so the progress
 * line is cleared first.
 */
#include "admin/Commands.h"

#include "admin/Arguments.h"
#include "admin/Console.h"
#include "jobs/JobError.h"
#include "jobs/Migrate.h"
#include "jobs/Transfer.h"

// `migrate`: the old program's Access file into a new shop.
namespace osmira::admin {

using namespace jobs;

namespace {

class ConsoleMigrationListener final : public JobListener {
public:
    explicit ConsoleMigrationListener(Console& console) : m_console(console), m_refused(console) {}
    ~ConsoleMigrationListener() override { m_console.progressLine(QString()); }
    // The line number is ignored here; only the reason goes to RefusedRows.
    void refused(qint64, const QString& reason) override { m_refused.add(reason); }
    void warning(const QString& text) override { m_console.warn(text); }
    void progress(qint64 done, qint64 total, qint64 rows) override
    {
        if (!m_console.showsProgress() || total <= 0)
            return;
        // Example: 30 of 120 done gives 25%, clamped to 0–100 and shown with the row count so far.
        m_console.progressLine(
            QStringLiteral("轉入中 %1%  %2 筆").arg(qBound(qint64(0), done * 100 / total, qint64(100))).arg(rows));
    }

private:
    Console& m_console;
    RefusedRows m_refused;
};

int runMigrate(const QString& oldFile, const QString& newFile, const QString& jet3Encoding, Console& console)
{
    MigrationSummary summary;
    {
        ConsoleMigrationListener listener(console);
        summary = migrateAccessFile({oldFile, newFile, jet3Encoding}, listener);
    }
    for (const QString& line : migrationSummaryLines(summary, oldFile, newFile))
        console.print(line);
    return kSuccess;
}

} // namespace

int migrateCommand(const Arguments& args, Console& console)
{
    // The old file always names itself: the new one takes the same name in the working folder.
    expectWords(args, 2);
    allowOnly(args, {QStringLiteral("--encoding")});
    return runMigrate(args.words.at(1), args.file,
                      args.values.value(QStringLiteral("--encoding"), QStringLiteral("big5")), console);
}

} // namespace osmira::admin
