#pragma once

#include <QStringList>
#include <QTemporaryFile>

#include <memory>
#include <vector>

// The rows of a report, kept in order without holding them all: a scan over every member of the shop may list
// hundreds of thousands of films, and the owner's machine must not need memory for each of them.
namespace osmira::jobs {

// Columns a character takes on a terminal: two for Chinese and other wide characters, none for combining marks.
int displayWidth(const QString& text);

// The widest a column of a report is laid out, in terminal columns; a longer cell (typed text in a log) is cut.
constexpr int kWidestReportColumn = 40;

// A cell on one line: line breaks and tabs typed into a log would tear a table apart.
QString oneLine(const QString& cell);

// Where a row goes: rows sort by first, then second.
struct RowKey {
    qint64 first = 0;
    qint64 second = 0;
    auto operator<=>(const RowKey&) const = default;
};

// Rows added in any order and read back sorted by their key, rows with equal keys in the order they came. Up to
// rowsInMemory rows stay in memory; beyond that they go to a temporary file in sorted runs, merged as they are
// read back. Also keeps the widest cell of each column, which a terminal table needs before its first row.
class RowSpool {
public:
    using Key = RowKey;

    explicit RowSpool(qsizetype rowsInMemory = 8192);
    ~RowSpool();
    RowSpool(const RowSpool&) = delete;
    RowSpool& operator=(const RowSpool&) = delete;

    void add(const QStringList& cells, Key key = {});
    qint64 size() const { return m_count; }
    // The widest cell of a column so far, in terminal columns.
    int widestCell(int column) const;
    bool spilled() const { return !m_runs.empty(); }

    // Reads every row in order; may be called again for another writer.
    class Reader {
    public:
        ~Reader();
        Reader(Reader&&) noexcept;
        bool next(QStringList& cells);

    private:
        friend class RowSpool;
        struct State;
        explicit Reader(std::unique_ptr<State> state);
        std::unique_ptr<State> m_state;
    };
    Reader read();

private:
    struct Item {
        Key key;
        qint64 sequence = 0;
        QStringList cells;
        bool operator<(const Item& other) const
        {
            return key != other.key ? key < other.key : sequence < other.sequence;
        }
    };
    struct Run {
        qint64 begin = 0;
        qint64 end = 0;
    };

    void spill();

    qsizetype m_rowsInMemory;
    std::vector<Item> m_buffer;
    bool m_sorted = true;
    std::vector<Run> m_runs;
    std::unique_ptr<QTemporaryFile> m_file;
    std::vector<int> m_widths;
    qint64 m_count = 0;
};

} // namespace osmira::jobs
