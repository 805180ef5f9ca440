// Opening the shop's file at the start of a run: a file that is not right is named and left alone.
#include "app/StartUp.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "data/sqlite/SqliteFiles.h"
#include "support/TestShop.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <SQLiteCpp/SQLiteCpp.h>

using namespace osmira;

namespace {

QByteArray digest(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

QStringList listing(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

} // namespace

class TestStartUp : public QObject {
    Q_OBJECT

private slots:
    void badFileIsNamedAndLeftAlone_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected"); // a piece of the message
        QTest::newRow("missing") << "missing"
                                 << "找不到";
        QTest::newRow("old Access file") << "access"
                                         << "不是本系統的資料庫";
        QTest::newRow("empty file") << "empty"
                                    << "不是本系統的資料庫";
        QTest::newRow("missing table") << "table"
                                       << "缺少資料表「日計表」";
        QTest::newRow("missing column") << "column"
                                        << "缺少欄位「租片」";
        // SQL someone put into the file would run with the desk's own writes.
        QTest::newRow("trigger") << "trigger"
                                 << "觸發程序「points_up」";
        QTest::newRow("view") << "view"
                              << "檢視表「everyone」";
    }

    void badFileIsNamedAndLeftAlone()
    {
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath(QString::fromUtf8(schema::kFileName));
        if (kind == QLatin1String("access")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("\x00\x01\x00\x00Standard Jet DB\x00", 20) + QByteArray(2000, '\x7f'));
        } else if (kind == QLatin1String("empty")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else if (kind != QLatin1String("missing")) {
            SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            for (const QString& sql : sqlite::createStatements()) {
                if (kind == QLatin1String("table") && sql.contains(QStringLiteral("日計表")))
                    continue;
                QString statement = sql;
                if (kind == QLatin1String("column"))
                    statement.replace(QStringLiteral(", \"租片\" TEXT"), QString());
                db.exec(statement.toStdString());
            }
            if (kind == QLatin1String("trigger"))
                db.exec("CREATE TRIGGER points_up AFTER UPDATE ON \"客戶資料\" BEGIN "
                        "UPDATE \"客戶資料\" SET \"片數\" = 99999; END");
            if (kind == QLatin1String("view"))
                db.exec("CREATE VIEW everyone AS SELECT * FROM \"客戶資料\"");
        }
        const QStringList filesBefore = listing(dir.path());
        const QByteArray bytesBefore = digest(path);

        test::ScriptedMessages messages;
        const auto db = openShopFile(dir.path(), messages);

        QVERIFY(!db);
        QCOMPARE(messages.informed.size(), 1);
        QVERIFY2(messages.informed.first().contains(QString::fromUtf8(schema::kFileName)),
                 qPrintable(messages.informed.first()));
        QVERIFY2(messages.informed.first().contains(expected), qPrintable(messages.informed.first()));
        QCOMPARE(listing(dir.path()), filesBefore);
        QCOMPARE(digest(path), bytesBefore);
    }

    void busyFileIsReportedAfterWaiting()
    {
        test::TestShop shop;
        shop.addCustomer({{QStringLiteral("客戶"), QStringLiteral("A001")}});
        // Another program holds the file with a write lock the whole time.
        SQLite::Database other(shop.path().toStdString(), SQLite::OPEN_READWRITE);
        other.exec("BEGIN EXCLUSIVE");
        test::ScriptedMessages messages;
        QElapsedTimer timer;
        timer.start();
        const auto db = openShopFile(QFileInfo(shop.path()).path(), messages);
        QVERIFY(!db);
        QVERIFY(timer.elapsed() >= 3000); // it waited a few seconds first
        QCOMPARE(messages.informed.size(), 1);
        QVERIFY2(messages.informed.first().contains(QStringLiteral("使用中")), qPrintable(messages.informed.first()));
        other.exec("ROLLBACK");
    }

    void goodFileOpens()
    {
        test::TestShop shop;
        test::ScriptedMessages messages;
        const auto db = openShopFile(QFileInfo(shop.path()).path(), messages);
        QVERIFY(db);
        QVERIFY(messages.informed.isEmpty());
    }
};

QTEST_MAIN(TestStartUp)
#include "tst_startup.moc"
