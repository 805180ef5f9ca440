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

ReportRunner::ReportRunner(QString location, QObject* parent) : QObject(parent), m_location(std::move(location))
{
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_context, &QObject::deleteLater);
    m_thread.start();
}

ReportRunner::~ReportRunner()
{
    if (m_stop)
        *m_stop = true;
    m_thread.quit();
    m_thread.wait();
}

template <typename Fn> void ReportRunner::post(quint64 generation, Fn fn)
{
    // The runner outlives its thread (its destructor waits for it), so it is there to be told.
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
    if (m_stop)
        *m_stop = true;
}

void ReportRunner::run(const ReportChoice& choice)
{
    cancel();
    const quint64 generation = ++m_generation;
    m_stop = std::make_shared<std::atomic_bool>(false);
    m_running = true;
    const auto stop = m_stop;
    const QString location = m_location;
    QMetaObject::invokeMethod(
        m_context,
        [this, generation, stop, location, choice] {
            if (*stop) {
                post(generation, [this] {
                    m_running = false;
                    emit cancelled();
                });
                return;
            }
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
                if (*stop)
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
                if (*stop)
                    throw Stopped{};
                if (sincePiece.elapsed() >= kPieceMs)
                    sendPiece();
                if (sinceProgress.elapsed() >= kProgressMs) {
                    sinceProgress.restart();
                    post(generation, [this, table, rows] { emit progressed(table, rows); });
                }
            };
            try {
                auto db = Shop::open(location, Store::OpenMode::ReadOnly);
                auto report = std::make_shared<jobs::Report>();
                switch (choice.kind) {
                case ReportChoice::Kind::Day:
                    *report = jobs::dayReport(*db, choice.day, progress, feed);
                    break;
                case ReportChoice::Kind::Out:
                case ReportChoice::Kind::Overdue:
                    *report =
                        jobs::outReport(*db, choice.day, choice.kind == ReportChoice::Kind::Overdue, progress, feed);
                    break;
                case ReportChoice::Kind::Month:
                    *report = jobs::monthReport(*db, choice.day.year(), choice.day.month(), progress, feed);
                    break;
                case ReportChoice::Kind::Films:
                    *report = jobs::filmsReport(*db, choice.from, choice.to, progress, feed);
                    break;
                }
                sendPiece();
                post(generation, [this, report] {
                    m_running = false;
                    emit finished(report);
                });
            } catch (const Stopped&) {
                post(generation, [this] {
                    m_running = false;
                    emit cancelled();
                });
            } catch (const DataError& e) {
                post(generation, [this, message = e.message()] {
                    m_running = false;
                    emit failed(message);
                });
            }
        },
        Qt::QueuedConnection);
}

} // namespace osmira::office
