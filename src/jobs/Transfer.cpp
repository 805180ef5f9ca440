#include "jobs/Transfer.h"

#include "access/Passwords.h"
#include "data/Criterion.h"
#include "data/Shop.h"
#include "formats/CsvFile.h"
#include "formats/EngineWords.h"
#include "formats/SpreadsheetCells.h"
#include "jobs/JobError.h"
#include "jobs/RowRules.h"
#include "shop/ShopText.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QIODevice>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <vector>

namespace osmira::jobs {

using namespace formats;

namespace {

constexpr qsizetype kChunk = 1 << 16;
constexpr qint64 kProgressEvery = 4096; // rows between progress reports, and between asking whether to stop
const QString kCancelled = QStringLiteral("已取消，沒有做任何更動。");

void hashPasswords(const schema::Table& table, QStringList& values)
{
    for (const QString& column : {QStringLiteral("員工密碼"), QStringLiteral("設定人員密碼")}) {
        QString& password = values[table.indexOf(column)];
        if (!password.isEmpty())
            password = passwords::hash(password);
    }
}

class CsvRowSource final : public RowSource {
public:
    CsvRowSource(CsvReader& reader, qint64 size) : m_reader(reader), m_size(size) {}
    bool next(ImportRow& row) override
    {
        if (!m_reader.next(row.record))
            return false;
        // A spreadsheet cell as our own export wrote it; an Access file's values come as they are.
        for (QString& field : row.record.fields)
            field = fromSpreadsheet(field);
        return true;
    }
    qint64 position() const override { return m_reader.bytesRead(); }
    qint64 total() const override { return m_size; }

private:
    CsvReader& m_reader;
    qint64 m_size;
};

} // namespace

ImportResult importCsv(Shop& db, const ImportOptions& options, JobListener& listener)
{
    const ShopTable which = options.table;
    const QString& csvPath = options.file;
    const Encoding encoding = options.encoding;
    return withFormats([&] {
        if (which == ShopTable::Daily)
            throw JobError(QStringLiteral("日計表只能匯出，不能匯入：日計表的每一筆都由櫃台記帳產生。"));
        const QString fileName = QFileInfo(csvPath).fileName();

        QFile file(csvPath);
        openForReading(file);
        const qint64 fileSize = file.size();
        const Encoding chosen = settleEncoding(file, encoding, fileName);
        CsvReader reader(file, decoderFor(chosen), kChunk);

        CsvRecord record;
        bool haveHeader = false;
        while (!haveHeader && reader.next(record))
            haveHeader = !record.isBlank();
        if (!haveHeader)
            throw JobError(QStringLiteral("檔案「%1」是空的，連標題列都沒有。").arg(fileName));
        CsvRowSource rows(reader, fileSize);
        ImportResult result = importRows(db, which, record, rows, listener);
        result.encoding = chosen;
        return result;
    });
}

QString refusedRowText(qint64 line, const QString& reason)
{
    return QStringLiteral("第 %1 行：%2").arg(line).arg(reason);
}

QString unlistedRefusalsText(qint64 more)
{
    return QStringLiteral("……另有 %1 列錯誤沒有列出（只列出前 %2 列）。").arg(more).arg(kListedRefusals);
}

QString importRefusedText(qint64 badRows)
{
    return QStringLiteral("沒有匯入任何資料：%1 列有錯誤（見上方），請修正後再匯入整個檔案。").arg(badRows);
}

QString importDoneText(const ImportResult& result, ShopTable table)
{
    return QStringLiteral("已匯入 %1 筆%2資料到「%3」（%4 編碼）。")
        .arg(result.imported)
        .arg(tableLabel(table), schemaTable(table).name, encodingName(result.encoding));
}

QString encodingName(Encoding encoding)
{
    return encoding == Encoding::Big5 ? QStringLiteral("Big5") : QStringLiteral("UTF-8");
}

ImportResult importRows(Shop& db, ShopTable which, const CsvRecord& headerRecord, RowSource& source,
                        JobListener& listener)
{
    const schema::Table& table = schemaTable(which);
    ImportResult result;
    const qsizetype width = headerRecord.fields.size();
    HeaderMap header = mapHeader(table, which, headerRecord);
    const int settingsField = header.settingsField;

    try {
        Transaction tx(db.store());
        RowRules checker(db.store(), which, std::move(header), width, !source.fewRows());
        RowInserter inserter(db.store(), table);
        qint64 rows = 0;
        bool settingsNoticeGiven = false;
        QStringList values(static_cast<qsizetype>(table.columns.size()));
        ImportRow row;
        while (source.next(row)) {
            if (row.isBlank())
                continue;
            if (++rows % kProgressEvery == 0) {
                if (listener.cancelled())
                    throw JobError(kCancelled); // the transaction rolls back as it goes out of scope
                listener.progress(source.position(), source.total(), rows);
            }

            const Refusals reasons = checker.check(row, values);
            if (!reasons.empty()) {
                ++result.badRows;
                listener.refused(row.record.line, joinedReasons(reasons));
                continue;
            }
            // Once a row is refused nothing will be kept. Options rows are not needed to find later
            // mistakes, so their costly hashing stops there; films and customers still go in, so that a
            // key repeated further down is caught.
            if (which == ShopTable::Options) {
                if (result.badRows > 0)
                    continue;
                hashPasswords(table, values);
                const bool firstOfTable = checker.tableWasEmpty() && result.imported == 0;
                if (!settingsNoticeGiven && !firstOfTable && !fieldAt(row, settingsField).trimmed().isEmpty()) {
                    settingsNoticeGiven = true;
                    listener.warning(
                        QStringLiteral("注意：第 %1 行填了「設定人員」，但只有資料表第一列的設定人員能登入設定。")
                            .arg(row.record.line));
                }
            }
            inserter.insert(values);
            ++result.imported;
        }
        listener.progress(source.position(), source.total(), rows);

        if (result.badRows > 0) {
            result.imported = 0;
            return result; // the transaction rolls back as it goes out of scope
        }
        tx.commit();
    } catch (const JobError&) {
        throw;
    } catch (const DataError& e) {
        throw JobError(e.kind(), e.message() + QStringLiteral("沒有匯入任何資料。"));
    }
    return result;
}

namespace {

} // namespace

QStringList exportedColumns(ShopTable which)
{
    QStringList out;
    for (const auto& c : schemaTable(which).columns)
        if (!isPasswordColumn(c.name))
            out << c.name;
    return out;
}

qint64 exportCsv(Shop& db, const ExportOptions& options, QIODevice& out, JobListener& listener)
{
    const ShopTable which = options.table;
    const DateRange& range = options.range;
    return withFormats([&] {
        const schema::Table& table = schemaTable(which);
        const QStringList columns = exportedColumns(which);
        std::vector<int> select;
        for (const QString& c : columns)
            select.push_back(table.indexOf(c));
        const int dateField =
            which == ShopTable::Daily ? static_cast<int>(columns.indexOf(QStringLiteral("日期"))) : -1;
        const bool filtered = dateField >= 0 && (range.from || range.to);

        // The last row id counts the table's rows without reading them: the bar's end for a whole table.
        const qint64 total = filtered ? 0 : db.store().lastRowId(table);
        CsvWriter writer(out);
        writer.write(columns);
        qint64 written = 0;
        bool stopped = false;
        db.store().forEachRow(table, select, [&](Store::RowId, const Store::Values& fields) {
            if (filtered) {
                // Dates are kept as yyyy/M/d texts, which do not sort as text: compare them as days.
                const auto day = text::parseDate(fields[static_cast<std::size_t>(dateField)].value_or(QString()));
                if (!day || (range.from && *day < *range.from) || (range.to && *day > *range.to))
                    return true;
            }
            // A cell without a value is an empty cell, as the empty text is: CSV has no way to tell them apart.
            // The cells go to the writer one by one, with no copy of a row's texts kept past the row.
            for (const auto& field : fields) {
                const QStringView value = field ? QStringView(*field) : QStringView();
                writer.cell(value, needsApostrophe(value));
            }
            writer.endRecord();
            if (++written % kProgressEvery == 0) {
                // The store is left to end its reading as it does at the end of a table; the refusal comes after.
                if (listener.cancelled()) {
                    stopped = true;
                    return false;
                }
                listener.progress(written, qMax(total, written), written);
            }
            return true;
        });
        if (stopped)
            throw JobError(QStringLiteral("已取消匯出。"));
        writer.flush();
        return written;
    });
}

} // namespace osmira::jobs
