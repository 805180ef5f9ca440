#include "jobs/RowRules.h"

#include "data/Criterion.h"
#include "data/Shop.h"
#include "jobs/JobError.h"
#include "shop/ShopText.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

namespace osmira::jobs {

using namespace formats;

namespace {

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

} // namespace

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

// Turns one row into the texts of a table row, written the way the desk writes them, and says everything that
// is wrong with it, each under its column.
class RowRules::Checker {
public:
    Checker(Store& store, const schema::Table& table, ShopTable which, HeaderMap header, qsizetype width,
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
    void setOwnKey(const QString& key) { m_ownKey = foldedText(key.trimmed()); }

    Refusals check(const ImportRow& row, QStringList& values)
    {
        Refusals reasons;
        if (!row.record.error.isEmpty())
            return {{QString(), QStringLiteral("不是正確的 CSV：%1").arg(row.record.error)}};
        if (row.width() != m_width)
            return {{QString(), QStringLiteral("有 %1 個欄位，標題列有 %2 個").arg(row.width()).arg(m_width)}};
        readValues(row, values, reasons);
        checkKey(row, values, reasons);
        checkTitle(values, reasons);
        checkAccounts(row, values, reasons);
        return reasons;
    }

private:
    void readValues(const ImportRow& row, QStringList& values, Refusals& reasons) const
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
                    reasons.push_back(
                        {column.name,
                         isPasswordColumn(column.name)
                             ? QStringLiteral("「%1」含有 NUL 字元 <U+0000>").arg(column.name)
                             : QStringLiteral("「%1」含有 NUL 字元 <U+0000>：「%2」").arg(column.name, excerpt(raw))});
            } else if (raw.trimmed().isEmpty()) {
                continue; // no value
            } else if (column.kind == schema::Kind::Number) {
                if (isNumberText(raw))
                    value = raw;
                else if (const auto number = text::parseNumber(raw))
                    value = text::numberText(*number);
                else
                    reasons.push_back(
                        {column.name, QStringLiteral("「%1」不是數字：「%2」").arg(column.name, excerpt(raw))});
            } else if (const auto date = text::parseDate(raw)) {
                value = isDateText(raw) ? raw : text::dateText(*date);
            } else {
                reasons.push_back(
                    {column.name, QStringLiteral("「%1」不是日期（請寫成 年/月/日，例如 2024/3/5）：「%2」")
                                      .arg(column.name, excerpt(raw))});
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

    void checkKey(const ImportRow& row, QStringList& values, Refusals& reasons)
    {
        if (m_header.keyField < 0)
            return;
        // The desk trims what the barcode reader types, so a stored key with spaces would never be found.
        const QString key = row.text(m_header.keyField).trimmed();
        const QString& keyName = m_keyName;
        values[m_keyColumn] = key;
        if (key.isEmpty()) {
            reasons.push_back({keyName, QStringLiteral("「%1」是空的").arg(keyName)});
            return;
        }
        // The barcode reader and the clerk can never type these, so such a film or member could never
        // be found at the desk.
        for (const QChar ch : key) {
            const char16_t u = ch.unicode();
            if (u < 0x20 || (u >= 0x7F && u < 0xA0) || u == 0xFEFF) {
                reasons.push_back({keyName, QStringLiteral("「%1」含有看不見的控制字元 %2，櫃台無法輸入：「%3」")
                                                .arg(keyName, excerpt(QString(ch)), excerpt(key))});
                return;
            }
        }
        // The edited row's own key is no repeat of itself.
        if (!m_ownKey.isNull() && foldedText(key) == m_ownKey)
            return;
        // Looked up only when a key of the same fold came before, in the table or the file; the store's find then
        // says whether it is the same key as the desk's find takes it.
        if (m_keyHashes.insert(foldedKeyHash(key)) && m_keysRead)
            return;
        if (const auto found = m_store.find(m_table, Criterion::equal(keyName, key), false))
            reasons.push_back({keyName, found->id > m_lastBefore
                                            ? QStringLiteral("%1「%2」在檔案中重複").arg(keyName, excerpt(key))
                                            : QStringLiteral("%1「%2」已在資料表中").arg(keyName, excerpt(key))});
    }

    // "~" starts each entry of a customer's rentals log, so a title holding one could be rented but
    // never found there again on return.
    void checkTitle(const QStringList& values, Refusals& reasons) const
    {
        if (m_which != ShopTable::Films)
            return;
        const QString& title = values.at(m_titleColumn);
        if (title.contains(QLatin1Char('~')))
            reasons.push_back(
                {m_table.columns[static_cast<std::size_t>(m_titleColumn)].name,
                 QStringLiteral("「片名」不可以含有「~」（租片記錄用它分隔片名）：「%1」").arg(excerpt(title))});
    }

    // A staff or settings name needs its password and a password its name: either alone never signs in. A name is
    // the shop's only once, as `staff add` keeps it: the sign-in finds the first row of a name, so a second row of
    // it, with a password of its own, could never sign in and would only confuse.
    void checkAccounts(const ImportRow& row, QStringList& values, Refusals& reasons)
    {
        const QStringList pairs = namePasswordPairs();
        for (std::size_t p = 0; p < m_header.accounts.size(); ++p) {
            const QString name = fieldAt(row, m_header.accounts[p].first).trimmed();
            const QString password = fieldAt(row, m_header.accounts[p].second);
            const QString nameColumn = pairs.at(static_cast<qsizetype>(2 * p));
            const QString passwordColumn = pairs.at(static_cast<qsizetype>(2 * p + 1));
            if (!name.isEmpty() && password.isEmpty())
                reasons.push_back(
                    {passwordColumn,
                     QStringLiteral("「%1」是「%2」，但沒有「%3」").arg(nameColumn, excerpt(name), passwordColumn)});
            else if (name.isEmpty() && !password.isEmpty())
                reasons.push_back({nameColumn, QStringLiteral("有「%1」卻沒有「%2」").arg(passwordColumn, nameColumn)});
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
                        Refusals& reasons)
    {
        const QString folded = foldedText(name);
        if (const auto earlier = seen.constFind(folded); earlier != seen.cend()) {
            reasons.push_back(
                {column,
                 QStringLiteral("「%1」是「%2」，和第 %3 行重複").arg(column, excerpt(name)).arg(earlier.value())});
            return;
        }
        seen.insert(folded, line);
        const auto found = m_store.find(m_table, Criterion::equal(column, name), false);
        if (found && found->id <= m_lastBefore)
            reasons.push_back(
                {column, QStringLiteral("「%1」是「%2」，資料表中已經有這個人").arg(column, excerpt(name))});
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
    QString m_ownKey; // folded; null when every key the table holds is taken
};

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

QString joinedReasons(const Refusals& refusals)
{
    QStringList reasons;
    for (const Refusal& refusal : refusals)
        reasons << refusal.reason;
    return reasons.join(QStringLiteral("；"));
}

RowRules::RowRules(Store& store, ShopTable which, HeaderMap header, qsizetype width, bool keysFirst)
    : m_checker(std::make_unique<Checker>(store, schemaTable(which), which, std::move(header), width, keysFirst))
{
}

RowRules::~RowRules() = default;

void RowRules::setOwnKey(const QString& key)
{
    m_checker->setOwnKey(key);
}

bool RowRules::tableWasEmpty() const
{
    return m_checker->tableWasEmpty();
}

Refusals RowRules::check(const ImportRow& row, QStringList& values)
{
    return m_checker->check(row, values);
}

namespace {

// The boxes of a window as a header naming every column in the table's order, and one row of them.
struct TypedCheck {
    Refusals refusals;
    QStringList values;
};

TypedCheck checkTyped(Shop& db, ShopTable which, const QStringList& typed, const QString& ownKey)
{
    const schema::Table& table = schemaTable(which);
    CsvRecord header;
    for (const auto& column : table.columns)
        header.fields << column.name;
    header.line = 1;
    RowRules rules(db.store(), which, mapHeader(table, which, header), header.fields.size(), false);
    if (!ownKey.isEmpty())
        rules.setOwnKey(ownKey);
    ImportRow row;
    row.record.fields = typed;
    row.record.fields.resize(header.fields.size());
    row.record.line = 2;
    TypedCheck out;
    out.values = QStringList(header.fields.size());
    out.refusals = rules.check(row, out.values);
    return out;
}

} // namespace

TypedRow checkTypedRow(Shop& db, ShopTable which, const QStringList& values, const QString& ownKey)
{
    TypedCheck checked = checkTyped(db, which, values, ownKey);
    TypedRow out;
    out.refusals = std::move(checked.refusals);
    if (out.ok())
        out.row = Store::Row{0, std::move(checked.values)};
    return out;
}

TypedRow addTypedRow(Shop& db, ShopTable which, const QStringList& values)
{
    // A window adds films and members; the options table's passwords are hashed on their way in by the import
    // alone, so a row of it is never written from here.
    Q_ASSERT(which == ShopTable::Films || which == ShopTable::Customers);
    const schema::Table& table = schemaTable(which);
    Store& store = db.store();
    // The key is found free and the row written in the same transaction: no other desk adds it in between.
    Transaction tx(store);
    TypedCheck checked = checkTyped(db, which, values, {});
    TypedRow out;
    out.refusals = std::move(checked.refusals);
    if (!out.ok())
        return out;
    {
        RowInserter inserter(store, table);
        inserter.insert(checked.values);
    }
    out.row = store.row(table, store.lastRowId(table));
    tx.commit();
    return out;
}

} // namespace osmira::jobs
