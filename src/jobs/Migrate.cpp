/*
 * Moves the four tables of an old Access file into a newly created shop file. migrateAccessFile
 * first refuses a target that is the same path as the source or already occupied. It then opens
 * the reader and matches each table's columns by name, gathering every missing table or column
 * into one error thrown before anything is created. Inside createShopFile, each table in kOrder is
 * fed through an AccessRowSource into importRows, with a TableListener naming the table in each
 * refusal. The source also counts filled password fields and the daily sheet's date range for the
 * summary, which migrationSummaryLines turns into readable lines.
 */
#include "jobs/Migrate.h"

#include "data/ShopLocation.h"
#include "formats/AccessReader.h"
#include "jobs/JobError.h"
#include "jobs/ShopFile.h"
#include "jobs/ShopTables.h"
#include "jobs/Targets.h"
#include "jobs/Transfer.h"
#include "shop/ShopText.h"

#include <QDateTime>
#include <QFileInfo>

namespace osmira::jobs {

using namespace formats;

namespace {

// The order tables are checked and imported in; maps is filled in the same order, so maps[t]
// always belongs to kOrder[t].
const ShopTable kOrder[] = {ShopTable::Options, ShopTable::Films, ShopTable::Customers, ShopTable::Daily};

// Which old column feeds each column of the new table, matched by name as Access matches them
// (without letter case).
struct ColumnMap {
    std::vector<int> source; // old column of each new column
    QStringList missing;
    QStringList unknown;
};

// Takes, for each target column, the first old column whose name matches without letter case, or
// -1 with the name listed as missing. Example: target columns 片名 and 條碼 against an old table of 片名
// and 備註 give source {0, -1}, missing 「條碼」 and unknown 備註.
ColumnMap mapColumns(const schema::Table& target, const AccessTable& old)
{
    ColumnMap map;
    // An old column two target columns could match is still claimed once; a second old column
    // differing only in case stays unknown.
    std::vector<bool> used(old.columns.size(), false);
    for (const auto& column : target.columns) {
        int found = -1;
        for (std::size_t i = 0; i < old.columns.size() && found < 0; ++i)
            if (old.columns[i].name.compare(column.name, Qt::CaseInsensitive) == 0)
                found = static_cast<int>(i);
        map.source.push_back(found);
        if (found < 0)
            map.missing << QStringLiteral("「%1」").arg(column.name);
        else
            used[std::size_t(found)] = true;
    }
    // Unknown columns are listed in the old table's order.
    for (std::size_t i = 0; i < old.columns.size(); ++i)
        if (!used[i])
            map.unknown << old.columns[i].name;
    return map;
}

// Hands one old table's rows to importRows as typed values in the new table's column order, noting
// password and date values on the way. m_map is held by reference, so the ColumnMap must outlive
// the source; the maps vector in migrateAccessFile does.
class AccessRowSource final : public RowSource {
public:
    AccessRowSource(const AccessReader& reader, const AccessTable& old, const schema::Table& target,
                    const ColumnMap& map)
        : m_rows(reader, old.name), m_map(map)
    {
        for (const auto& c : target.columns)
            m_header.fields << c.name;
        m_header.line = 0;
        // A field of -1 (a table without that column) is passed over in next, so only tables
        // holding these columns count passwords.
        m_passwordFields = {target.indexOf(QStringLiteral("員工密碼")), target.indexOf(QStringLiteral("設定人員密碼"))};
        // Only the daily table has a date range to track; -1 turns it off elsewhere.
        m_dateField = target.name == QString::fromUtf8(schema::kDaily) ? target.indexOf(QStringLiteral("日期")) : -1;
    }

    const CsvRecord& header() const { return m_header; }

    // The row as the old file holds it, each value in the column of the new table it feeds.
    bool next(ImportRow& row) override
    {
        if (!m_rows.next(m_row))
            return false;
        row.typed = true;
        row.record.error.clear();
        row.record.fields.clear();
        // The line a refusal reports is how many rows the reader has read.
        row.record.line = m_rows.rowsRead();
        row.values.resize(qsizetype(m_map.source.size()));
        // Every source index is at least 0 here: a missing column stops the migration before any
        // source is built.
        for (std::size_t i = 0; i < m_map.source.size(); ++i)
            row.values[qsizetype(i)] = m_row.at(m_map.source[i]);
        for (const int field : m_passwordFields)
            if (field >= 0 && !row.text(field).isEmpty())
                ++m_passwords;
        // Rows whose date value gives no day leave the range as it was.
        if (m_dateField >= 0)
            if (const auto day = dayOf(row, m_dateField)) {
                // First and last day are always set together, on the first row with a day.
                if (!m_firstDay || *day < *m_firstDay)
                    m_firstDay = day;
                if (!m_lastDay || *day > *m_lastDay)
                    m_lastDay = day;
            }
        return true;
    }
    qint64 position() const override { return m_rows.rowsRead(); }

    // The day of a date, or of any other value the desk would read as one.
    static std::optional<QDate> dayOf(const ImportRow& row, int field)
    {
        // A real date-time value with a valid date is taken as it stands; anything else goes
        // through the text parser.
        const QVariant& value = row.values.at(field);
        if (value.typeId() == QMetaType::QDateTime && value.toDateTime().date().isValid())
            return value.toDateTime().date();
        return text::parseDate(row.text(field));
    }
    qint64 total() const override { return m_rows.rowsExpected(); }

    qint64 passwords() const { return m_passwords; }
    std::optional<QDate> firstDay() const { return m_firstDay; }
    std::optional<QDate> lastDay() const { return m_lastDay; }

private:
    AccessRows m_rows;
    const ColumnMap& m_map;
    CsvRecord m_header;
    AccessRow m_row;
    std::vector<int> m_passwordFields;
    int m_dateField = -1;
    qint64 m_passwords = 0;
    std::optional<QDate> m_firstDay;
    std::optional<QDate> m_lastDay;
};

// Says which table a refused row is in; the line is the row's place in the old table.
class TableListener final : public JobListener {
public:
    // Wraps the outer listener: refusals and warnings gain the table's name, progress and
    // cancelling pass straight through. Example: row 12 refused for reason r in table T reads
    // 資料表「T」第 12 筆：r.
    TableListener(JobListener& outer, QString table) : m_outer(outer), m_table(std::move(table)) {}
    void refused(qint64 line, const QString& reason) override
    {
        m_outer.refused(line, QStringLiteral("資料表「%1」第 %2 筆：%3").arg(m_table).arg(line).arg(reason));
    }
    void progress(qint64 done, qint64 total, qint64 rows) override { m_outer.progress(done, total, rows); }
    void warning(const QString& text) override
    {
        m_outer.warning(QStringLiteral("資料表「%1」：%2").arg(m_table, text));
    }
    bool cancelled() const override { return m_outer.cancelled(); }

private:
    JobListener& m_outer;
    QString m_table;
};

} // namespace

MigrationSummary migrateAccessFile(const MigrateOptions& options, JobListener& listener)
{
    const QString& oldFile = options.oldFile;
    const QString& newFile = options.newShop;
    const QString& jet3Encoding = options.jet3Encoding;
    return withFormats([&] {
        // Absolute paths catch one file named two ways, such as relative and full.
        if (QFileInfo(oldFile).absoluteFilePath() == QFileInfo(newFile).absoluteFilePath())
            throw JobError(QStringLiteral("舊檔案和新檔案是同一個檔案「%1」；請先把舊檔案改名或搬到別的資料夾。")
                               .arg(QFileInfo(oldFile).fileName()));
        refuseOccupiedShop(newFile); // before the old file is read, which may take a while

        const AccessReader reader(oldFile, jet3Encoding);
        MigrationSummary summary;
        summary.jetVersion = reader.jetVersion();

        // Everything the old file lacks is told at once, before anything is written.
        QStringList problems;
        // One entry per kOrder slot even for a missing table (an empty map), so positions stay
        // aligned with kOrder.
        std::vector<ColumnMap> maps;
        for (const ShopTable which : kOrder) {
            const schema::Table& table = schemaTable(which);
            const AccessTable* old = reader.table(table.name);
            if (!old) {
                problems << QStringLiteral("舊檔案沒有資料表「%1」。").arg(table.name);
                maps.emplace_back();
                continue;
            }
            maps.push_back(mapColumns(table, *old));
            if (!maps.back().missing.isEmpty())
                problems << QStringLiteral("舊檔案的資料表「%1」缺少欄位：%2。")
                                .arg(table.name, maps.back().missing.join(QStringLiteral("、")));
            for (const QString& column : maps.back().unknown)
                summary.skippedColumns << QStringLiteral("「%1」的「%2」").arg(table.name, column);
        }
        // Thrown before createShopFile, so a source lacking anything never gets as far as making
        // the new shop.
        if (!problems.isEmpty())
            throw JobError(problems.join(QLatin1Char('\n')) + QStringLiteral("\n沒有建立任何檔案。"));

        createShopFile(newFile, [&](Shop& db) {
            // Summed over all four tables, so every table's refused rows reach the listener before
            // the single throw below.
            qint64 badRows = 0;
            for (std::size_t t = 0; t < std::size(kOrder); ++t) {
                const schema::Table& table = schemaTable(kOrder[t]);
                // reader.table cannot be null here: a missing table was refused above.
                AccessRowSource rows(reader, *reader.table(table.name), table, maps[t]);
                TableListener tableListener(listener, table.name);
                const ImportResult result = importRows(db, kOrder[t], rows.header(), rows, tableListener);
                badRows += result.badRows;
                summary.tables.push_back({table.name, result.imported});
                // Password counts come only from the options table, the date range only from the
                // daily table.
                if (kOrder[t] == ShopTable::Options)
                    summary.passwordsHashed = rows.passwords();
                if (kOrder[t] == ShopTable::Daily) {
                    summary.firstDay = rows.firstDay();
                    summary.lastDay = rows.lastDay();
                }
            }
            if (badRows > 0)
                throw JobError(
                    QStringLiteral(
                        "沒有建立任何檔案：舊檔案有 %1 筆資料不能轉入（見上方），請在 Access 中修正後再轉一次。")
                        .arg(badRows));
        });
        return summary;
    });
}

QStringList migrationSummaryLines(const MigrationSummary& summary, const QString& oldFile, const QString& newShop)
{
    QStringList lines;
    // A Jet version of 3 is named Access 97; any other is named 2000-2003.
    lines << QStringLiteral("已從「%1」（Access %2）建立%3：")
                 .arg(QFileInfo(oldFile).fileName(),
                      summary.jetVersion == 3 ? QStringLiteral("97") : QStringLiteral("2000-2003"),
                      describeLocation(newShop));
    for (const auto& table : summary.tables)
        lines << QStringLiteral("・%1：%2 筆").arg(table.name).arg(table.rows);
    // lastDay is read unchecked because the source sets both days in the same step.
    if (summary.firstDay)
        lines << QStringLiteral("・日計表的日期從 %1 到 %2")
                     .arg(text::dateText(*summary.firstDay), text::dateText(*summary.lastDay));
    // Said even when the count is 0.
    lines << QStringLiteral("・%1 個明碼密碼已加密儲存（員工密碼、設定人員密碼）").arg(summary.passwordsHashed);
    if (!summary.skippedColumns.isEmpty())
        lines << QStringLiteral("・櫃台用不到、沒有轉入的欄位：%1")
                     .arg(summary.skippedColumns.join(QStringLiteral("、")));
    return lines;
}

} // namespace osmira::jobs
