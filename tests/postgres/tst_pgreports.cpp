// The owner's reports and backup from a shop on a server, counted on the wire through a proxy between the tool and
// the server: between two branches every round trip costs the time there and back, so a report must read by sets.
#include "data/Schema.h"
#include "data/Shop.h"
#include "data/Store.h"
#include "data/postgres/Pq.h"
#include "jobs/JobListener.h"
#include "jobs/Maintenance.h"
#include "jobs/Reports.h"
#include "support/LoopbackProxy.h"
#include "support/ScratchDatabase.h"

#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <map>

using namespace osmira;
using osmira::test::ScratchDatabase;

namespace {

const QDate kToday(2026, 12, 13);

const schema::Table& table(const char* name)
{
    return schema::table(QString::fromUtf8(name));
}

int col(const schema::Table& t, const char* name)
{
    return t.indexOf(QString::fromUtf8(name));
}

QHash<QString, QString> totalsOf(jobs::Report& report)
{
    QHash<QString, QString> out;
    for (auto& t : report.tables) {
        if (t.caption != QStringLiteral("合計"))
            continue;
        auto reader = t.rows->read();
        QStringList cells;
        while (reader.next(cells))
            out.insert(cells.at(0), cells.at(1));
    }
    return out;
}

// A shop of `members` members: each with a film out and a film returned, and three daily entries in December; every
// third member came in October already, and one of the December entries writes the number in small letters, as a
// clerk may type it. Twenty titles in two copies each.
void fill(Store& store, int members)
{
    Transaction tx(store);
    const auto& films = table(schema::kFilms);
    {
        auto bulk = store.bulkInsert(films);
        for (int i = 0; i < 40; ++i) {
            Store::NewRow row(films.columns.size());
            row[col(films, "條碼")] = QStringLiteral("V%1").arg(i);
            row[col(films, "片名")] = QStringLiteral("片%1").arg(i % 20);
            row[col(films, "租約天數")] = QStringLiteral("2");
            bulk->add(row);
        }
    }
    const auto& customers = table(schema::kCustomers);
    {
        auto bulk = store.bulkInsert(customers);
        for (int m = 0; m < members; ++m) {
            Store::NewRow row(customers.columns.size());
            row[col(customers, "客戶")] = QStringLiteral("M%1").arg(m);
            row[col(customers, "租片")] =
                QStringLiteral(" ~片%1%2").arg(m % 20).arg(m % 2 ? "2026/12/1" : "2026/12/12");
            row[col(customers, "還片")] = QStringLiteral(" ~片%12026/11/1[2026/11/2]#5").arg((m + 1) % 20);
            bulk->add(row);
        }
    }
    const auto& daily = table(schema::kDaily);
    {
        auto bulk = store.bulkInsert(daily);
        const auto add = [&](const QString& member, const char* date) {
            Store::NewRow row(daily.columns.size());
            row[col(daily, "客戶")] = member;
            row[col(daily, "日期")] = QString::fromLatin1(date);
            row[col(daily, "收到")] = QStringLiteral("100");
            row[col(daily, "說明")] = QStringLiteral("租片");
            bulk->add(row);
        };
        for (int m = 0; m < members; m += 3)
            add(QStringLiteral("M%1").arg(m), "2026/10/5");
        for (int m = 0; m < members; ++m) {
            add(QStringLiteral("M%1").arg(m), "2026/12/1");
            add(QStringLiteral("m%1").arg(m), "2026/12/13");
            add(QStringLiteral("M%1").arg(m), "2026/12/13");
        }
    }
    tx.commit();
}

} // namespace

class TestPgReports : public QObject {
    Q_OBJECT

private slots:
    void init() { OSMIRA_REQUIRE_TEST_SERVER(); }
    void roundTripsDoNotGrowWithTheShop();
};

// Every report and the backup on a shop and on one ten times its size: the same number of round trips, a handful,
// and the figures right on both.
void TestPgReports::roundTripsDoNotGrowWithTheShop()
{
    const auto server = pq::parseTarget(ScratchDatabase::serverSetting(), nullptr);
    QVERIFY(server && server->host.startsWith(u'/'));
    QTemporaryDir folder;
    const int port = server->port.isEmpty() ? 5432 : server->port.toInt();
    test::LoopbackProxy proxy(server->host, port, folder.path());
    QVERIFY(proxy.listening());

    using Job = std::function<void(Shop&, const QString& location, int members)>;
    const std::vector<std::pair<const char*, Job>> jobs = {
        {"day",
         [](Shop& shop, const QString&, int members) {
             jobs::Report r = jobs::dayReport(shop, kToday);
             QCOMPARE(totalsOf(r).value(QStringLiteral("筆數")), QString::number(2 * members));
         }},
        {"out",
         [](Shop& shop, const QString&, int members) {
             jobs::Report r = jobs::outReport(shop, kToday, false);
             QCOMPARE(totalsOf(r).value(QStringLiteral("未還影片")), QString::number(members));
             QCOMPARE(totalsOf(r).value(QStringLiteral("逾期影片")), QString::number(members / 2));
         }},
        {"month",
         [](Shop& shop, const QString&, int members) {
             jobs::Report r = jobs::monthReport(shop, 2026, 12);
             QCOMPARE(totalsOf(r).value(QStringLiteral("筆數")), QString::number(3 * members));
             QCOMPARE(totalsOf(r).value(QStringLiteral("新客戶")), QString::number(members - (members + 2) / 3));
         }},
        {"films",
         [](Shop& shop, const QString&, int members) {
             jobs::Report r = jobs::filmsReport(shop, std::nullopt, std::nullopt);
             QCOMPARE(totalsOf(r).value(QStringLiteral("租出合計")), QString::number(2 * members));
         }},
        {"backup",
         [&folder](Shop&, const QString& location, int members) {
             const QString target = folder.filePath(QStringLiteral("backup-%1.mdb").arg(members));
             jobs::JobListener quiet;
             jobs::backupShop({location, target, false}, quiet);
             auto copy = openStore(target, Store::OpenMode::ReadOnly);
             QCOMPARE(copy->lastRowId(table(schema::kDaily)), qint64(3 * members + (members + 2) / 3));
         }},
    };

    std::map<int, std::map<QString, long>> trips;
    for (const int members : {300, 3000}) {
        ScratchDatabase db;
        fill(*openStore(db.conninfo(), Store::OpenMode::Create), members);
        const QString location = db.conninfo() + QStringLiteral(" host=") + folder.path();
        for (const auto& [name, job] : jobs) {
            const long before = proxy.roundTrips();
            {
                auto shop = Shop::open(location, Store::OpenMode::ReadOnly);
                job(*shop, location, members);
            }
            if (QTest::currentTestFailed())
                return;
            trips[members][QString::fromLatin1(name)] = proxy.roundTrips() - before;
        }
    }
    for (const auto& [name, job] : jobs) {
        const QString n = QString::fromLatin1(name);
        const QString figures = QStringLiteral("%1: %2 round trips on the small shop, %3 on the large")
                                    .arg(n)
                                    .arg(trips[300][n])
                                    .arg(trips[3000][n]);
        qInfo().noquote() << figures;
        QVERIFY2(trips[3000][n] == trips[300][n], qPrintable(figures));
        // A report: the connection, the snapshot and a statement a table; the backup: the same for every table.
        QVERIFY2(trips[300][n] <= (n == QStringLiteral("backup") ? 80 : 25), qPrintable(figures));
    }
}

QTEST_GUILESS_MAIN(TestPgReports)
#include "tst_pgreports.moc"
