#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

// Reading the old program's Microsoft Access (Jet 3 and Jet 4) files, table by table, with the mdbtools
// library. A hostile or damaged file must never bring the tool down, and the library was not written
// for such files, so it reads in a child process: whatever happens there ends in a message here.
namespace osmira::formats {

enum class AccessType { Boolean, Byte, Integer, Long, Currency, Single, Double, DateTime, Text, Memo, Other };

struct AccessColumn {
    QString name;
    AccessType type = AccessType::Other;
};

struct AccessTable {
    QString name;
    std::vector<AccessColumn> columns;
    qint64 rows = 0; // as the table's definition counts them
    int indexOf(const QString& column) const;
};

// One value per column: a null QVariant for no value, else bool, qint64 (Byte, Integer, Long), double
// (Single, Double, Currency), QDateTime in UTC (Date/Time: the day and time as Access keeps them) or QString (Text,
// Memo). Other types read as no value.
using AccessRow = QVariantList;

class AccessReader {
public:
    // Opens the file and reads its catalog. Jet 3 text is taken in the given code page (Big5 on the
    // shop's machines); Jet 4 text is Unicode. Throws AdminError, in the owner's language, when the
    // file is not an Access file, is an Access 2007 .accdb, is encrypted or has a database password,
    // or is damaged.
    explicit AccessReader(const QString& path, const QString& jet3Encoding = QStringLiteral("big5"));

    int jetVersion() const { return m_jetVersion; } // 3 or 4
    const std::vector<AccessTable>& tables() const { return m_tables; }
    const AccessTable* table(const QString& name) const;

    // Hands every row of the table to row(), in the order the file stores them. Throws AdminError when
    // the table is missing or the file turns out damaged; rows handed over before that stay handed over.
    void readRows(const QString& table, const std::function<void(const AccessRow&)>& row) const;

private:
    friend class AccessRows;
    QString m_path;
    QString m_fileName;
    QString m_encoding;
    int m_jetVersion = 0;
    std::vector<AccessTable> m_tables;
};

// The rows of one table, one at a time in stored order, read as they are asked for.
class AccessRows {
public:
    // Throws AdminError when the table is missing.
    AccessRows(const AccessReader& reader, const QString& table);
    ~AccessRows();
    AccessRows(const AccessRows&) = delete;
    AccessRows& operator=(const AccessRows&) = delete;

    // The next row; false after the last. Throws AdminError when the file turns out damaged.
    bool next(AccessRow& row);
    qint64 rowsRead() const { return m_count; }
    qint64 rowsExpected() const { return m_expected; }

private:
    struct Channel;
    std::unique_ptr<Channel> m_channel;
    QString m_damaged;
    QString m_fileName;
    QString m_table;
    bool m_jet4 = true;
    std::size_t m_width = 0;
    qint64 m_count = 0;
    qint64 m_expected = 0;
    bool m_done = false;
};

// What the first page says about a file, checked before the library sees it. Empty when it looks like a
// plain Jet 3 or Jet 4 database; otherwise the reason, in the owner's language.
QString accessFileProblem(const QByteArray& firstPage, qint64 fileSize, const QString& fileName);

// For the fuzzer only: what the child does for every table, done in this process without its guard,
// so that the library's own faults show.
void readAccessFileUnguarded(const QString& path);

} // namespace osmira::formats
