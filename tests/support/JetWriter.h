#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <vector>

// Writes Microsoft Access (Jet) files for the tests and the benchmark, so that the migration can be
// tried on real old-format files without shipping any. Jet 4 (Access 2000-2003) keeps text as UCS-2;
// Jet 3 (Access 97) keeps it in the writing machine's code page, Big5 here. What is written is the
// least a reader needs: the catalog, one definition page per table, data pages in insertion order and
// long-value pages for memos. No indexes.
namespace osmira::test {

enum class JetVersion { Jet3, Jet4 };

// Column types by their codes in the table definition.
enum class JetType : std::uint8_t {
    Bool = 0x01,
    Byte = 0x02,
    Integer = 0x03,
    Long = 0x04,
    Currency = 0x05,
    Single = 0x06,
    Double = 0x07,
    DateTime = 0x08,
    Text = 0x0A,
    Ole = 0x0B,
    Memo = 0x0C,
};

struct JetColumn {
    QString name;
    JetType type = JetType::Text;
    int length = 255; // characters, for Text only
};

class JetWriter {
public:
    explicit JetWriter(JetVersion version);
    ~JetWriter();
    JetWriter(const JetWriter&) = delete;
    JetWriter& operator=(const JetWriter&) = delete;

    // Rows follow their table; a null QVariant is no value. Values by type: bool; integers; double
    // (currency too); QDate or QDateTime; QString for Text and Memo.
    void beginTable(const QString& name, const std::vector<JetColumn>& columns);
    void addRow(const QVariantList& values);

    // A database password, as Access keeps it (the reader must refuse such a file).
    void setPassword(const QByteArray& password) { m_password = password; }
    // Encrypts every page but the first with the database key, as Access's "encrypt database" does.
    void setEncryptionKey(std::uint32_t key) { m_key = key; }

    // Maps every table's pages through map pages, as Access does for a table spread over a large file
    // (without this, only tables too spread out for one row of bits get them).
    void setIndirectMaps(bool indirect) { m_indirectMaps = indirect; }

    // The file; call once, after the last row.
    QByteArray build();
    // Writes build() to a file; false when it cannot be written.
    bool save(const QString& path);

    JetVersion version() const { return m_version; }

private:
    struct Table;
    struct Page;

    int pageSize() const;
    int rowCountOffset() const;
    std::uint32_t newPage(std::uint8_t type, std::uint32_t owner, bool lval = false);
    // Puts a row on a page of its own kind; returns its page << 8 | row.
    std::uint32_t placeRow(std::vector<std::uint32_t>& pages, std::uint32_t owner, bool lval, const QByteArray& row);
    QByteArray encodeText(const QString& text) const;
    QByteArray memoField(const QByteArray& bytes);
    QByteArray encodeRow(const Table& table, const QVariantList& values);
    void writeDefinition(Table& table);
    void writeUsageMaps();

    JetVersion m_version;
    std::vector<QByteArray> m_pages;
    std::vector<std::unique_ptr<Table>> m_tables; // the catalog first
    std::vector<std::uint32_t> m_lvalPages;
    std::vector<std::uint32_t> m_mapPages;
    QByteArray m_password;
    std::uint32_t m_key = 0;
    bool m_indirectMaps = false;
};

} // namespace osmira::test
