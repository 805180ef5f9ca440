// A file written where the owner names it goes into the folder that was checked, whatever the folder's path
// leads to by the time it is put in place.
#include "data/Schema.h"
#include "jobs/Targets.h"
#include "support/Files.h"
#include "support/TestShop.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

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
};

QTEST_MAIN(TestOutputFile)
#include "tst_outputfile.moc"
