/*
 * Runs two copies of this executable as desk processes against one scratch PostgreSQL database and
 * checks that concurrent rentals and returns lose no point deduction or log entry. Given "--desk",
 * main runs runDesk, which repeats act until each action commits and then prints its tallies;
 * otherwise main runs the Qt test. The test seeds members and films, starts both desks, sums their
 * printed tallies and compares the sums with the stored member rows. act reads a member, pauses,
 * then writes against the values it read; a ChangedElsewhere error means the other desk wrote
 * first.
 */
#include "data/DataError.h"
#include "data/Schema.h"
#include "data/Store.h"
#include "data/postgres/PostgresStore.h"
#include "shop/CustomerLogs.h"
#include "support/ScratchDatabase.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>

#include <cstdio>

using namespace osmira;
using osmira::test::ScratchDatabase;

// Two desks, two processes, one server: they rent to and take returns from the same few members at the same
// time. Every deduction and every log entry must count: a desk whose read went stale while the other desk
// wrote the member is refused, reads the member afresh and does the action again, as a clerk would.
class TestTwoDesks : public QObject {
    Q_OBJECT

private slots:
    void init() { OSMIRA_REQUIRE_TEST_SERVER(); }
    void everyDeductionAndEntryCounts();
};

namespace {

constexpr int kMembers = 3;
constexpr int kFilms = 8;
constexpr int kActionsPerDesk = 500;
// Large enough that no member nears zero: 1000 actions at most 3 points each take at most 3000.
constexpr int kStartPoints = 100000;
// Besides dating log entries, this text marks where a title ends when act reads a title back out
// of the rental log.
const QString kDate = QStringLiteral("2000/8/2");

const schema::Table& customers()
{
    return schema::table(QString::fromUtf8(schema::kCustomers));
}

const schema::Table& films()
{
    return schema::table(QString::fromUtf8(schema::kFilms));
}

int col(const schema::Table& t, const char* name)
{
    return t.indexOf(QString::fromUtf8(name));
}

QString memberNumber(int m)
{
    return QStringLiteral("M%1").arg(m);
}

int filmPoints(int f)
{
    // Costs cycle 1, 2, 3: F0 costs 1, F4 costs 2, F5 costs 3.
    return 1 + f % 3;
}

// Points deducted, rentals and returns committed by one desk per member, plus refused attempts;
// the test adds up both desks' tallies.
struct Tally {
    int spent[kMembers] = {};
    int rentals[kMembers] = {};
    int returns[kMembers] = {};
    int refusals = 0;
};

// One rental or return as one transaction over the member and the film; false when the other desk changed
// the member (or the film) since it was read, and nothing was written.
bool act(Store& store, int member, bool renting, QRandomGenerator& random, Tally& tally)
{
    const auto& c = customers();
    const auto& f = films();
    Transaction tx(store);
    const auto row = store.find(c, Criterion::equal(QStringLiteral("客戶"), memberNumber(member)), false);
    // These texts are what the row held when read; update gets them alongside the new values, so a
    // write by the other desk in between ends in ChangedElsewhere.
    const QString points = row->texts[col(c, "片數")];
    const QString rentals = row->texts[col(c, "租片")];
    const QString returns = row->texts[col(c, "還片")];
    // The clerk looks at the screen a moment: the other desk may write meanwhile.
    QThread::usleep(random.bounded(300));
    try {
        if (renting) {
            const int filmNo = random.bounded(kFilms);
            const auto film =
                store.find(f, Criterion::equal(QStringLiteral("條碼"), QStringLiteral("F%1").arg(filmNo)), false);
            const QString title = film->texts[col(f, "片名")];
            const int cost = film->texts[col(f, "計片點數")].toInt();
            // Writing the film row brings it into the transaction, so a clash over the same film
            // is refused as well.
            store.update(f, film->id, {{col(f, "租約天數"), film->texts[col(f, "租約天數")], QStringLiteral("3")}});
            store.update(c, row->id,
                         {{col(c, "片數"), points, QString::number(points.toInt() - cost)},
                          {col(c, "租片"), rentals, logs::appendRental(rentals, title, kDate)}});
            tx.commit();
            // Tallies change only after commit, so a refused attempt adds nothing.
            tally.spent[member] += cost;
            ++tally.rentals[member];
            return true;
        }
        // Return the first film the member has out; a member with nothing out rents instead.
        const int tilde = rentals.indexOf(u'~');
        if (tilde < 0) {
            tx.rollback();
            // Rolling back and renting instead keeps this as one committed action, counted as a
            // rental.
            return act(store, member, true, random, tally);
        }
        // Takes the text from just after the '~' up to the next kDate; with the '~' at index 1 and
        // kDate at index 6, that is mid(2, 4).
        const QString title = rentals.mid(tilde + 1, rentals.indexOf(kDate, tilde) - tilde - 1);
        const auto cut = logs::cutRental(rentals, title);
        const int charge = 1; // an overdue charge of one point on every return
        store.update(
            c, row->id,
            {{col(c, "片數"), points, QString::number(points.toInt() - charge)},
             {col(c, "租片"), rentals, cut->newLog},
             {col(c, "還片"), returns, logs::appendReturn(returns, title, cut->rentalDateText, kDate, points)}});
        tx.commit();
        tally.spent[member] += charge;
        ++tally.returns[member];
        return true;
    } catch (const DataError& e) {
        // Any other DataError ends the desk; main prints it and exits with code 1.
        if (e.kind() != DataError::Kind::ChangedElsewhere)
            throw;
        ++tally.refusals;
        return false;
    }
}

int runDesk(const QString& conninfo, int seed)
{
    auto store = openPostgresStore(conninfo, Store::OpenMode::Desk);
    QRandomGenerator random(seed);
    Tally tally;
    for (int i = 0; i < kActionsPerDesk; ++i) {
        const int member = random.bounded(kMembers);
        const bool renting = random.bounded(2) == 0;
        // Retries with the same member until act commits, so each of the 500 actions is done once.
        while (!act(*store, member, renting, random, tally)) {
        }
    }
    // Prints one line "member spent rentals returns" per member, then "refusals n"; the test
    // expects exactly kMembers + 1 lines.
    for (int m = 0; m < kMembers; ++m)
        std::printf("%d %d %d %d\n", m, tally.spent[m], tally.rentals[m], tally.returns[m]);
    std::printf("refusals %d\n", tally.refusals);
    return 0;
}

} // namespace

void TestTwoDesks::everyDeductionAndEntryCounts()
{
    ScratchDatabase db;
    {
        // Setup runs in its own block, so this store's lifetime ends before the desks start.
        auto store = openPostgresStore(db.conninfo(), Store::OpenMode::Create);
        const auto& c = customers();
        const auto& f = films();
        for (int m = 0; m < kMembers; ++m) {
            Store::NewRow row(c.columns.size());
            row[col(c, "客戶")] = memberNumber(m);
            row[col(c, "片數")] = QString::number(kStartPoints);
            // A single space holds no '~', so every member starts with no film out and no returns.
            row[col(c, "租片")] = QStringLiteral(" ");
            row[col(c, "還片")] = QStringLiteral(" ");
            store->insert(c, row);
        }
        for (int i = 0; i < kFilms; ++i) {
            Store::NewRow row(f.columns.size());
            row[col(f, "條碼")] = QStringLiteral("F%1").arg(i);
            row[col(f, "片名")] = QStringLiteral("片名%1號").arg(i);
            row[col(f, "計片點數")] = QString::number(filmPoints(i));
            row[col(f, "租約天數")] = QStringLiteral("2");
            store->insert(f, row);
        }
    }

    QProcess desks[2];
    for (int d = 0; d < 2; ++d) {
        // Starts this same executable in desk mode, with seeds 1000 and 1001 so the desks draw
        // different sequences.
        desks[d].start(QCoreApplication::applicationFilePath(),
                       {QStringLiteral("--desk"), db.conninfo(), QString::number(1000 + d)});
        QVERIFY(desks[d].waitForStarted());
    }
    Tally total;
    for (auto& desk : desks) {
        // 300000 ms is five minutes per desk.
        QVERIFY(desk.waitForFinished(300000));
        QVERIFY2(desk.exitCode() == 0, desk.readAllStandardError().constData());
        const QStringList lines = QString::fromUtf8(desk.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), kMembers + 1);
        for (int m = 0; m < kMembers; ++m) {
            const QStringList n = lines[m].split(u' ');
            total.spent[m] += n[1].toInt();
            total.rentals[m] += n[2].toInt();
            total.returns[m] += n[3].toInt();
        }
        total.refusals += lines[kMembers].split(u' ')[1].toInt();
    }
    // The desks really did get in each other's way, or the test proved nothing.
    QVERIFY2(total.refusals > 0, "the two desks never wrote the same member between a read and a write");

    auto store = openPostgresStore(db.conninfo(), Store::OpenMode::ReadOnly);
    const auto& c = customers();
    int actions = 0;
    for (int m = 0; m < kMembers; ++m) {
        const auto row = store->find(c, Criterion::equal(QStringLiteral("客戶"), memberNumber(m)), false);
        QCOMPARE(row->texts[col(c, "片數")].toInt(), kStartPoints - total.spent[m]);
        // Each rental adds one '~' to the rental log and each return removes one there and adds
        // one to the return log.
        QCOMPARE(row->texts[col(c, "租片")].count(u'~'), total.rentals[m] - total.returns[m]);
        QCOMPARE(row->texts[col(c, "還片")].count(u'~'), total.returns[m]);
        actions += total.rentals[m] + total.returns[m];
    }
    // Two desks of 500 actions each must give 1000 committed actions.
    QCOMPARE(actions, 2 * kActionsPerDesk);
    qInfo("refused and done again: %d of %d actions", total.refusals, actions);
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Desk mode takes exactly three arguments: the flag, the connection info and the seed.
    if (argc == 4 && QByteArray(argv[1]) == "--desk") {
        try {
            return runDesk(QString::fromUtf8(argv[2]), QByteArray(argv[3]).toInt());
        } catch (const DataError& e) {
            // Written to stderr, which the test shows through QVERIFY2 when the exit code is not
            // 0.
            std::fprintf(stderr, "%s\n%s\n", qPrintable(e.message()), qPrintable(e.detail()));
            return 1;
        }
    }
    TestTwoDesks test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pgtwodesks.moc"
