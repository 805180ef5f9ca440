// The shop's own settings (its name, address, telephone): saved and read back by every desk and back office, a save
// that meets another back office's change writes nothing, and an older shop gets the table at its first save. On a
// shop file and, run again as *_server, on the test server.
#include "data/DataError.h"
#include "data/Schema.h"
#include "data/Shop.h"
#include "data/Store.h"
#include "jobs/ShopSettings.h"
#include "support/TestShop.h"

#include <QTest>

using namespace osmira;
using osmira::jobs::SettingChange;
namespace setting = osmira::jobs::setting;

namespace {

const QString kTable = QString::fromUtf8(schema::kShopSettings);

} // namespace

class TestShopSettings : public QObject {
    Q_OBJECT

private slots:
    void savedSettingsAreReadBackElsewhere()
    {
        test::TestShop shop;
        Store& store = shop.db().store();
        QCOMPARE(jobs::readShopSettings(store).value(setting::kShopName), QString());
        jobs::saveShopSettings(store, {{setting::kShopName, {}, QStringLiteral("好萊塢影視")},
                                       {setting::kTelephone, {}, QStringLiteral("02-2345-6789")}});
        jobs::saveShopSettings(store,
                               {{setting::kShopName, QStringLiteral("好萊塢影視"), QStringLiteral("好萊塢影視 二店")}});

        // Another connection (another desk) reads what was saved, the name changed in place, not added twice.
        shop.close();
        shop.reopen();
        const auto read = jobs::readShopSettings(shop.db().store());
        QCOMPARE(read.value(setting::kShopName), QStringLiteral("好萊塢影視 二店"));
        QCOMPARE(read.value(setting::kTelephone), QStringLiteral("02-2345-6789"));
        QCOMPARE(shop.count(kTable), qint64(2));
    }

    // A save whose "read" is no longer what the shop holds writes none of its changes, not even the ones that were
    // still current.
    void aSaveMeetingAnotherChangeWritesNothing_data()
    {
        QTest::addColumn<bool>("nameSavedBefore");
        QTest::newRow("changed since read") << true;
        QTest::newRow("first saved elsewhere since read") << false;
    }
    void aSaveMeetingAnotherChangeWritesNothing()
    {
        QFETCH(bool, nameSavedBefore);
        test::TestShop shop;
        Store& store = shop.db().store();
        if (nameSavedBefore)
            jobs::saveShopSettings(store, {{setting::kShopName, {}, QStringLiteral("甲店")}});
        const QString shown = jobs::readShopSettings(store).value(setting::kShopName);
        // Another back office saves the name meanwhile.
        jobs::saveShopSettings(store, {{setting::kShopName, shown, QStringLiteral("乙店")}});

        try {
            jobs::saveShopSettings(store, {{setting::kAddress, {}, QStringLiteral("中山路1號")},
                                           {setting::kShopName, shown, QStringLiteral("丙店")}});
            QFAIL("a save over another back office's change went through");
        } catch (const DataError& e) {
            QCOMPARE(e.kind(), DataError::Kind::ChangedElsewhere);
            QVERIFY2(e.message().contains(setting::kShopName), qPrintable(e.message()));
        }
        const auto now = jobs::readShopSettings(store);
        QCOMPARE(now.value(setting::kShopName), QStringLiteral("乙店"));
        QVERIFY(!now.has(setting::kAddress));
    }

    // A shop made by an earlier version has no settings table: it reads as no settings, and the first save makes
    // the table in the same transaction.
    void anOlderShopGetsTheTableAtItsFirstSave()
    {
        test::TestShop shop;
        shop.writeElsewhere(QStringLiteral("DROP TABLE %1").arg(schema::quoted(kTable)), {});
        shop.close();
        shop.reopen();
        Store& store = shop.db().store();
        const schema::Table& t = schema::table(kTable);
        QVERIFY(!store.hasTable(t));
        QVERIFY(jobs::readShopSettings(store).values().isEmpty());
        jobs::saveShopSettings(store, {{setting::kShopName, {}, QStringLiteral("好萊塢影視")}});
        QVERIFY(store.hasTable(t));
        QCOMPARE(jobs::readShopSettings(store).value(setting::kShopName), QStringLiteral("好萊塢影視"));
    }
};

QTEST_GUILESS_MAIN(TestShopSettings)
#include "tst_shopsettings.moc"
