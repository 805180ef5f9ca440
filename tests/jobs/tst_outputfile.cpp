// A file written where the owner names it (a report, an export, a backup) goes into the folder that was checked,
// whatever the folder's path leads to by the time it is put in place.
#include "data/NewShop.h"
#include "data/Schema.h"
#include "data/Shop.h"
#include "jobs/Targets.h"
#include "support/Files.h"
#include "support/TestShop.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace osmira;
using osmira::test::TestShop;

class TestOutputFile : public QObject {
    Q_OBJECT

private slots:
    // A report written with --force under the shop's name in another folder, that folder swapped for a link to
    // the shop's folder before the report is put in place: the shop stays as it was.
    void aFolderSwappedForALinkDoesNotTurnTheWriteOntoTheShop()
    {
        TestShop shop;
        shop.addFilm({{QStringLiteral("條碼"), QStringLiteral("M001")}});
        QTemporaryDir work;
        QVERIFY(QDir(work.path()).mkdir(QStringLiteral("reports")));
        const QString shopName = QString::fromUtf8(schema::kFileName);
        const QString target = work.filePath(QStringLiteral("reports/") + shopName);
        test::writeBytes(target, "last month's report"); // a plain file: --force may replace it
        const QByteArray shopBefore = test::readBytes(shop.path());

        {
            jobs::OutputFile out(target, shop.path(), true);
            out.device().write("this month's report");
            QVERIFY(QDir(work.path()).rename(QStringLiteral("reports"), QStringLiteral("moved")));
            QVERIFY(QFile::link(shop.folder(), work.filePath(QStringLiteral("reports"))));
            out.commit();
        }
        QCOMPARE(test::readBytes(shop.path()), shopBefore);
        QCOMPARE(test::readBytes(work.filePath(QStringLiteral("moved/") + shopName)),
                 QByteArray("this month's report"));
        // Nothing left beside either: no temporary.
        QCOMPARE(QDir(work.filePath(QStringLiteral("moved"))).entryList(QDir::Files | QDir::Hidden),
                 QStringList{shopName});
    }

    // A backup with --force over a plain file under the shop's name in another folder: between the last check
    // and the rename, that folder is swapped for a link to the shop's folder and the finished copy moved there
    // too. The rename goes through the folder that was checked and finds nothing to rename: the shop stays.
    void aBackupWithForceIsNotTurnedOntoTheShopBySwappingItsFolder()
    {
        TestShop shop;
        shop.addFilm({{QStringLiteral("條碼"), QStringLiteral("M001")}});
        QTemporaryDir work;
        QVERIFY(QDir(work.path()).mkdir(QStringLiteral("backups")));
        const QString shopName = QString::fromUtf8(schema::kFileName);
        const QString target = work.filePath(QStringLiteral("backups/") + shopName);
        test::writeBytes(target, "the owner's notes");
        struct stat before {};
        QCOMPARE(::stat(QFile::encodeName(shop.path()).constData(), &before), 0);

        int asked = 0;
        NewShopHooks hooks;
        hooks.replaceCheck = [&](const QString& existing) {
            jobs::refuseOverwrite(existing, shop.path(), true);
            if (++asked < 2)
                return;
            const QDir moved(work.filePath(QStringLiteral("moved")));
            QVERIFY(QDir(work.path()).rename(QStringLiteral("backups"), QStringLiteral("moved")));
            QVERIFY(QFile::link(shop.folder(), work.filePath(QStringLiteral("backups"))));
            for (const QString& name : moved.entryList(QDir::Files | QDir::Hidden))
                if (name.contains(QStringLiteral("建立中")))
                    QVERIFY(QFile::rename(moved.filePath(name), QDir(shop.folder()).filePath(name)));
        };
        auto source = Shop::open(shop.path(), Store::OpenMode::ReadOnly);
        QVERIFY_THROWS_EXCEPTION(DataError, copyShopTo(source->store(), target, hooks));
        QCOMPARE(asked, 2);
        struct stat after {};
        QCOMPARE(::stat(QFile::encodeName(shop.path()).constData(), &after), 0);
        QCOMPARE(after.st_ino, before.st_ino); // the same file: not replaced by the copy
        QCOMPARE(test::readBytes(work.filePath(QStringLiteral("moved/") + shopName)), QByteArray("the owner's notes"));
    }
};

QTEST_MAIN(TestOutputFile)
#include "tst_outputfile.moc"
