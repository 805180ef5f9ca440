#pragma once

#include "data/Store.h"
#include "jobs/Background.h"

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace osmira::office {

// Which rows of a table a list shows.
struct RowFilter {
    enum class Kind {
        All,    // every row, in row order
        Equal,  // the first row whose column equals the value as the desk's finds compare (letter case ignored)
        Pattern // every row whose column fits the pattern (likeMatch: * ? # [..], letter case ignored)
    };
    Kind kind = Kind::All;
    int column = -1;
    QString value;
};

// One table of the shop as a list that opens at once however long the table is: rows come in pieces, read on a
// thread of their own through a connection of their own, each piece going on after the last row id the one
// before saw, so the window never waits for the shop and a file is let go between pieces. The view asks for
// the next piece (canFetchMore/fetchMore) as the owner scrolls down.
//
// A find of one row (RowFilter::Kind::Equal) is answered in about the store's own time: the thread waits on a
// condition rather than an event loop, and the window waits for the answer up to kAnswerWait, less than one frame
// of the screen, before it shows the row in one change of the list. A find that takes longer (a slow or stopped
// server) comes back as every other piece does. Neither side spins: both sleep on a condition.
class PagedTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    static constexpr int kPiece = 200;
    static constexpr std::chrono::microseconds kAnswerWait{2000};

    // location: the shop as Shop::path() names it; columns: the table's columns shown, in that order.
    PagedTableModel(const QString& location, const schema::Table& table, std::vector<int> columns,
                    QObject* parent = nullptr);
    ~PagedTableModel() override;

    // Starts over with another filter: the list empties and its first piece is read. A find's row that comes
    // within kAnswerWait replaces the list at once.
    void setFilter(const RowFilter& filter);
    // The column finds are made on (RowFilter::Kind::Equal): the reading thread readies that find while it has
    // nothing else to do, so the first find costs what every later one does.
    void setFindColumn(int column);
    const RowFilter& filter() const { return m_filter; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    bool isReading() const { return m_reading; }
    bool atEnd() const { return m_atEnd; }
    Store::RowId rowId(int row) const { return m_rows.at(static_cast<std::size_t>(row)).id; }
    // Where a row with that id is shown, or -1.
    int rowOf(Store::RowId id) const;
    // A row written in this window: shown afresh where it stands (texts: every column of the table).
    void showWritten(const Store::Row& row);

signals:
    // Reading started or ended; scanned: how many rows of the table this filter has looked at so far.
    void readingChanged(bool reading, qint64 scanned);
    // The shop could not be read; said in the shop's language.
    void failed(const QString& message);

private:
    struct Piece;
    class Reader;

    struct Request {
        quint64 generation = 0;
        RowFilter filter;
        Store::RowId after = 0;
        int want = 0;
    };

    void requestPiece();
    void readPieces(); // the reading thread
    void collectPiece();
    std::shared_ptr<Piece> awaitPiece(quint64 generation);
    void takePiece(const std::shared_ptr<Piece>& piece, bool replacing);
    // Rows no longer shown are let go on the reading thread: a list of many short texts takes a while to free.
    void dropRows();

    const schema::Table& m_table;
    std::vector<int> m_columns;
    RowFilter m_filter;
    std::vector<Store::Row> m_rows; // texts of the shown columns only
    Store::RowId m_after = 0;       // the last row id read so far
    bool m_atEnd = false;
    bool m_reading = false;
    int m_wanted = 0; // rows still wanted for the piece being read
    qint64 m_scanned = 0;
    quint64 m_generation = 0;         // pieces read for an earlier filter are dropped
    std::unique_ptr<Reader> m_reader; // used on the reading thread only

    // Between the window and the reading thread, under m_mutex.
    std::mutex m_mutex;
    std::condition_variable m_wake;     // a request, or the end
    std::condition_variable m_answered; // a piece read, for the window waiting on a find
    std::optional<Request> m_request;
    std::shared_ptr<Piece> m_answer;
    std::vector<Store::Row> m_dropped;
    int m_findColumn = -1;
    bool m_stopping = false;
    quint64 m_answeredGeneration = 0;
    jobs::Background m_worker;
};

} // namespace osmira::office
