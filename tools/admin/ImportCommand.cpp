/*
 * Imports a CSV file into a shop table. It checks the options and the file, opens the existing
 * shop and runs importCsv with a console listener. The listener reports refused rows as they come
 * and draws a progress bar for long files. It lives in its own block, so its destructor clears the
 * progress line before the result is printed. A failed import warns with the bad rows and returns
 * kFailure.
 */
#include "admin/Commands.h"

#include "admin/Arguments.h"
#include "admin/Console.h"
#include "data/Shop.h"
#include "formats/Csv.h"
#include "jobs/JobError.h"
#include "jobs/Transfer.h"

#include <QFileInfo>

// `import`: a spreadsheet's rows into a table, all or nothing.
namespace osmira::admin {

using namespace jobs;
using namespace formats;

namespace {

constexpr qint64 kProgressFromRows = 5000; // smaller files are done before a bar would be read

// Tells the owner about an import as it runs: refused rows at once, a bar for long files.
class ConsoleImportListener final : public JobListener {
public:
    // Refused rows go through RefusedRows, which is built on the same console.
    explicit ConsoleImportListener(Console& console) : m_console(console), m_refused(console) {}
    ~ConsoleImportListener() override { m_console.progressLine(QString()); }

    void refused(qint64 line, const QString& reason) override { m_refused.add(refusedRowText(line, reason)); }

    void warning(const QString& text) override { m_console.warn(text); }

    void progress(qint64 bytesRead, qint64 bytesTotal, qint64 rows) override
    {
        // The bar appears only on a console that shows progress, after 5000 rows, and when the
        // total size is known.
        if (!m_console.showsProgress() || rows < kProgressFromRows || bytesTotal <= 0)
            return;
        // Example: 2,500,000 of 10,000,000 bytes gives 25%, which is clamped to 0–100. That fills
        // 25*30/100 = 7 cells, drawn as 7 '#' and 23 '-'.
        const int percent = static_cast<int>(qBound<qint64>(qint64(0), bytesRead * 100 / bytesTotal, qint64(100)));
        // Redraws only when the whole percent changes.
        if (percent == m_lastPercent)
            return;
        m_lastPercent = percent;
        constexpr int kWidth = 30;
        const int filled = percent * kWidth / 100;
        m_console.progressLine(QStringLiteral("匯入中 [%1%2] %3%  %4 列")
                                   .arg(QString(filled, QLatin1Char('#')), QString(kWidth - filled, QLatin1Char('-')))
                                   .arg(percent)
                                   .arg(rows));
    }

private:
    Console& m_console;
    RefusedRows m_refused;
    int m_lastPercent = -1;
};

} // namespace

int importCommand(const Arguments& args, Console& console)
{
    expectWords(args, 3);
    allowOnly(args, {QStringLiteral("--encoding")});
    const ShopTable table = tableWord(args.words.at(1), true);
    Encoding encoding = Encoding::Detect;
    if (args.values.contains(QStringLiteral("--encoding"))) {
        // Lowercased first, so "UTF-8" and "Big5" are accepted as well.
        const QString name = args.values.value(QStringLiteral("--encoding")).toLower();
        if (name == QLatin1String("utf-8") || name == QLatin1String("utf8"))
            encoding = Encoding::Utf8;
        else if (name == QLatin1String("big5") || name == QLatin1String("big-5"))
            encoding = Encoding::Big5;
        else
            throw UsageError(QStringLiteral("--encoding 只能是 utf-8 或 big5，不是「%1」。").arg(name));
    }
    const QString csv = args.words.at(2);
    // A missing path, or one that is not a regular file, is refused before the shop is opened.
    if (!QFileInfo(csv).isFile())
        throw JobError(QStringLiteral("找不到檔案「%1」。").arg(csv));

    auto db = Shop::openExisting(args.file);
    ImportResult result;
    {
        ConsoleImportListener listener(console);
        result = importCsv(*db, {table, csv, encoding}, listener);
    }
    if (!result.ok()) {
        console.warn(importRefusedText(result.badRows));
        return kFailure;
    }
    console.print(importDoneText(result, table));
    return kSuccess;
}

} // namespace osmira::admin
