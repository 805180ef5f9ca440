#include "jobs/Transfer.h"

#include "access/Passwords.h"
#include "data/Criterion.h"
#include "data/Shop.h"
#include "formats/CsvFile.h"
#include "formats/EngineWords.h"
#include "formats/SpreadsheetCells.h"
#include "jobs/JobError.h"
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

// How the CSV's header maps onto the table, and the row-level rules that follow from it.
struct HeaderMap {
    std::vector<int> column; // table column of each CSV field
    int keyField = -1;       // CSV field of the key column
    // Pairs of CSV fields (name, password); -1 where the file lacks one of the two.
    std::vector<std::pair<int, int>> accounts;
    int settingsField = -1;
};

HeaderMap mapHeader(const schema::Table& table, ShopTable which, const CsvRecord& header)
{
    if (!header.error.isEmpty())
        throw JobError(QStringLiteral("第 %1 行（標題列）不是正確的 CSV：%2").arg(header.line).arg(header.error));
    HeaderMap map;
    QStringList unknown, repeated;
    std::set<int> seen;
    for (const QString& raw : header.fields) {
        const QString name = raw.trimmed();
        const int index = table.indexOf(name);
        if (index < 0)
            unknown << QStringLiteral("「%1」").arg(excerpt(name));
        else if (!seen.insert(index).second)
            repeated << QStringLiteral("「%1」").arg(excerpt(name));
        map.column.push_back(index);
    }
    if (!unknown.isEmpty()) {
        QStringList known;
        for (const auto& c : table.columns)
            known << c.name;
        // A file without its header line puts its first row here, and in the options table that row
        // may hold a password: then the names are only counted.
        if (which == ShopTable::Options)
            throw JobError(
                QStringLiteral("標題列有 %1 個資料表「%2」沒有的欄位（檔案可能缺少標題列）。可用的欄位是：%3")
                    .arg(unknown.size())
                    .arg(table.name, known.join(QStringLiteral("、"))));
        if (unknown.size() > 5) // a file without its header line: its first row is no list of names
            unknown = unknown.mid(0, 5) << QStringLiteral("等 %1 個").arg(unknown.size());
        throw JobError(QStringLiteral("標題列有資料表「%1」沒有的欄位：%2。可用的欄位是：%3")
                           .arg(table.name, unknown.join(QStringLiteral("、")), known.join(QStringLiteral("、"))));
    }
    if (!repeated.isEmpty())
        throw JobError(QStringLiteral("標題列的欄位重複：%1").arg(repeated.join(QStringLiteral("、"))));

    auto fieldOf = [&](const QString& column) -> int {
        const int index = table.indexOf(column);
        for (std::size_t i = 0; i < map.column.size(); ++i)
            if (map.column[i] == index)
                return static_cast<int>(i);
        return -1;
    };
    const QString key = keyColumn(which);
    if (!key.isEmpty()) {
        map.keyField = fieldOf(key);
        if (map.keyField < 0)
            throw JobError(QStringLiteral("標題列缺少「%1」欄；每一列都需要%1。").arg(key));
    }
    if (which == ShopTable::Options) {
        const QStringList pairs = namePasswordPairs();
        for (qsizetype i = 0; i + 1 < pairs.size(); i += 2)
            map.accounts.emplace_back(fieldOf(pairs.at(i)), fieldOf(pairs.at(i + 1)));
        map.settingsField = fieldOf(QStringLiteral("設定人員"));
    }
    return map;
}

QString fieldAt(const ImportRow& row, int field)
{
    return field >= 0 ? row.text(field) : QString();
}

// An Access number (or yes/no) that the desk's number text can hold, nullopt for any other value.
std::optional<double> typedNumber(const QVariant& value)
{
    double number = 0;
    switch (value.typeId()) {
    case QMetaType::Bool:
        number = value.toBool() ? -1 : 0;
        break;
    case QMetaType::LongLong:
        number = double(value.toLongLong());
        break;
    case QMetaType::Double:
        number = value.toDouble();
        break;
    default:
        return std::nullopt;
    }
    if (!std::isfinite(number))
        return std::nullopt;
    return number;
}

} // namespace

namespace {

// A whole number as numberText writes it (no sign but a minus, no leading zero, at most 15 digits): most
// cells of a catalogue, kept as they are instead of read and written again.
bool isNumberText(QStringView t)
{
    const QStringView digits = t.startsWith(u'-') ? t.mid(1) : t;
    if (digits.isEmpty() || digits.size() > 15 || (digits.front() == u'0' && (digits.size() > 1 || digits != t)))
        return false;
    return std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// A date text that reads as a day is as dateText writes it when it holds only digits and slashes and no
// part starts with a zero.
bool isDateText(QStringView t)
{
    bool partStart = true;
    for (const QChar ch : t) {
        if (ch == u'/') {
            partStart = true;
            continue;
        }
        if (ch < u'0' || ch > u'9' || (partStart && ch == u'0'))
            return false;
        partStart = false;
    }
    return true;
}

// The hashes of keys seen, in one flat table: a million keys take 16 MB, and a lookup touches one place.
class KeyHashes {
public:
    // Adds the hash; false when it was there already.
    bool insert(quint64 hash)
    {
        hash = hash ? hash : 1; // 0 marks a free place
        if (2 * (m_count + 1) > m_slots.size())
            grow();
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            if (m_slots[i] == hash)
                return false;
            if (m_slots[i] == 0) {
                m_slots[i] = hash;
                ++m_count;
                return true;
            }
        }
    }

private:
    void grow()
    {
        std::vector<quint64> previous(std::max<std::size_t>(1024, 2 * m_slots.size()));
        previous.swap(m_slots); // m_slots is now the bigger table, empty
        m_count = 0;
        for (const quint64 h : previous)
            if (h)
                insert(h);
    }

    std::vector<quint64> m_slots;
    std::size_t m_count = 0;
};

// Turns one CSV record into the texts of a table row, written the way the desk writes them, and
// says everything that is wrong with it.
class RowChecker {
public:
    // keysFirst: read the table's keys before the first row. Worth it for a file of many rows; for a row or two
    // (a film added in the back office) each key is found through the index instead, however long the table.
    RowChecker(Store& store, const schema::Table& table, ShopTable which, HeaderMap header, qsizetype width,
               bool keysFirst)
        : m_store(store), m_table(table), m_which(which), m_header(std::move(header)), m_width(width),
          m_keyName(keyColumn(which)), m_keyColumn(m_keyName.isEmpty() ? -1 : table.indexOf(m_keyName)),
          m_titleColumn(which == ShopTable::Films ? table.indexOf(QStringLiteral("片名")) : -1)
    {
        // Rows this import adds get row ids above every id the table has handed out so far, which
        // tells a key repeated within the file from one the table held before.
        m_lastBefore = store.lastRowId(table);
        // The keys the table holds already, read once, so that a row's key is looked up only when it may
        // be there.
        m_keysRead = keysFirst || m_lastBefore == 0;
        if (m_keyColumn >= 0 && m_lastBefore > 0 && keysFirst)
            store.forEachRow(table, {m_keyColumn}, [this](Store::RowId, const Store::Values& keys) {
                if (keys[0]) // a row without a key matches no key
                    m_keyHashes.insert(foldedKeyHash(*keys[0]));
                return true;
            });
    }

    bool tableWasEmpty() const { return m_lastBefore == 0; }

    // Fills values with one text per table column; returns the reasons to refuse the row, none when fine.
    QStringList check(const ImportRow& row, QStringList& values)
    {
        QStringList reasons;
        if (!row.record.error.isEmpty())
            return {QStringLiteral("不是正確的 CSV：%1").arg(row.record.error)};
        if (row.width() != m_width)
            return {QStringLiteral("有 %1 個欄位，標題列有 %2 個").arg(row.width()).arg(m_width)};
        readValues(row, values, reasons);
        checkKey(row, values, reasons);
        checkTitle(values, reasons);
        checkAccounts(row, values, reasons);
        return reasons;
    }

private:
    void readValues(const ImportRow& row, QStringList& values, QStringList& reasons) const
    {
        for (QString& v : values)
            v.clear();
        QString typedText;
        for (qsizetype i = 0; i < m_width; ++i) {
            const int index = m_header.column[static_cast<std::size_t>(i)];
            const auto& column = m_table.columns[static_cast<std::size_t>(index)];
            QString& value = values[index];
            if (row.typed && readTyped(row.values.at(i), column, value))
                continue;
            // A spreadsheet's text, or an Access value of another kind than the column's, read as the desk reads it.
            if (row.typed)
                typedText = row.text(i);
            const QString& raw = row.typed ? typedText : row.record.fields.at(i);
            if (column.kind == schema::Kind::Text || column.kind == schema::Kind::LongText) {
                value = raw;
                // Text ends at a NUL for most programs that read the file, and nobody can type one at the desk.
                // The key says so in its own words (checkKey); a password is never shown.
                if (raw.contains(QChar(0)) && index != m_keyColumn)
                    reasons << (isPasswordColumn(column.name)
                                    ? QStringLiteral("「%1」含有 NUL 字元 <U+0000>").arg(column.name)
                                    : QStringLiteral("「%1」含有 NUL 字元 <U+0000>：「%2」")
                                          .arg(column.name, excerpt(raw)));
            } else if (raw.trimmed().isEmpty()) {
                continue; // no value
            } else if (column.kind == schema::Kind::Number) {
                if (isNumberText(raw))
                    value = raw;
                else if (const auto number = text::parseNumber(raw))
                    value = text::numberText(*number);
                else
                    reasons << QStringLiteral("「%1」不是數字：「%2」").arg(column.name, excerpt(raw));
            } else if (const auto date = text::parseDate(raw)) {
                value = isDateText(raw) ? raw : text::dateText(*date);
            } else {
                reasons << QStringLiteral("「%1」不是日期（請寫成 年/月/日，例如 2024/3/5）：「%2」")
                               .arg(column.name, excerpt(raw));
            }
        }
    }

    // An Access value already of the column's kind is taken as it is: a number or yes/no into a number column, a
    // date into a date column, no value into either. False for anything else, which is read as text.
    static bool readTyped(const QVariant& typed, const schema::Column& column, QString& value)
    {
        if (column.kind == schema::Kind::Number) {
            if (typed.isNull())
                return true;
            if (const auto number = typedNumber(typed)) {
                value = text::numberText(*number);
                return true;
            }
        } else if (column.kind == schema::Kind::Date) {
            if (typed.isNull())
                return true;
            if (typed.typeId() == QMetaType::QDateTime && typed.toDateTime().date().isValid()) {
                value = text::dateText(typed.toDateTime().date());
                return true;
            }
        }
        return false;
    }

    void checkKey(const ImportRow& row, QStringList& values, QStringList& reasons)
    {
        if (m_header.keyField < 0)
            return;
        // The desk trims what the barcode reader types, so a stored key with spaces would never be found.
        const QString key = row.text(m_header.keyField).trimmed();
        const QString& keyName = m_keyName;
        values[m_keyColumn] = key;
        if (key.isEmpty()) {
            reasons << QStringLiteral("「%1」是空的").arg(keyName);
            return;
        }
        // The barcode reader and the clerk can never type these, so such a film or member could never
        // be found at the desk.
        for (const QChar ch : key) {
            const char16_t u = ch.unicode();
            if (u < 0x20 || (u >= 0x7F && u < 0xA0) || u == 0xFEFF) {
                reasons << QStringLiteral("「%1」含有看不見的控制字元 %2，櫃台無法輸入：「%3」")
                               .arg(keyName, excerpt(QString(ch)), excerpt(key));
                return;
            }
        }
        // Looked up only when a key of the same fold came before, in the table or the file; the store's find then
        // says whether it is the same key as the desk's find takes it.
        if (m_keyHashes.insert(foldedKeyHash(key)) && m_keysRead)
            return;
        if (const auto found = m_store.find(m_table, Criterion::equal(keyName, key), false))
            reasons << (found->id > m_lastBefore ? QStringLiteral("%1「%2」在檔案中重複").arg(keyName, excerpt(key))
                                                 : QStringLiteral("%1「%2」已在資料表中").arg(keyName, excerpt(key)));
    }

    // "~" starts each entry of a customer's rentals log, so a title holding one could be rented but
    // never found there again on return.
    void checkTitle(const QStringList& values, QStringList& reasons) const
    {
        if (m_which != ShopTable::Films)
            return;
        const QString& title = values.at(m_titleColumn);
        if (title.contains(QLatin1Char('~')))
            reasons << QStringLiteral("「片名」不可以含有「~」（租片記錄用它分隔片名）：「%1」").arg(excerpt(title));
    }

    // A staff or settings name needs its password and a password its name: either alone never signs in. A name is
    // the shop's only once, as `staff add` keeps it: the sign-in finds the first row of a name, so a second row of
    // it, with a password of its own, could never sign in and would only confuse.
    void checkAccounts(const ImportRow& row, QStringList& values, QStringList& reasons)
    {
        const QStringList pairs = namePasswordPairs();
        for (std::size_t p = 0; p < m_header.accounts.size(); ++p) {
            const QString name = fieldAt(row, m_header.accounts[p].first).trimmed();
            const QString password = fieldAt(row, m_header.accounts[p].second);
            const QString nameColumn = pairs.at(static_cast<qsizetype>(2 * p));
            const QString passwordColumn = pairs.at(static_cast<qsizetype>(2 * p + 1));
            if (!name.isEmpty() && password.isEmpty())
                reasons
                    << QStringLiteral("「%1」是「%2」，但沒有「%3」").arg(nameColumn, excerpt(name), passwordColumn);
            else if (name.isEmpty() && !password.isEmpty())
                reasons << QStringLiteral("有「%1」卻沒有「%2」").arg(passwordColumn, nameColumn);
            else if (!name.isEmpty())
                values[m_table.indexOf(nameColumn)] = name;
            if (!name.isEmpty())
                checkNameIsNew(nameColumn, name, row.record.line, m_namesSeen[p], reasons);
        }
    }

    // The same rule as `staff add` (staffExists): the shop holds the name when the store's find on the column finds
    // it. Within the file the names are compared through the same fold, for a row refused earlier is not in the
    // table to be found.
    void checkNameIsNew(const QString& column, const QString& name, qint64 line, QHash<QString, qint64>& seen,
                        QStringList& reasons)
    {
        const QString folded = foldedText(name);
        if (const auto earlier = seen.constFind(folded); earlier != seen.cend()) {
            reasons << QStringLiteral("「%1」是「%2」，和第 %3 行重複").arg(column, excerpt(name)).arg(earlier.value());
            return;
        }
        seen.insert(folded, line);
        const auto found = m_store.find(m_table, Criterion::equal(column, name), false);
        if (found && found->id <= m_lastBefore)
            reasons << QStringLiteral("「%1」是「%2」，資料表中已經有這個人").arg(column, excerpt(name));
    }

    // The key through the store's letter-case fold, hashed: two keys the finds call equal have the same hash,
    // and two that differ almost never do.
    static size_t foldedKeyHash(const QString& key) { return qHash(foldedText(key), 0); }

    Store& m_store;
    const schema::Table& m_table;
    ShopTable m_which;
    HeaderMap m_header;
    qsizetype m_width;
    QString m_keyName;
    int m_keyColumn = -1;
    int m_titleColumn = -1;
    Store::RowId m_lastBefore = 0;
    KeyHashes m_keyHashes; // of the keys in the table (when read first) and those of the file so far
    bool m_keysRead = true;
    // Per name column of namePasswordPairs(): each folded name of the file and the line it first came on.
    std::array<QHash<QString, qint64>, 2> m_namesSeen;
};

void hashPasswords(const schema::Table& table, QStringList& values)
{
    for (const QString& column : {QStringLiteral("員工密碼"), QStringLiteral("設定人員密碼")}) {
        QString& password = values[table.indexOf(column)];
        if (!password.isEmpty())
            password = passwords::hash(password);
    }
}

} // namespace

namespace {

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

QString ImportRow::text(qsizetype field) const
{
    if (!typed)
        return record.fields.at(field);
    const QVariant& value = values.at(field);
    if (const auto number = typedNumber(value); number || value.typeId() == QMetaType::Double)
        return text::numberText(number ? *number : value.toDouble());
    if (value.typeId() == QMetaType::QDateTime)
        return text::dateText(value.toDateTime().date());
    return value.isNull() ? QString() : value.toString();
}

bool ImportRow::isBlank() const
{
    if (!typed)
        return record.isBlank();
    for (const QVariant& value : values)
        if (!value.isNull() && !(value.typeId() == QMetaType::QString && value.toString().isEmpty()))
            return false;
    return true;
}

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
        RowChecker checker(db.store(), table, which, std::move(header), width, !source.fewRows());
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

            const QStringList reasons = checker.check(row, values);
            if (!reasons.isEmpty()) {
                ++result.badRows;
                listener.refused(row.record.line, reasons.join(QStringLiteral("；")));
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
