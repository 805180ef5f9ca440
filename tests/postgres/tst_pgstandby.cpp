#include "data/DataError.h"
#include "data/RecordCursor.h"
#include "data/Schema.h"
#include "data/Shop.h"
#include "data/Store.h"
#include "data/postgres/PostgresStore.h"
#include "data/postgres/Pq.h"
#include "support/Programs.h"
#include "support/ScratchDatabase.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <thread>

using namespace osmira;
using Kind = DataError::Kind;

// A shop's server with a streaming standby beside it, both real servers on Unix sockets: the primary dies
// (kill -9) in the middle of a chain of scans, the standby is promoted, and the desk goes on on it. Every
// scan the desk finished is there exactly once.
class TestPgStandby : public QObject {
    Q_OBJECT

private slots:
    void init() { OSMIRA_REQUIRE_TEST_SERVER(); }
    void theStandbyTakesOverWithNothingLostOrDoubled();
    void reportsReadFromTheStandbyNamedForThem();
};

namespace {

QString script(const QString& action, const QString& dir, const QString& standbyOf = QString())
{
    QProcess p;
    auto env = QProcessEnvironment::systemEnvironment();
    if (!standbyOf.isEmpty())
        env.insert(QStringLiteral("OSMIRA_PG_STANDBY_OF"), standbyOf);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(OSMIRA_PG_SCRIPT), {action, dir});
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        qWarning("%s %s: %s", qPrintable(action), qPrintable(dir), p.readAllStandardError().constData());
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

int col(const schema::Table& t, const char* name)
{
    return t.indexOf(QString::fromUtf8(name));
}

} // namespace

void TestPgStandby::theStandbyTakesOverWithNothingLostOrDoubled()
{
    QTemporaryDir primaryDir, standbyDir; // straight under the temporary folder, for the servers' own user
    QVERIFY(!script(QStringLiteral("start"), primaryDir.path()).isEmpty());
    auto stopPrimary = qScopeGuard([&] { script(QStringLiteral("stop"), primaryDir.path()); });
    const QString both = script(QStringLiteral("start"), standbyDir.path(), primaryDir.path());
    QVERIFY2(both.contains(u','), "the standby did not start");
    auto stopStandby = qScopeGuard([&] { script(QStringLiteral("stop"), standbyDir.path()); });

    const auto& c = schema::table(QString::fromUtf8(schema::kCustomers));
    const auto& f = schema::table(QString::fromUtf8(schema::kFilms));
    constexpr int kScans = 200;
    {
        auto creating = openPostgresStore(both, Store::OpenMode::Create);
        Store::NewRow member(c.columns.size());
        member[col(c, "客戶")] = QStringLiteral("M1");
        member[col(c, "租片")] = QStringLiteral("~");
        creating->insert(c, member);
        for (int i = 0; i < kScans; ++i) {
            Store::NewRow film(f.columns.size());
            film[col(f, "條碼")] = QStringLiteral("F%1").arg(i, 3, 10, QLatin1Char('0'));
            film[col(f, "片名")] = QStringLiteral("影片%1").arg(i);
            creating->insert(f, film);
        }
    }

    const auto shop = Shop::openExisting(both);
    RecordCursor members(*shop, c.name);
    RecordCursor filmRows(*shop, f.name);
    members.open();
    filmRows.open();
    members.findFirst(Criterion::equal(QStringLiteral("客戶"), QStringLiteral("M1")));
    const int log = col(c, "租片");

    // The primary dies while the desk scans, at a moment the desk does not choose.
    std::atomic<bool> killed{false};
    std::atomic<int> done{0};
    std::thread killer([&] {
        while (done < 20)
            QThread::msleep(1);
        script(QStringLiteral("kill"), primaryDir.path());
        killed = true;
    });
    auto joinKiller = qScopeGuard([&] { killer.join(); });

    QStringList finished, told;
    bool promoted = false;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < kScans && clock.elapsed() < 40000; ++i) {
        if (i == kScans - 1)
            done = 20; // the killer ends in any case
        const QString code = QStringLiteral("F%1").arg(i, 3, 10, QLatin1Char('0'));
        const QString entry = code + u'~';
        for (;;) {
            try {
                if (!members.hasMarks()) { // a scan: the film found, its entry added to the member's log
                    filmRows.findFirst(Criterion::equal(QStringLiteral("條碼"), code));
                    QVERIFY(!filmRows.noMatch());
                    members.setText(log, members.text(log) + entry);
                }
                RecordCursor::writeTogether({&filmRows, &members});
                finished << code;
                ++done;
                break;
            } catch (const DataError& e) {
                if (e.kind() == Kind::ChangedElsewhere) {
                    // Shown afresh: the scan is done again, unless its entry is there already.
                    if (members.text(log).contains(u'~' + entry)) {
                        finished << code;
                        ++done;
                        break;
                    }
                    continue;
                }
                QCOMPARE(e.kind(), Kind::Unreachable);
                told << e.message();
                // The owner's side: the standby becomes the primary once the old one is gone.
                if (killed && !promoted) {
                    script(QStringLiteral("promote"), standbyDir.path());
                    promoted = true;
                }
                QThread::msleep(50);
                if (!members.hasMarks()) // a find that failed: the scan starts over
                    continue;
                // A save whose landing could not be told is never sent again blind: the shop is asked first (once
                // it can be), and a save that did not land starts over.
                if (members.isUnsettled()) {
                    try {
                        if (RecordCursor::settle({&filmRows, &members}) == RecordCursor::Settled::Landed) {
                            QVERIFY(members.text(log).contains(u'~' + entry));
                            finished << code;
                            ++done;
                            break;
                        }
                    } catch (const DataError& asked) {
                        QCOMPARE(asked.kind(), Kind::Unreachable);
                    }
                }
            }
        }
    }
    QVERIFY2(promoted, "the primary was never found gone");
    QCOMPARE(finished.size(), kScans);
    // Told of the server going, not once for every try while it was away.
    QVERIFY2(!told.isEmpty(), "the desk never said that the server went away");

    // On the new primary alone: each finished scan exactly once.
    const QString standbyOnly = QStringLiteral("host=%1 user=osmira dbname=osmira_test").arg(standbyDir.path());
    auto look = pq::Connection::open(standbyOnly);
    QCOMPARE(look->exec(QStringLiteral("SELECT pg_is_in_recovery()")).text(0, 0), QStringLiteral("f"));
    const QString held = look->exec(QStringLiteral("SELECT \"租片\" FROM \"客戶資料\"")).text(0, 0);
    for (const QString& code : finished)
        QVERIFY2(held.count(u'~' + code + u'~') == 1, qPrintable(code + u' ' + held));
    QCOMPARE(held.count(u'~'), kScans + 1);
}

// A report named a standby of its own reads there: with the primary stopped, the day's sheet still comes.
void TestPgStandby::reportsReadFromTheStandbyNamedForThem()
{
    QTemporaryDir primaryDir, standbyDir, folder;
    QVERIFY(!script(QStringLiteral("start"), primaryDir.path()).isEmpty());
    auto stopPrimary = qScopeGuard([&] { script(QStringLiteral("stop"), primaryDir.path()); });
    QVERIFY(script(QStringLiteral("start"), standbyDir.path(), primaryDir.path()).contains(u','));
    auto stopStandby = qScopeGuard([&] { script(QStringLiteral("stop"), standbyDir.path()); });
    const QString primary = QStringLiteral("host=%1 user=osmira dbname=osmira_test").arg(primaryDir.path());
    const QString standby = QStringLiteral("host=%1 user=osmira dbname=osmira_test").arg(standbyDir.path());

    const auto& d = schema::table(QString::fromUtf8(schema::kDaily));
    {
        auto creating = openPostgresStore(primary, Store::OpenMode::Create);
        Store::NewRow row(d.columns.size());
        row[col(d, "客戶")] = QStringLiteral("M777");
        row[col(d, "日期")] = QStringLiteral("2026/12/1");
        row[col(d, "收到")] = QStringLiteral("500");
        row[col(d, "說明")] = QStringLiteral("繳費");
        creating->insert(d, row);
    }
    // The standby has the row once it has replayed it.
    auto look = pq::Connection::open(standby);
    const QString table = schema::quoted(d.name);
    QTRY_VERIFY_WITH_TIMEOUT(
        look->exec(QStringLiteral("SELECT to_regclass($1) IS NOT NULL"), {pq::text(table)}).text(0, 0) == u"t" &&
            look->exec(QStringLiteral("SELECT count(*) FROM %1").arg(table)).text(0, 0) == u"1",
        10000);
    QFile conf(folder.filePath(QStringLiteral("osmira.conf")));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write(("report: " + standby + "\n" + primary + "\n").toUtf8());
    conf.close();
    script(QStringLiteral("halt"), primaryDir.path());

    const auto run = test::runAdmin({QStringLiteral("report"), QStringLiteral("day"), QStringLiteral("2026/12/1")},
                                    {folder.path(), {}});
    QVERIFY2(run.code == 0, qPrintable(run.output()));
    QVERIFY2(run.output().contains(u"M777"), qPrintable(run.output()));
    // The month looks its members up all at once there, and the statement's own time limit is lifted for the
    // standby's read-only snapshot as for the primary's.
    const auto month = test::runAdmin({QStringLiteral("report"), QStringLiteral("month"), QStringLiteral("2026/12")},
                                      {folder.path(), {}});
    QVERIFY2(month.code == 0, qPrintable(month.output()));
    QVERIFY2(QRegularExpression(QStringLiteral("新客戶\\s+1\\b")).match(month.output()).hasMatch(),
             qPrintable(month.output()));
    // Everything else still works on the primary, which is gone: the owner is told to try later.
    QCOMPARE(test::runAdmin({QStringLiteral("check")}, {folder.path(), {}}).code, 3);
}

QTEST_GUILESS_MAIN(TestPgStandby)
#include "tst_pgstandby.moc"
