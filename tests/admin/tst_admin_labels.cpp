// `osmira-admin labels`: film labels and member cards written to a PDF as the owner runs the tool, every barcode read
// back by zbarimg, under the rule of every file the tool writes (nothing replaced without --force, the shop's file
// never), and its misuse refused with nothing written.
#include "jobs/ShopSettings.h"
#include "support/Programs.h"
#include "support/TestShop.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

using namespace osmira;
using osmira::test::ProgramRun;
using osmira::test::runAdmin;
using osmira::test::runProgram;
using osmira::test::TestShop;

namespace {

// What zbarimg reads on every page of the PDF, sorted.
QStringList readBack(const QString& pdf)
{
    // pdftoppm names each page image after this prefix, so the glob below finds only this PDF's
    // pages.
    const QString prefix = pdf + QStringLiteral("-page");
    // Renders every page at 300 dpi in gray to PNG files.
    runProgram(
        QStandardPaths::findExecutable(QStringLiteral("pdftoppm")),
        {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-gray"), QStringLiteral("-png"), pdf, prefix});
    QStringList found;
    const QFileInfo info(pdf);
    for (const QString& image : QDir(info.path()).entryList({info.fileName() + QStringLiteral("-page*.png")})) {
        // With -q zbarimg prints one "TYPE:data" line for each symbol it reads and nothing else.
        const ProgramRun read = runProgram(QStandardPaths::findExecutable(QStringLiteral("zbarimg")),
                                           {QStringLiteral("-q"), QDir(info.path()).filePath(image)});
        found << QString::fromUtf8(read.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // Sorting makes the result independent of page order and of the order symbols are found on a
    // page.
    found.sort();
    return found;
}

QByteArray digest(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives an empty array instead of a hash.
    return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                                          : QByteArray();
}

} // namespace

class TestAdminLabels : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // If either tool is missing every test in this class is skipped.
        for (const char* tool : {"pdftoppm", "zbarimg"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QSKIP(qPrintable(QStringLiteral("%1 is not installed (scripts/packages.sh)").arg(tool)));
    }

    void filmsAndCardsAreReadBack()
    {
        TestShop shop;
        shop.addFilm({{"條碼", "V0001"}, {"片名", "夏日"}});
        // The 13-digit code must come back as EAN-13 and the others as Code 128, so the symbology
        // follows the barcode's text.
        shop.addFilm({{"條碼", "4006381333931"}, {"片名", "秋天"}});
        shop.addFilm({{"條碼", "ab-7/Z"}, {"片名", "冬"}});
        shop.addCustomer({{"客戶", "M0042"}, {"姓名", "王小明"}});
        const QString films = QDir(shop.folder()).filePath(QStringLiteral("films.pdf"));
        // --start 20 begins the sheet at position 20, and here that is accepted.
        ProgramRun run = runAdmin({QStringLiteral("--file"), shop.path(), QStringLiteral("labels"),
                                   QStringLiteral("--films"), QStringLiteral("V0001,ab-7/Z,4006381333931"),
                                   QStringLiteral("--pdf"), films, QStringLiteral("--start"), QStringLiteral("20")});
        QVERIFY2(run.code == 0, qPrintable(run.output()));
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
        // The PDF must grant no read access to group or others.
        QCOMPARE(QFile::permissions(films) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        QCOMPARE(readBack(films), (QStringList{QStringLiteral("CODE-128:V0001"), QStringLiteral("CODE-128:ab-7/Z"),
                                               QStringLiteral("EAN-13:4006381333931")}));

        const QString cards = QDir(shop.folder()).filePath(QStringLiteral("cards.pdf"));
        // Member cards go onto a 60x30 roll instead of a sheet.
        run = runAdmin({QStringLiteral("--file"), shop.path(), QStringLiteral("labels"), QStringLiteral("--members"),
                        QStringLiteral("all"), QStringLiteral("--pdf"), cards, QStringLiteral("--roll"),
                        QStringLiteral("60x30")});
        QVERIFY2(run.code == 0, qPrintable(run.output()));
        QCOMPARE(readBack(cards), QStringList{QStringLiteral("CODE-128:M0042")});
    }

    // A file already there is kept without --force, replaced with it; the shop's own file never.
    void noOverwrite()
    {
        TestShop shop;
        shop.addFilm({{"條碼", "V0001"}, {"片名", "夏日"}});
        const QString pdf = QDir(shop.folder()).filePath(QStringLiteral("old.pdf"));
        {
            // A file of the owner's that is not a PDF, so only its hash matters.
            QFile old(pdf);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("the owner's own file");
        }
        const QByteArray before = digest(pdf);
        const QStringList args = {QStringLiteral("--file"),
                                  shop.path(),
                                  QStringLiteral("labels"),
                                  QStringLiteral("--films"),
                                  QStringLiteral("all"),
                                  QStringLiteral("--pdf"),
                                  pdf};
        ProgramRun run = runAdmin(args);
        // Without --force the run fails and the file's bytes are unchanged.
        QVERIFY(run.code != 0);
        QCOMPARE(digest(pdf), before);
        run = runAdmin(args + QStringList{QStringLiteral("--force")});
        QVERIFY2(run.code == 0, qPrintable(run.output()));
        QCOMPARE(readBack(pdf), QStringList{QStringLiteral("CODE-128:V0001")});

        // The shop's own file is only checked when it exists on disk.
        if (QFileInfo(shop.path()).exists()) {
            const QByteArray shopBefore = digest(shop.path());
            // Even with --force, naming the shop's file as the output must fail and leave it
            // unchanged.
            run = runAdmin({QStringLiteral("--file"), shop.path(), QStringLiteral("labels"), QStringLiteral("--films"),
                            QStringLiteral("all"), QStringLiteral("--pdf"), shop.path(), QStringLiteral("--force")});
            QVERIFY(run.code != 0);
            QCOMPARE(digest(shop.path()), shopBefore);
        }
    }

    void misuseIsRefused_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("said");
        // said is text the refusal must contain.
        QTest::newRow("no --pdf") << QStringList{"--films", "all"} << "用法";
        QTest::newRow("films and members")
            << QStringList{"--films", "all", "--members", "all", "--pdf", "x.pdf"} << "用法";
        QTest::newRow("a barcode no film has") << QStringList{"--films", "V0001,NOPE", "--pdf", "x.pdf"} << "NOPE";
        QTest::newRow("a full-width barcode") << QStringList{"--films", "Ｗ１", "--pdf", "x.pdf"} << "全形";
        // --start 22 must be refused with a message that mentions 21.
        QTest::newRow("start past the sheet")
            << QStringList{"--films", "V0001", "--start", "22", "--pdf", "x.pdf"} << "21";
        // --start is refused together with --roll.
        QTest::newRow("start on a roll") << QStringList{"--films", "V0001", "--roll", "50x25",
                                                        "--start", "2",     "--pdf",  "x.pdf"}
                                         << "捲筒";
        QTest::newRow("an unknown sheet")
            << QStringList{"--films", "V0001", "--sheet", "9x9", "--pdf", "x.pdf"} << "9x9";
        // "-" as the output name is refused, with a message mentioning PDF.
        QTest::newRow("to the screen") << QStringList{"--films", "all", "--pdf", "-"} << "PDF";
    }

    void misuseIsRefused()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, said);
        TestShop shop;
        shop.addFilm({{"條碼", "V0001"}, {"片名", "夏日"}});
        // The full-width barcode belongs to a real film, so its refusal is about the full-width
        // characters and not about a missing film.
        shop.addFilm({{"條碼", "Ｗ１"}, {"片名", "全形"}});
        const QDir folder(shop.folder());
        // x.pdf is moved into the shop's folder, where the last check looks for it.
        for (QString& a : args)
            if (a == QLatin1String("x.pdf"))
                a = folder.filePath(a);
        const ProgramRun run =
            runAdmin(QStringList{QStringLiteral("--file"), shop.path(), QStringLiteral("labels")} + args);
        QVERIFY(run.code != 0);
        QVERIFY2(run.output().contains(said), qPrintable(run.output()));
        // No refused run leaves the output file behind.
        QVERIFY(!folder.exists(QStringLiteral("x.pdf")));
    }
};

QTEST_MAIN(TestAdminLabels)
#include "tst_admin_labels.moc"
