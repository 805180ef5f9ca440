#pragma once

#include "jobs/Background.h"
#include "jobs/Reports.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace osmira::office {

// Which report the owner asked for, and for when.
struct ReportChoice {
    enum class Kind { Day, Out, Overdue, Month, Films };
    Kind kind = Kind::Day;
    QDate day;                 // Day, Out and Overdue: the day; Month: any day of the month
    std::optional<QDate> from; // Films: the first day counted, none for from the first rental
    std::optional<QDate> to;   // Films: the last day counted, none for up to the last rental
};

// Runs one report at a time on jobs::Background, through a connection of its own to the shop, so the window never
// waits for a long scan. The rows of the report's own list reach the window in pieces while the report is
// still being read; the whole report (every table, for printing and saving) comes at the end. All signals arrive
// on the thread the runner lives on.
class ReportRunner : public QObject {
    Q_OBJECT

public:
    // location: the shop as Shop::path() names it.
    explicit ReportRunner(QString location, QObject* parent = nullptr);
    ~ReportRunner() override; // a report still running is stopped and waited for

    // Starts the report; one still running is stopped first and nothing more of it arrives (the new one starts
    // once the old has let go of its connection).
    void run(const ReportChoice& choice);
    // Stops the running report at its next piece; cancelled() follows.
    void cancel();
    bool isRunning() const { return m_running; }

signals:
    // The report's own list begins: its columns.
    void listStarted(const std::vector<osmira::jobs::ReportColumn>& columns);
    // A piece of the list's rows, in the list's order.
    void rowsArrived(const QList<QStringList>& rows);
    // How far the scan has come: the table being read and its rows read so far.
    void progressed(const QString& table, qint64 rowsRead);
    void finished(const std::shared_ptr<osmira::jobs::Report>& report);
    void failed(const QString& message);
    void cancelled();

private:
    // How a report's work ended.
    struct Outcome {
        std::shared_ptr<jobs::Report> report; // none when stopped or refused
        QString failure;                      // the shop's refusal, said in the shop's language
    };

    void start(const ReportChoice& choice);
    Outcome read(const ReportChoice& choice, quint64 generation, const jobs::StopFlag& stop); // the worker's side
    void ended(const Outcome& outcome, quint64 generation);
    // Runs fn on this runner's thread, if the report it belongs to is still the one wanted.
    template <typename Fn> void post(quint64 generation, Fn fn);

    QString m_location;
    bool m_running = false;
    quint64 m_generation = 0;           // pieces of a report no longer wanted are dropped
    std::optional<ReportChoice> m_next; // asked for while the one before was still stopping
    jobs::Background m_worker;
};

} // namespace osmira::office
