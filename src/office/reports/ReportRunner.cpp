#include "office/reports/ReportRunner.h"

#include "data/DataError.h"
#include "data/Shop.h"
#include "jobs/Reports.h"

#include <QElapsedTimer>
#include <QMetaObject>

namespace osmira::office {

namespace {

// A piece goes to the window when it has this many rows, or when it has any and this long has passed since the
// last: the first rows show at once, and a long list arrives in pieces the window takes without a stutter.
constexpr int kPieceRows = 2000;
constexpr qint64 kPieceMs = 25;
// The window is told how far the scan has come at most this often.
constexpr qint64 kProgressMs = 100;

struct Stopped {};

} // namespace

ReportRunner::ReportRunner(QString location, QObject* parent) : QObject(parent), m_location(std::move(location)) {}

// The worker is dropped with the runner: it stops the running report and waits for it.
ReportRunner::~ReportRunner() = default;

template <typename Fn> void ReportRunner::post(quint64 generation, Fn fn)
{
    // The runner outlives its worker (dropping the worker waits for it), so it is there to be told.
    QMetaObject::invokeMethod(
        this,
        [this, generation, fn = std::move(fn)]() mutable {
            if (generation == m_generation)
                fn();
        },
        Qt::QueuedConnection);
}

void ReportRunner::cancel()
{
    m_next.reset();
    m_worker.stop();
}

void ReportRunner::run(const ReportChoice& choice)
{
    ++m_generation;
    m_running = true;
    if (m_worker.running()) {
        // The one before lets go of its connection at its next piece; this one starts when it has.
        m_next = choice;
        m_worker.stop();
        return;
    }
    start(choice);
}

void ReportRunner::start(const ReportChoice& choice)
{
    const quint64 generation = m_generation;
    m_worker.start(
        this, [this, choice, generation](const jobs::StopFlag& stop) { return read(choice, generation, stop); },
        [this, generation](const Outcome& outcome) { ended(outcome, generation); });
}

ReportRunner::Outcome ReportRunner::read(const ReportChoice& choice, quint64 generation, const jobs::StopFlag& stop)
{
    if (stop.requested())
        return {};
    QList<QStringList> piece;
    QElapsedTimer sincePiece, sinceProgress;
    sincePiece.start();
    sinceProgress.start();
    bool listTold = false;
    const auto sendPiece = [&] {
        if (piece.isEmpty())
            return;
        post(generation, [this, rows = std::move(piece)] { emit rowsArrived(rows); });
        piece = {};
        sincePiece.restart();
    };
    const jobs::RowFeed feed = [&](const jobs::ReportTable& list, const QStringList& cells) {
        if (stop.requested())
            throw Stopped{};
        if (!listTold) {
            listTold = true;
            post(generation, [this, columns = list.columns] { emit listStarted(columns); });
        }
        piece.append(cells);
        if (piece.size() >= kPieceRows || sincePiece.elapsed() >= kPieceMs)
            sendPiece();
    };
    const jobs::ScanProgress progress = [&](const QString& table, qint64 rows) {
        if (stop.requested())
            throw Stopped{};
        if (sincePiece.elapsed() >= kPieceMs)
            sendPiece();
        if (sinceProgress.elapsed() >= kProgressMs) {
            sinceProgress.restart();
            post(generation, [this, table, rows] { emit progressed(table, rows); });
        }
    };
    try {
        auto db = Shop::open(m_location, Store::OpenMode::ReadOnly);
        auto report = std::make_shared<jobs::Report>();
        switch (choice.kind) {
        case ReportChoice::Kind::Day:
            *report = jobs::dayReport(*db, choice.day, progress, feed);
            break;
        case ReportChoice::Kind::Out:
        case ReportChoice::Kind::Overdue:
            *report = jobs::outReport(*db, choice.day, choice.kind == ReportChoice::Kind::Overdue, progress, feed);
            break;
        case ReportChoice::Kind::Month:
            *report = jobs::monthReport(*db, choice.day.year(), choice.day.month(), progress, feed);
            break;
        case ReportChoice::Kind::Films:
            *report = jobs::filmsReport(*db, choice.from, choice.to, progress, feed);
            break;
        }
        sendPiece();
        return {report, {}};
    } catch (const Stopped&) {
        return {};
    } catch (const DataError& e) {
        return {nullptr, e.message()};
    }
}

void ReportRunner::ended(const Outcome& outcome, quint64 generation)
{
    if (m_next) {
        const ReportChoice next = *m_next;
        m_next.reset();
        start(next);
        return;
    }
    m_running = false;
    // A report asked for after this one and cancelled before it could start ends here too.
    if (generation != m_generation || (!outcome.report && outcome.failure.isEmpty()))
        emit cancelled();
    else if (outcome.report)
        emit finished(outcome.report);
    else
        emit failed(outcome.failure);
}

} // namespace osmira::office
