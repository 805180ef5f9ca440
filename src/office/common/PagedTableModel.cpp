#include "office/common/PagedTableModel.h"

#include "data/Criterion.h"
#include "data/DataError.h"
#include "data/ShopLocation.h"

#include <QMetaObject>

#include <iterator>
#include <utility>

namespace osmira::office {

namespace {

// A piece never scans more rows than this before it reports, so a pattern few rows fit still shows what it
// found, and how far it has come, and the file is let go between pieces.
constexpr qint64 kScanBudget = 20000;

} // namespace

struct PagedTableModel::Piece {
    quint64 generation = 0;
    std::vector<Store::Row> rows;
    Store::RowId lastSeen = 0;
    bool atEnd = false;
    qint64 scanned = 0;
    QString error;
};

// The reading side: its own connection to the shop, opened on the reading thread at the first piece.
class PagedTableModel::Reader {
public:
    Reader(QString location, const schema::Table& table, std::vector<int> columns)
        : m_location(std::move(location)), m_table(table), m_columns(std::move(columns))
    {
    }

    std::shared_ptr<Piece> read(const RowFilter& filter, Store::RowId after, int want)
    {
        auto piece = std::make_shared<Piece>();
        piece->lastSeen = after;
        try {
            if (!m_store)
                m_store = openStore(m_location, Store::OpenMode::ReadOnly);
            if (filter.kind == RowFilter::Kind::Equal)
                readFound(filter, *piece);
            else
                readOn(filter, after, want, *piece);
        } catch (const DataError& e) {
            piece->error = e.message();
            piece->atEnd = true;
            m_store.reset(); // the next piece connects afresh (a server that went away)
            m_readyColumn = -1;
        }
        return piece;
    }

    // Whether a find on that column would be readied: only on a connection a piece has opened.
    bool mayReadyFind(int column) const { return m_store && column >= 0 && column != m_readyColumn; }

    // A find of nothing on the connection already open: the store prepares its statement and keeps it.
    void readyFind(int column)
    {
        if (!mayReadyFind(column))
            return;
        m_readyColumn = column;
        try {
            m_store->find(m_table, Criterion::equal(m_table.columns[static_cast<std::size_t>(column)].name, QString()),
                          false);
        } catch (const DataError&) {
            m_store.reset(); // said by the next piece, which connects afresh
            m_readyColumn = -1;
        }
    }

private:
    Store::Row shown(Store::RowId id, const QStringList& all) const
    {
        Store::Row row{id, {}};
        for (const int c : m_columns)
            row.texts << all.value(c);
        return row;
    }

    // The desk's find: the first row the store finds, through the column's index where it can.
    void readFound(const RowFilter& filter, Piece& piece)
    {
        const auto found = m_store->find(
            m_table, Criterion::equal(m_table.columns[static_cast<std::size_t>(filter.column)].name, filter.value),
            false);
        if (found && found->id > piece.lastSeen) {
            piece.rows.push_back(shown(found->id, found->texts));
            piece.lastSeen = found->id;
        }
        piece.scanned = 1;
        piece.atEnd = true;
    }

    void readOn(const RowFilter& filter, Store::RowId after, int want, Piece& piece)
    {
        std::vector<int> columns = m_columns;
        int filterAt = -1;
        if (filter.kind == RowFilter::Kind::Pattern) {
            filterAt = static_cast<int>(columns.size());
            columns.push_back(filter.column);
        }
        bool stopped = false;
        m_store->forEachRow(
            m_table, columns,
            [&](Store::RowId id, const Store::Values& values) {
                piece.lastSeen = id;
                ++piece.scanned;
                // A column without a value fits no pattern, as in the store's own find.
                const bool fits =
                    filterAt < 0 || (values[static_cast<std::size_t>(filterAt)] &&
                                     likeMatch(filter.value, *values[static_cast<std::size_t>(filterAt)]));
                if (fits) {
                    Store::Row row{id, {}};
                    for (std::size_t i = 0; i < m_columns.size(); ++i)
                        row.texts << values[i].value_or(QString());
                    piece.rows.push_back(std::move(row));
                }
                stopped = static_cast<int>(piece.rows.size()) >= want || piece.scanned >= kScanBudget;
                return !stopped;
            },
            after);
        piece.atEnd = !stopped;
    }

    QString m_location;
    const schema::Table& m_table;
    std::vector<int> m_columns;
    std::unique_ptr<Store> m_store;
    int m_readyColumn = -1; // the column whose find the connection has prepared
};

PagedTableModel::PagedTableModel(const QString& location, const schema::Table& table, std::vector<int> columns,
                                 QObject* parent)
    : QAbstractTableModel(parent), m_table(table), m_columns(columns),
      m_reader(std::make_unique<Reader>(location, table, std::move(columns)))
{
    // The reader's connection lives on this one worker for the model's life; it ends when the model goes.
    m_worker.start(
        this, [this](const jobs::StopFlag&) { readPieces(); }, [] {});
}

PagedTableModel::~PagedTableModel()
{
    // The reader may be in the middle of a piece: it ends it, and nothing it reports reaches this model after
    // (a piece's note to the window is dropped with the model).
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_worker.wait();
}

void PagedTableModel::setFilter(const RowFilter& filter)
{
    m_filter = filter;
    m_after = 0;
    m_atEnd = false;
    m_scanned = 0;
    ++m_generation;
    m_wanted = kPiece;
    m_reading = true;
    requestPiece();
    if (filter.kind == RowFilter::Kind::Equal) {
        // A find's row replaces the list in one change when it comes within the wait.
        if (const auto piece = awaitPiece(m_generation)) {
            takePiece(piece, true);
            return;
        }
    }
    beginResetModel();
    dropRows();
    endResetModel();
    emit readingChanged(true, m_scanned);
}

void PagedTableModel::setFindColumn(int column)
{
    {
        const std::lock_guard lock(m_mutex);
        m_findColumn = column;
    }
    m_wake.notify_one();
}

int PagedTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int PagedTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant PagedTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    return m_rows.at(static_cast<std::size_t>(index.row())).texts.value(index.column());
}

QVariant PagedTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    return m_table.columns.at(static_cast<std::size_t>(m_columns.at(static_cast<std::size_t>(section)))).name;
}

bool PagedTableModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && !m_atEnd && !m_reading;
}

void PagedTableModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    m_wanted = kPiece;
    m_reading = true;
    emit readingChanged(true, m_scanned);
    requestPiece();
}

void PagedTableModel::requestPiece()
{
    {
        const std::lock_guard lock(m_mutex);
        m_request = Request{m_generation, m_filter, m_after, m_wanted};
    }
    m_wake.notify_one();
}

void PagedTableModel::readPieces()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return m_stopping || m_request || m_reader->mayReadyFind(m_findColumn); });
        if (m_stopping)
            return;
        if (!m_request && m_reader->mayReadyFind(m_findColumn)) {
            // Nothing asked for: the find is readied on the connection the first piece opened.
            const int column = m_findColumn;
            lock.unlock();
            m_reader->readyFind(column);
            lock.lock();
            continue;
        }
        const Request request = std::move(*m_request);
        m_request.reset();
        lock.unlock();
        auto piece = m_reader->read(request.filter, request.after, request.want);
        piece->generation = request.generation;
        lock.lock();
        m_answer = std::move(piece);
        m_answeredGeneration = request.generation;
        m_answered.notify_all();
        // The window takes the piece here unless it took it already while waiting for a find.
        QMetaObject::invokeMethod(
            this, [this] { collectPiece(); }, Qt::QueuedConnection);
        // Rows the list let go are freed once the piece is on its way (the window does not wake this thread
        // for them: the wake-up would cost the window more than the freeing).
        std::vector<Store::Row> dropped = std::move(m_dropped);
        m_dropped.clear();
        lock.unlock();
        dropped.clear();
        lock.lock();
    }
}

std::shared_ptr<PagedTableModel::Piece> PagedTableModel::awaitPiece(quint64 generation)
{
    std::unique_lock lock(m_mutex);
    if (!m_answered.wait_for(lock, kAnswerWait, [&] { return m_answeredGeneration == generation; }))
        return nullptr;
    if (!m_answer || m_answer->generation != generation)
        return nullptr;
    return std::move(m_answer);
}

void PagedTableModel::dropRows()
{
    if (m_rows.empty())
        return;
    {
        const std::lock_guard lock(m_mutex);
        if (m_dropped.empty())
            m_dropped = std::move(m_rows);
        else
            std::move(m_rows.begin(), m_rows.end(), std::back_inserter(m_dropped));
    }
    m_rows.clear();
}

void PagedTableModel::collectPiece()
{
    std::shared_ptr<Piece> piece;
    {
        const std::lock_guard lock(m_mutex);
        piece = std::move(m_answer);
    }
    if (piece && piece->generation == m_generation)
        takePiece(piece, false);
}

void PagedTableModel::takePiece(const std::shared_ptr<Piece>& piece, bool replacing)
{
    if (replacing) {
        // Rows out and in rather than a reset: a reset makes the view lay out its headers anew.
        if (!m_rows.empty()) {
            beginRemoveRows(QModelIndex(), 0, static_cast<int>(m_rows.size()) - 1);
            dropRows();
            endRemoveRows();
        }
        if (!piece->rows.empty()) {
            beginInsertRows(QModelIndex(), 0, static_cast<int>(piece->rows.size()) - 1);
            m_rows = std::move(piece->rows);
            endInsertRows();
        }
    } else if (!piece->rows.empty()) {
        const int first = static_cast<int>(m_rows.size());
        beginInsertRows(QModelIndex(), first, first + static_cast<int>(piece->rows.size()) - 1);
        for (auto& row : piece->rows)
            m_rows.push_back(std::move(row));
        endInsertRows();
    }
    m_after = piece->lastSeen;
    m_atEnd = piece->atEnd;
    m_scanned += piece->scanned;
    m_wanted -= static_cast<int>(replacing ? m_rows.size() : piece->rows.size());
    if (!piece->error.isEmpty())
        emit failed(piece->error);
    // A pattern few rows fit: the piece read on until it has its rows or the table ends.
    if (!m_atEnd && m_wanted > 0) {
        emit readingChanged(true, m_scanned);
        requestPiece();
        return;
    }
    m_reading = false;
    emit readingChanged(false, m_scanned);
}

int PagedTableModel::rowOf(Store::RowId id) const
{
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].id == id)
            return static_cast<int>(i);
    return -1;
}

void PagedTableModel::showWritten(const Store::Row& row)
{
    const int at = rowOf(row.id);
    if (at >= 0) {
        QStringList texts;
        for (const int c : m_columns)
            texts << row.texts.value(c);
        m_rows[static_cast<std::size_t>(at)].texts = texts;
        emit dataChanged(index(at, 0), index(at, columnCount() - 1));
        return;
    }
    // A new row comes with the next piece when the list has not reached the end yet; at the end it comes now.
    if (m_atEnd && !m_reading && m_filter.kind == RowFilter::Kind::All && row.id > m_after) {
        m_atEnd = false;
        fetchMore(QModelIndex());
    }
}

} // namespace osmira::office
