/*
 * Keeps report rows in key order without holding them all, and measures cells for terminal tables.
 * add widens each column's recorded maximum, numbers the row and buffers it; once the buffer holds
 * rowsInMemory rows, spill sorts it and appends it as one run to a temporary file. read either
 * hands out the sorted buffer directly or spills what remains and merges every run through a heap
 * of cursors, each decoding its run one chunk at a time. The row number breaks ties between equal
 * keys, so rows keep their adding order even across runs.
 */
#include "jobs/ReportRows.h"

#include "formats/EngineWords.h"
#include "jobs/JobError.h"

#include <QBuffer>
#include <QDataStream>

#include <utf8proc.h>

#include <algorithm>
#include <queue>

namespace osmira::jobs {

using namespace formats;

namespace {

constexpr qint64 kChunkBytes = 16 * 1024; // read-ahead of one run while merging

JobError spoolError(const QString& why)
{
    return JobError(QStringLiteral("報表暫存檔無法使用：%1").arg(systemErrorText(why)));
}

} // namespace

int displayWidth(const QString& text)
{
    int width = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t cp = text.at(i).unicode();
        // A lone surrogate is measured as its own code unit. For "中a" the result is 2 + 1 = 3.
        if (QChar::isHighSurrogate(cp) && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        // Negative widths are clamped to zero, so no character can lower the total.
        width += std::max(0, utf8proc_charwidth(static_cast<utf8proc_int32_t>(cp)));
    }
    return width;
}

QString oneLine(const QString& cell)
{
    QString out = cell;
    for (QChar& c : out)
        if (c == u'\n' || c == u'\r' || c == u'\t')
            c = u' ';
    return out;
}

RowSpool::RowSpool(qsizetype rowsInMemory) : m_rowsInMemory(std::max<qsizetype>(1, rowsInMemory)) {}

RowSpool::~RowSpool() = default;

void RowSpool::add(const QStringList& cells, Key key)
{
    // The widths grow to the longest row seen, and a shorter row leaves the later columns as they
    // are.
    if (m_widths.size() < static_cast<std::size_t>(cells.size()))
        m_widths.resize(cells.size(), 0);
    for (qsizetype i = 0; i < cells.size(); ++i)
        m_widths[i] = std::max(m_widths[i], displayWidth(cells.at(i)));
    // Only a falling key clears the flag; equal keys are already in order because sequence only
    // grows.
    if (!m_buffer.empty() && key < m_buffer.back().key)
        m_sorted = false;
    // m_count is both the row total and the tie-breaking sequence, and it is never reset by a
    // spill.
    m_buffer.push_back(Item{key, m_count++, cells});
    // The constructor makes the limit at least 1; with a limit of 1, every add spills.
    if (static_cast<qsizetype>(m_buffer.size()) >= m_rowsInMemory)
        spill();
}

int RowSpool::widestCell(int column) const
{
    return column >= 0 && column < static_cast<int>(m_widths.size()) ? m_widths[column] : 0;
}

void RowSpool::spill()
{
    if (m_buffer.empty())
        return;
    if (!m_file) {
        m_file = std::make_unique<QTemporaryFile>();
        if (!m_file->open())
            throw spoolError(m_file->errorString());
    }
    // Sequences are unique, so the order is total and the unstable sort still keeps equal keys in
    // adding order.
    if (!m_sorted)
        std::sort(m_buffer.begin(), m_buffer.end());
    Run run;
    run.begin = m_file->size();
    // A Reader seeks the same file, so the write goes explicitly to the end, after every earlier
    // run.
    m_file->seek(run.begin);
    {
        QDataStream out(m_file.get());
        out.setVersion(QDataStream::Qt_6_0);
        for (const Item& item : m_buffer)
            out << item.key.first << item.key.second << item.sequence << item.cells;
        if (out.status() != QDataStream::Ok)
            throw spoolError(m_file->errorString());
    }
    // Flushing before reading size makes run.end count the bytes just written.
    if (!m_file->flush())
        throw spoolError(m_file->errorString());
    run.end = m_file->size();
    m_runs.push_back(run);
    m_buffer.clear();
    m_sorted = true;
}

// One run of the temporary file read a chunk at a time; head is its next row.
struct RunCursor {
    qint64 pos = 0; // file offset of chunk's first byte
    qint64 end = 0;
    qint64 chunkBytes = kChunkBytes;
    QByteArray chunk;
    qint64 used = 0; // bytes of chunk already taken
    qint64 sequence = 0;
    RowSpool::Key key;
    QStringList cells;

    bool next(QFile& file)
    {
        for (;;) {
            if (used < chunk.size()) {
                QBuffer buffer(&chunk);
                buffer.open(QIODevice::ReadOnly);
                buffer.seek(used);
                QDataStream in(&buffer);
                in.setVersion(QDataStream::Qt_6_0);
                in >> key.first >> key.second >> sequence >> cells;
                if (in.status() == QDataStream::Ok) {
                    used = buffer.pos();
                    return true;
                }
                // The chunk already reaches the run's end, so a failed decode cannot be finished
                // by reading more.
                if (pos + chunk.size() >= end)
                    throw spoolError(QStringLiteral("資料不完整"));
            }
            // The chunk is used up or ends inside a row: read on from the first byte not taken. A row longer than a
            // whole chunk gets a larger one.
            const bool rowLongerThanChunk = used == 0 && !chunk.isEmpty();
            pos += used;
            used = 0;
            chunk.clear();
            if (pos >= end)
                return false;
            if (rowLongerThanChunk)
                chunkBytes *= 2;
            if (!file.seek(pos))
                throw spoolError(file.errorString());
            // Reading stops at the run's end, so bytes of the next run are never decoded as this
            // one's.
            chunk = file.read(std::min(chunkBytes, end - pos));
            if (chunk.isEmpty())
                throw spoolError(file.errorString());
        }
    }
};

struct RowSpool::Reader::State {
    // In memory: the buffer itself, in order.
    const std::vector<Item>* items = nullptr;
    std::size_t index = 0;
    // Spilled: every run merged.
    QFile* file = nullptr;
    std::vector<RunCursor> runs;
    std::vector<std::size_t> heap; // indices into runs, smallest head on top
    static bool later(const RunCursor& a, const RunCursor& b)
    {
        // The comparison is reversed because std heaps keep the greatest on top. Under it, the
        // smallest key, then the smallest sequence, is on top.
        return a.key != b.key ? b.key < a.key : b.sequence < a.sequence;
    }
};

RowSpool::Reader::Reader(std::unique_ptr<State> state) : m_state(std::move(state)) {}
RowSpool::Reader::~Reader() = default;
RowSpool::Reader::Reader(Reader&&) noexcept = default;

bool RowSpool::Reader::next(QStringList& cells)
{
    State& s = *m_state;
    if (s.items) {
        if (s.index >= s.items->size())
            return false;
        // The row is copied, not moved, so the buffer stays whole for a later read.
        cells = (*s.items)[s.index++].cells;
        return true;
    }
    const auto heapOrder = [&s](std::size_t a, std::size_t b) { return State::later(s.runs[a], s.runs[b]); };
    if (s.heap.empty())
        return false;
    std::pop_heap(s.heap.begin(), s.heap.end(), heapOrder);
    RunCursor& top = s.runs[s.heap.back()];
    // Moving is fine here because next overwrites cells with the run's following row.
    cells = std::move(top.cells);
    if (top.next(*s.file))
        std::push_heap(s.heap.begin(), s.heap.end(), heapOrder);
    else
        s.heap.pop_back();
    return true;
}

RowSpool::Reader RowSpool::read()
{
    auto state = std::make_unique<Reader::State>();
    if (m_runs.empty()) {
        if (!m_sorted)
            std::stable_sort(m_buffer.begin(), m_buffer.end());
        m_sorted = true;
        state->items = &m_buffer;
        return Reader(std::move(state));
    }
    // After this the buffer is empty, so a second read spills nothing and merges the same runs
    // again.
    spill();
    state->file = m_file.get();
    for (const Run& run : m_runs) {
        RunCursor cursor;
        cursor.pos = run.begin;
        cursor.end = run.end;
        state->runs.push_back(std::move(cursor));
    }
    for (std::size_t i = 0; i < state->runs.size(); ++i)
        if (state->runs[i].next(*state->file))
            state->heap.push_back(i);
    std::make_heap(state->heap.begin(), state->heap.end(),
                   [&s = *state](std::size_t a, std::size_t b) { return Reader::State::later(s.runs[a], s.runs[b]); });
    return Reader(std::move(state));
}

} // namespace osmira::jobs
