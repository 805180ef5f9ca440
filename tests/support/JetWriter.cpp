/*
 * Assembles a Jet database in memory as a vector of equal-size pages, indexed by page number, and
 * then serialises it. The constructor makes page 0 (the header), page 1 (the first usage-map page)
 * and page 2 (the catalog definition). beginTable adds a table with its own blank definition page.
 * addRow encodes a row and stacks it on that table's data pages; memo and OLE values that do not
 * fit inline go to long-value pages. build must come after the last row: it writes catalog rows,
 * then usage maps, then every definition (these need row counts and map addresses), then the
 * header, and finally encrypts pages when a key is set.
 */
#include "support/JetWriter.h"

#include <QDateTime>
#include <QFile>
#include <QStringEncoder>

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace osmira::test {

namespace {

// The two type codes go in byte 0 of a page. kCatalogPage is a page number, and the constructor's
// creation order makes it hold: header 0, maps 1, catalog definition 2.
constexpr std::uint8_t kDataPage = 0x01;
constexpr std::uint8_t kDefinitionPage = 0x02;
constexpr std::uint32_t kCatalogPage = 2;
constexpr int kInlineMemo = 64; // longer memos go to long-value pages

// Writes little-endian into bytes that already exist; only the low 16 bits of v are kept.
void put16(QByteArray& b, qsizetype at, std::uint32_t v)
{
    b[at] = char(v & 0xff);
    b[at + 1] = char((v >> 8) & 0xff);
}

void put32(QByteArray& b, qsizetype at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xff);
}

// The append forms grow the array instead of overwriting it.
void append16(QByteArray& b, std::uint32_t v)
{
    b.append(char(v & 0xff));
    b.append(char((v >> 8) & 0xff));
}

void append32(QByteArray& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xff));
}

std::uint32_t get16(const QByteArray& b, qsizetype at)
{
    return std::uint8_t(b[at]) | (std::uint32_t(std::uint8_t(b[at + 1])) << 8);
}

// The header of the first page and, for an encrypted file, every other page are RC4 streams.
void rc4(const unsigned char* key, int keyLength, unsigned char* data, int length)
{
    // Key scheduling, then the keystream is XORed in place, so the same call both encrypts and
    // decrypts; keyLength must be above zero.
    unsigned char s[256];
    for (int i = 0; i < 256; ++i)
        s[i] = static_cast<unsigned char>(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + key[i % keyLength]) & 0xff;
        std::swap(s[i], s[j]);
    }
    for (int n = 0, i = 0, j = 0; n < length; ++n) {
        i = (i + 1) & 0xff;
        j = (j + s[i]) & 0xff;
        std::swap(s[i], s[j]);
        data[n] ^= s[(s[i] + s[j]) & 0xff];
    }
}

// Bool takes no fixed bytes because its value lives in the null mask; -1 marks the variable-length
// types Text, Ole and Memo.
int fixedSize(JetType type)
{
    switch (type) {
    case JetType::Bool:
        return 0;
    case JetType::Byte:
        return 1;
    case JetType::Integer:
        return 2;
    case JetType::Long:
    case JetType::Single:
        return 4;
    case JetType::Currency:
    case JetType::Double:
    case JetType::DateTime:
        return 8;
    case JetType::Text:
    case JetType::Ole:
    case JetType::Memo:
        break;
    }
    return -1;
}

// Days since 1899-12-30, the time of day as the fraction; before that day the fraction counts back.
double jetDate(const QVariant& value)
{
    // A QDate becomes its midnight, so its fraction is 0. For example, 1900-01-01 12:00 gives days
    // 2 and fraction 0.5, so 2.5; 1899-12-29 06:00 gives days -1 and fraction 0.25, so -1.25.
    const QDateTime when = value.typeId() == QMetaType::QDate ? value.toDate().startOfDay() : value.toDateTime();
    const qint64 days = QDate(1899, 12, 30).daysTo(when.date());
    const double fraction = when.time().msecsSinceStartOfDay() / 86400000.0;
    return days >= 0 ? double(days) + fraction : double(days) - fraction;
}

} // namespace

// The layout of one table, plus where its pages and map rows went; usedMap and freeMap are row
// addresses set by writeUsageMaps.
struct JetWriter::Table {
    QString name;
    std::vector<JetColumn> columns;
    std::vector<int> fixedOffset; // per column; -1 for variable columns
    std::vector<int> varIndex;    // per column; -1 for fixed columns
    // The sum of fixed column sizes so far, which is also the offset that the next fixed column
    // gets.
    int fixedBytes = 0;
    int varCount = 0;
    bool system = false;
    std::uint32_t definitionPage = 0;
    std::vector<std::uint32_t> dataPages;
    // Counted by addRow and written into the definition by writeDefinition.
    std::uint32_t rows = 0;
    std::uint32_t usedMap = 0;
    std::uint32_t freeMap = 0;
};

JetWriter::JetWriter(JetVersion version) : m_version(version)
{
    // Created first so it gets index 0; build fills it.
    newPage(0x00, 0);                            // database definition, written by build()
    m_mapPages.push_back(newPage(kDataPage, 0)); // usage maps
    // The catalog's definition is always on page 2; its rows are written last.
    auto catalog = std::make_unique<Table>();
    catalog->name = QStringLiteral("MSysObjects");
    catalog->system = true;
    catalog->columns = {{QStringLiteral("Id"), JetType::Long},        {QStringLiteral("ParentId"), JetType::Long},
                        {QStringLiteral("Name"), JetType::Text, 255}, {QStringLiteral("Type"), JetType::Integer},
                        {QStringLiteral("Flags"), JetType::Long},     {QStringLiteral("LvProp"), JetType::Ole}};
    // The third page created, hence the page kCatalogPage names.
    catalog->definitionPage = newPage(kDefinitionPage, 0);
    m_tables.push_back(std::move(catalog));
    // The same layout pass as beginTable. Here Id sits at 0, ParentId at 4, Type at 8 and Flags at
    // 10, giving fixedBytes 14; Name is variable column 0 and LvProp is variable column 1.
    for (const auto& c : m_tables.front()->columns) {
        Table& t = *m_tables.front();
        const int size = fixedSize(c.type);
        t.fixedOffset.push_back(size >= 0 ? t.fixedBytes : -1);
        t.varIndex.push_back(size >= 0 ? -1 : t.varCount);
        if (size >= 0)
            t.fixedBytes += size;
        else
            ++t.varCount;
    }
}

JetWriter::~JetWriter() = default;

int JetWriter::pageSize() const
{
    return m_version == JetVersion::Jet4 ? 4096 : 2048;
}

// Where a data page keeps its row count; the row offset table follows it.
int JetWriter::rowCountOffset() const
{
    return m_version == JetVersion::Jet4 ? 12 : 8;
}

// On a data page, bytes 2–3 hold the free space and bytes 4–7 hold either the owning definition
// page or the LVAL marker. For example, Jet 4 starts with 4096−12−2 = 4082 bytes free.
std::uint32_t JetWriter::newPage(std::uint8_t type, std::uint32_t owner, bool lval)
{
    QByteArray page(pageSize(), '\0');
    page[0] = char(type);
    page[1] = 0x01;
    if (type == kDataPage) {
        if (lval)
            page.replace(4, 4, "LVAL");
        else
            put32(page, 4, owner);
        put16(page, 2, pageSize() - rowCountOffset() - 2);
    }
    m_pages.push_back(page);
    return static_cast<std::uint32_t>(m_pages.size() - 1);
}

// Rows fill a page from its end downward while the offset table grows upward after the count. Only
// the last page in the list is tried, and earlier pages are never revisited. The 255 cap keeps the
// slot number inside the low 8 bits of the returned address.
std::uint32_t JetWriter::placeRow(std::vector<std::uint32_t>& pages, std::uint32_t owner, bool lval,
                                  const QByteArray& row)
{
    const int rco = rowCountOffset();
    auto fits = [&](const QByteArray& page) {
        const int count = int(get16(page, rco));
        // Offsets are masked to 13 bits; this writer stores plain offsets only.
        const int lowest = count == 0 ? pageSize() : int(get16(page, rco + 2 * count) & 0x1fff);
        return lowest - (rco + 2 + 2 * (count + 1)) >= row.size() && count < 255;
    };
    // Example on an empty Jet 4 page with a 100-byte row: the check is 4096 − (12+2+2) = 4080 ≥
    // 100. The row lands at 3996, slot 0 holds 3996, the count becomes 1, and the free space
    // becomes 3996 − 16 = 3980.
    if (pages.empty() || !fits(m_pages[pages.back()]))
        pages.push_back(newPage(kDataPage, owner, lval));
    QByteArray& page = m_pages[pages.back()];
    // Reached when even a fresh empty page is too small for the row.
    if (!fits(page))
        throw std::length_error("row larger than a page");
    const int count = int(get16(page, rco));
    const int lowest = count == 0 ? pageSize() : int(get16(page, rco + 2 * count) & 0x1fff);
    const int start = lowest - int(row.size());
    page.replace(start, row.size(), row);
    put16(page, rco + 2 + 2 * count, std::uint32_t(start));
    put16(page, rco, std::uint32_t(count + 1));
    put16(page, 2, std::uint32_t(start - (rco + 2 + 2 * (count + 1))));
    return (pages.back() << 8) | std::uint32_t(count);
}

// Jet 4 writes each UTF-16 code unit as two little-endian bytes; Jet 3 goes through Qt's Big5
// encoder.
QByteArray JetWriter::encodeText(const QString& text) const
{
    if (m_version == JetVersion::Jet4) {
        QByteArray out;
        out.reserve(text.size() * 2);
        for (const QChar c : text)
            append16(out, c.unicode());
        return out;
    }
    QStringEncoder big5("Big5");
    return big5.encode(text);
}

// Returns a 12-byte header: length with flag bits, row address, zero. An inline value (0x80000000
// flag) follows the header directly. A value of one long-value row gets the 0x40000000 flag. A
// page chain gets no flag.
QByteArray JetWriter::memoField(const QByteArray& bytes)
{
    QByteArray field;
    const auto length = std::uint32_t(bytes.size());
    if (bytes.size() <= kInlineMemo) {
        append32(field, 0x80000000u | length);
        append32(field, 0);
        append32(field, 0);
        field.append(bytes);
        return field;
    }
    const int rco = rowCountOffset();
    // For Jet 4 this is 4096−12−4 = 4080 bytes.
    const int single = pageSize() - rco - 4; // one row on an empty page: the count and one offset
    if (bytes.size() <= single) {
        append32(field, 0x40000000u | length);
        append32(field, placeRow(m_lvalPages, 0, true, bytes));
        append32(field, 0);
        return field;
    }
    // A chain of pages, each row led by the address of the next; written from the end so each row
    // knows where its successor went.
    const int chunk = single - 4;
    std::uint32_t next = 0;
    for (qsizetype end = bytes.size(); end > 0;) {
        const qsizetype begin = ((end - 1) / chunk) * chunk;
        QByteArray row;
        append32(row, next);
        row.append(bytes.mid(begin, end - begin));
        // A fresh empty list makes placeRow open a new page for every piece; these pages are not
        // recorded in m_lvalPages.
        std::vector<std::uint32_t> own; // each piece on a page of its own
        next = placeRow(own, 0, true, row);
        end = begin;
    }
    append32(field, length);
    append32(field, next);
    append32(field, 0);
    return field;
}

// Later addRow calls go to this table. The definition page is reserved now but filled only by
// build.
void JetWriter::beginTable(const QString& name, const std::vector<JetColumn>& columns)
{
    auto table = std::make_unique<Table>();
    table->name = name;
    table->columns = columns;
    for (const auto& c : columns) {
        const int size = fixedSize(c.type);
        table->fixedOffset.push_back(size >= 0 ? table->fixedBytes : -1);
        table->varIndex.push_back(size >= 0 ? -1 : table->varCount);
        if (size >= 0)
            table->fixedBytes += size;
        else
            ++table->varCount;
    }
    table->definitionPage = newPage(kDefinitionPage, 0);
    m_tables.push_back(std::move(table));
}

// Row layout: column count (2 bytes in Jet 4, 1 in Jet 3), fixed area, variable data, offset tail,
// null mask last. Values missing at the end of the list count as null.
QByteArray JetWriter::encodeRow(const Table& table, const QVariantList& values)
{
    const bool jet4 = m_version == JetVersion::Jet4;
    const int columns = int(table.columns.size());
    const int countBytes = jet4 ? 2 : 1;
    QByteArray row(countBytes + table.fixedBytes, '\0');
    if (jet4)
        put16(row, 0, std::uint32_t(columns));
    else
        row[0] = char(columns);
    QByteArray nulls((columns + 7) / 8, '\0');
    std::vector<int> offsets(std::size_t(table.varCount) + 1, 0);

    // A set bit means the column has a value.
    auto present = [&](int c) { nulls[c / 8] = char(std::uint8_t(nulls[c / 8]) | (1u << (c % 8))); };
    for (int c = 0; c < columns; ++c) {
        const QVariant value = c < values.size() ? values.at(c) : QVariant();
        const JetType type = table.columns[std::size_t(c)].type;
        if (type == JetType::Bool) {
            if (value.toBool())
                present(c); // a yes/no value lives in the null mask
            continue;
        }
        // Variable columns wait for the second pass. A null fixed column leaves zero bytes and a
        // clear bit.
        if (value.isNull() || table.varIndex[std::size_t(c)] >= 0)
            continue;
        present(c);
        const int at = countBytes + table.fixedOffset[std::size_t(c)];
        switch (type) {
        case JetType::Byte:
            row[at] = char(value.toLongLong() & 0xff);
            break;
        case JetType::Integer:
            put16(row, at, std::uint32_t(value.toLongLong()));
            break;
        case JetType::Long:
            put32(row, at, std::uint32_t(value.toLongLong()));
            break;
        case JetType::Currency: {
            // Scaled by 10000 and rounded, so 12.345 is stored as the int64 123450.
            const auto scaled = static_cast<std::int64_t>(std::llround(value.toDouble() * 10000.0));
            std::memcpy(row.data() + at, &scaled, 8);
            break;
        }
        case JetType::Single: {
            const float f = value.toFloat();
            std::memcpy(row.data() + at, &f, 4);
            break;
        }
        case JetType::Double:
        case JetType::DateTime: {
            const double d = type == JetType::Double ? value.toDouble() : jetDate(value);
            std::memcpy(row.data() + at, &d, 8);
            break;
        }
        default:
            break;
        }
    }
    // With no variable columns the row has no offset tail at all.
    if (table.varCount == 0)
        return row + nulls;

    for (int c = 0; c < columns; ++c) {
        const int v = table.varIndex[std::size_t(c)];
        if (v < 0)
            continue;
        // The offset is recorded even for a null value, which therefore spans zero bytes.
        offsets[std::size_t(v)] = int(row.size());
        const QVariant value = c < values.size() ? values.at(c) : QVariant();
        if (value.isNull())
            continue;
        present(c);
        const JetType type = table.columns[std::size_t(c)].type;
        if (type == JetType::Memo)
            row.append(memoField(encodeText(value.toString())));
        else if (type == JetType::Ole)
            row.append(memoField(value.toByteArray()));
        else
            row.append(encodeText(value.toString()));
    }
    const int eod = int(row.size());
    offsets[std::size_t(table.varCount)] = eod;
    const int n = table.varCount;

    // Jet 4 tail, in 2-byte fields: end of data, offsets from last to first, count, then the null
    // mask.
    if (jet4) {
        append16(row, std::uint32_t(eod));
        for (int v = n - 1; v >= 0; --v)
            append16(row, std::uint32_t(offsets[std::size_t(v)]));
        append16(row, std::uint32_t(n));
        return row + nulls;
    }
    // Jet 3 keeps one byte per offset; a jump table says where the offsets pass each 256 bytes. The
    // number of jumps follows from the row's length, so one more than needed is a dummy entry.
    const int needed = eod / 256;
    int jumps = needed;
    for (; jumps <= needed + 1; ++jumps) {
        const int length = eod + 1 + n + jumps + 1 + int(nulls.size());
        if ((length - 1) / 256 == jumps)
            break;
    }
    if (jumps > needed + 1)
        throw std::length_error("Jet 3 row tail too long");
    row.append(char(eod & 0xff));
    for (int v = n - 1; v >= 0; --v)
        row.append(char(offsets[std::size_t(v)] & 0xff));
    if (jumps > needed)
        row.append(char(0xff));
    // Each entry is the index of the first variable column whose offset reaches the next 256-byte
    // boundary; entries are written from the highest boundary down.
    for (int k = needed - 1; k >= 0; --k) {
        int first = 0;
        while (first <= n && offsets[std::size_t(first)] < (k + 1) * 256)
            ++first;
        row.append(char(first));
    }
    row.append(char(n));
    return row + nulls;
}

void JetWriter::addRow(const QVariantList& values)
{
    Table& table = *m_tables.back();
    // m_tables always starts with the catalog, so rows added before any beginTable land there, and
    // build clears the catalog's page list and count.
    placeRow(table.dataPages, table.definitionPage, false, encodeRow(table, values));
    ++table.rows;
}

// Must follow writeUsageMaps, because it copies the table's row count and both map addresses. The
// output is a header, one entry per column (25 bytes in Jet 4, 18 in Jet 3), then the names, then
// 0xffff.
void JetWriter::writeDefinition(Table& table)
{
    const bool jet4 = m_version == JetVersion::Jet4;
    QByteArray def(jet4 ? 63 : 43, '\0');
    def[0] = char(kDefinitionPage);
    def[1] = 0x01;
    if (!jet4)
        def.replace(2, 2, "VC");
    const int columns = int(table.columns.size());
    put32(def, jet4 ? 16 : 12, table.rows);
    const int typeAt = jet4 ? 40 : 20;
    // One flag byte tells a system table from a user table.
    def[typeAt] = char(table.system ? 0x53 : 0x4e);
    put16(def, typeAt + 1, std::uint32_t(columns));
    put16(def, typeAt + 3, std::uint32_t(table.varCount));
    put16(def, typeAt + 5, std::uint32_t(columns));
    put32(def, typeAt + 15, table.usedMap);
    put32(def, typeAt + 19, table.freeMap);

    for (int c = 0; c < columns; ++c) {
        const JetColumn& column = table.columns[std::size_t(c)];
        QByteArray e(jet4 ? 25 : 18, '\0');
        const int fixed = fixedSize(column.type);
        const bool isText = column.type == JetType::Text || column.type == JetType::Memo;
        int length = fixed >= 0 ? fixed : 0;
        if (column.type == JetType::Text)
            length = column.length * (jet4 ? 2 : 1);
        e[0] = char(column.type);
        const int base = jet4 ? 5 : 1;
        put16(e, base, std::uint32_t(c));
        // std::max turns the -1 placeholder into 0 for columns of the other kind.
        put16(e, base + 2, std::uint32_t(std::max(table.varIndex[std::size_t(c)], 0)));
        put16(e, base + 4, std::uint32_t(c));
        if (isText) {
            put16(e, base + 6, 0x409); // general sort order
            if (!jet4)
                put16(e, base + 8, 950); // the code page of the text
        }
        // 0x01 marks a fixed-length column; 0x02 is set on every column.
        e[jet4 ? 15 : 13] = char((fixed >= 0 ? 0x01 : 0x00) | 0x02);
        put16(e, jet4 ? 21 : 14, std::uint32_t(std::max(table.fixedOffset[std::size_t(c)], 0)));
        put16(e, jet4 ? 23 : 16, std::uint32_t(length));
        def.append(e);
    }
    for (const JetColumn& column : table.columns) {
        const QByteArray name = encodeText(column.name);
        if (jet4)
            append16(def, std::uint32_t(name.size()));
        else
            def.append(char(name.size()));
        def.append(name);
    }
    append16(def, 0xffff); // no per-column usage maps follow
    if (def.size() > pageSize())
        throw std::length_error("table definition larger than a page");
    // Byte 8 holds the definition's length minus its first 8 bytes; bytes 2–3 hold the space left
    // on the page.
    put32(def, 8, std::uint32_t(def.size() - 8));
    put16(def, 2, std::uint32_t(pageSize() - def.size() - (jet4 ? 8 : 0)));
    // Only the start of the blank page is overwritten; the rest stays zero.
    m_pages[table.definitionPage].replace(0, def.size(), def);
}

// Each table gets a used-page map row and an empty free-page map row, both on the map pages that
// start at page 1.
void JetWriter::writeUsageMaps()
{
    // A type 0 map: the first page it covers, then one bit per page from there.
    auto mapRow = [](const std::vector<std::uint32_t>& pages) {
        QByteArray row(1, '\0');
        // For example, pages {5, 6, 13} give first 5 and two bitmap bytes, 0x03 and 0x01. An empty
        // table gets first 0 and no bits.
        const std::uint32_t first = pages.empty() ? 0 : pages.front();
        append32(row, first);
        if (!pages.empty()) {
            QByteArray bits(int((pages.back() - first) / 8 + 1), '\0');
            for (const std::uint32_t p : pages)
                bits[(p - first) / 8] = char(std::uint8_t(bits[(p - first) / 8]) | (1u << ((p - first) % 8)));
            row.append(bits);
        }
        return row;
    };
    // A table spread over more pages than one row can map gets a map of map pages (type 1): each
    // page maps a fixed stretch of the file, a bit per page after a four-byte header.
    const std::uint32_t perPage = std::uint32_t(pageSize() - 4) * 8;
    auto indirectRow = [&](const std::vector<std::uint32_t>& pages) {
        QByteArray row(1, '\x01');
        // One 4-byte map page number per stretch up to the last page; stretches with no pages stay
        // 0.
        const std::uint32_t stretches = pages.back() / perPage + 1;
        std::vector<std::uint32_t> mapPages(stretches, 0);
        for (const std::uint32_t p : pages) {
            std::uint32_t& mapPage = mapPages[p / perPage];
            if (mapPage == 0) {
                mapPage = newPage(0x05, 0);
                put16(m_pages[mapPage], 2, 0);
            }
            QByteArray& bits = m_pages[mapPage];
            const std::uint32_t bit = p % perPage;
            bits[4 + bit / 8] = char(std::uint8_t(bits[4 + bit / 8]) | (1u << (bit % 8)));
        }
        for (const std::uint32_t mapPage : mapPages)
            append32(row, mapPage);
        return row;
    };
    // Indirect maps are used when forced, or when a bitmap from the first to the last page would
    // exceed half a page (for Jet 4, a span over 16384 pages).
    const int direct = pageSize() / 2; // bytes of bitmap one row may take
    for (auto& table : m_tables) {
        const auto& pages = table->dataPages;
        const bool wide =
            !pages.empty() && (m_indirectMaps || (pages.back() - pages.front()) / 8 + 1 > std::uint32_t(direct));
        table->usedMap = placeRow(m_mapPages, 0, false, wide ? indirectRow(pages) : mapRow(pages));
        table->freeMap = placeRow(m_mapPages, 0, false, mapRow({}));
    }
}

// The catalog is re-placed on every call. Its rows are in table order, so its own row comes first;
// each row stores the definition page as Id, and only the catalog's own row gets the system flags.
QByteArray JetWriter::build()
{
    // The catalog lists every table, itself included, by the page of its definition.
    std::vector<std::pair<QString, std::uint32_t>> entries;
    for (const auto& table : m_tables)
        entries.emplace_back(table->name, table->definitionPage);
    Table& catalog = *m_tables.front();
    catalog.dataPages.clear();
    catalog.rows = 0;
    for (const auto& [name, page] : entries) {
        const bool system = page == kCatalogPage;
        placeRow(catalog.dataPages, catalog.definitionPage, false,
                 encodeRow(catalog,
                           {qint64(page), qint64(0x0F000000), name, 1, qint64(system ? 0x80000002u : 0u), QVariant()}));
        ++catalog.rows;
    }
    writeUsageMaps();
    for (auto& table : m_tables)
        writeDefinition(*table);

    const bool jet4 = m_version == JetVersion::Jet4;
    QByteArray& head = m_pages.front();
    head[0] = 0x00;
    head[1] = 0x01;
    head.replace(4, 16, QByteArray("Standard Jet DB\0", 16));
    // Version word: 1 for Jet 4, 0 for Jet 3.
    put32(head, 0x14, jet4 ? 1 : 0);
    // The masked region starts at 0x18, so the offsets into plain below subtract 0x18.
    const int encoded = jet4 ? 128 : 126;
    QByteArray plain(encoded, '\0');
    put16(plain, (jet4 ? 0x6e : 0x3a) - 0x18, 0x409);
    put16(plain, 0x3c - 0x18, jet4 ? 0 : 950);
    // The database key is kept in the header.
    put32(plain, 0x3e - 0x18, m_key);
    if (jet4) {
        // UCS-2, masked with the creation date (zero here, so the mask is zero too).
        const QByteArray pwd = encodeText(QString::fromLatin1(m_password)).left(40);
        plain.replace(0x42 - 0x18, pwd.size(), pwd);
    } else {
        // Jet 3 stores the password bytes as they are, up to 20.
        plain.replace(0x42 - 0x18, std::min<qsizetype>(m_password.size(), 20), m_password.left(20));
    }
    const unsigned char headerKey[4] = {0xC7, 0xDA, 0x39, 0x6B};
    rc4(headerKey, 4, reinterpret_cast<unsigned char*>(plain.data()), encoded);
    head.replace(0x18, encoded, plain);

    QByteArray file;
    file.reserve(qsizetype(m_pages.size()) * pageSize());
    for (std::size_t p = 0; p < m_pages.size(); ++p) {
        QByteArray page = m_pages[p];
        // Page 0 is left as it is apart from its masked header. Each other page uses the key m_key
        // XOR its page number, in little-endian bytes; a key of 0 means no encryption. Encryption
        // works on a copy, so m_pages stays plain.
        if (p != 0 && m_key != 0) {
            const std::uint32_t pageKey = m_key ^ std::uint32_t(p);
            unsigned char k[4];
            for (int i = 0; i < 4; ++i)
                k[i] = static_cast<unsigned char>((pageKey >> (8 * i)) & 0xff);
            rc4(k, 4, reinterpret_cast<unsigned char*>(page.data()), pageSize());
        }
        file.append(page);
    }
    return file;
}

bool JetWriter::save(const QString& path)
{
    QFile out(path);
    // When opening fails, build never runs.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray bytes = build();
    return out.write(bytes) == bytes.size() && out.flush();
}

} // namespace osmira::test
