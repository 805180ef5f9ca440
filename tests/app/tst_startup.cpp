// Opening the shop's file at the start of a run: the folder it is looked for in, a missing shop answered
// with the command that makes one, and a file that is not right named and left alone.
#include "app/ProgramStart.h"
#include "app/RealDialogs.h"
#include "app/RunOptions.h"
#include "app/StartUp.h"
#include "data/Schema.h"
#include "data/Shop.h"
#include "data/sqlite/SqliteFiles.h"
#include "support/TestShop.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <SQLiteCpp/SQLiteCpp.h>

using namespace osmira;

namespace {

// Reads the whole file and hashes it with SHA-256. A file that cannot be opened gives an empty
// array, so for the missing-file row the before and after digests are both empty and still compare
// equal.
QByteArray digest(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Lists every entry in the folder, hidden ones included, sorted by name. If opening the shop
// leaves any new file beside it, even a dot-file, the before and after lists differ.
QStringList listing(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

} // namespace

// The slots that touch files make their own QTemporaryDir or TestShop, so they never share a shop
// file.
class TestStartUp : public QObject {
    Q_OBJECT

private slots:
    // Each row's kind chooses how the shop file is prepared before opening. Expected is a fragment
    // that the single message shown must contain.
    void badFileIsNamedAndLeftAlone_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected"); // a piece of the message
        QTest::newRow("missing") << "missing"
                                 << "找不到";
        QTest::newRow("old Access file") << "access"
                                         << "再執行「osmira-admin migrate 舊資料庫.mdb」轉入";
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

    // Prepares the file named by kind and takes a snapshot of the folder and the file's bytes.
    // Then calls openShopFile on the folder. The call must give no database, exactly one message
    // naming the file and the fragment, and leave the folder and bytes untouched.
    void badFileIsNamedAndLeftAlone()
    {
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath(QString::fromUtf8(schema::kFileName));
        if (kind == QLatin1String("access")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The explicit length of 20 is needed because the literal holds embedded NUL bytes.
            // Without a length the QByteArray constructor would stop at the first one. The 2000
            // filler bytes follow the header.
            f.write(QByteArray("\x00\x01\x00\x00Standard Jet DB\x00", 20) + QByteArray(2000, '\x7f'));
        } else if (kind == QLatin1String("empty")) {
            QFile f(path);
            // Opening WriteOnly creates the file with zero length, and nothing is written before f
            // goes out of scope.
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else if (kind != QLatin1String("missing")) {
            // Every other kind starts from the real schema statements and then takes one piece
            // away or adds one object.
            SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            for (const QString& sql : sqlite::createStatements()) {
                // Any statement that mentions 日計表 is dropped, so that table is never created.
                if (kind == QLatin1String("table") && sql.contains(QStringLiteral("日計表")))
                    continue;
                QString statement = sql;
                if (kind == QLatin1String("column"))
                    statement.replace(QStringLiteral(", \"租片\" TEXT"), QString());
                db.exec(statement.toStdString());
            }
            // The trigger and the view are added on top of a complete schema. The extra object is
            // then the only thing that can make the file be refused.
            if (kind == QLatin1String("trigger"))
                db.exec("CREATE TRIGGER points_up AFTER UPDATE ON \"客戶資料\" BEGIN "
                        "UPDATE \"客戶資料\" SET \"片數\" = 99999; END");
            if (kind == QLatin1String("view"))
                db.exec("CREATE VIEW everyone AS SELECT * FROM \"客戶資料\"");
        }
        // The snapshots are taken after preparation and before opening. For the missing row both
        // are empty.
        const QStringList filesBefore = listing(dir.path());
        const QByteArray bytesBefore = digest(path);

        test::ScriptedMessages messages;
        // openShopFile is given the folder, not the file. The file name it reports must come from
        // schema::kFileName, which the next checks require.
        const auto db = openShopFile(dir.path(), messages);

        QVERIFY(!db);
        QCOMPARE(messages.informed.size(), 1);
        QVERIFY2(messages.informed.first().contains(QString::fromUtf8(schema::kFileName)),
                 qPrintable(messages.informed.first()));
        QVERIFY2(messages.informed.first().contains(expected), qPrintable(messages.informed.first()));
        // Equal listings and digests show that opening neither created, renamed nor wrote
        // anything, not even a new file for the missing row.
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
        // At least 3000 ms must pass, so the lock is not reported on the first failed attempt.
        QVERIFY(timer.elapsed() >= 3000); // it waited a few seconds first
        QCOMPARE(messages.informed.size(), 1);
        QVERIFY2(messages.informed.first().contains(QStringLiteral("使用中")), qPrintable(messages.informed.first()));
        // Releases the lock before other is destroyed. If a check fails first, the test returns
        // early and the connection closes without this line.
        other.exec("ROLLBACK");
    }

    // Arguments go in, and the chosen folder and an error fragment come out. An unknown argument
    // is named in 「」, but the folder is still chosen.
    void shopFolderOfARun_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("error"); // a piece of it; empty: none
        QTest::newRow("from a terminal") << QStringList() << "/srv/shop"
                                         << "";
        QTest::newRow("from the menu") << QStringList{"--from-menu"} << "/home/mei/Osmira"
                                       << "";
        QTest::newRow("unknown option") << QStringList{"--shop=/tmp"} << "/srv/shop"
                                        << "「--shop=/tmp」";
        QTest::newRow("stray word") << QStringList{"--from-menu", "extra"} << "/home/mei/Osmira"
                                    << "「extra」";
    }

    void shopFolderOfARun()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, folder);
        QFETCH(QString, error);
        // Without --from-menu the first folder is used as is. With it, the folder is Osmira under
        // the home given, e.g. /home/mei becomes /home/mei/Osmira.
        const RunOptions options = readRunOptions(arguments, QStringLiteral("/srv/shop"), QStringLiteral("/home/mei"));
        QCOMPARE(options.shopFolder, folder);
        // An empty error column means no error is expected. contains("") is always true, so the
        // next check then passes and only rows with a fragment test the text.
        QCOMPARE(options.error.isEmpty(), error.isEmpty());
        QVERIFY2(options.error.contains(error), qPrintable(options.error));
    }

    // Qt aborts when it has no display; the desk must see that coming, and only then.
    void missingDisplayIsSeenBeforeQt_data()
    {
        // Refused is true when the platform Qt would pick needs a display that is not set. For
        // example, "xcb;offscreen" falls back to offscreen and passes, while "wayland;xcb" has
        // neither display and is refused. A -platform argument, with or without '=', outranks
        // QT_QPA_PLATFORM.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("environment"); // NAME=value
        QTest::addColumn<bool>("refused");
        QTest::newRow("ssh, nothing set") << QStringList() << QStringList() << true;
        QTest::newRow("X11") << QStringList() << QStringList{"DISPLAY=:0"} << false;
        QTest::newRow("Wayland") << QStringList() << QStringList{"WAYLAND_DISPLAY=wayland-0"} << false;
        QTest::newRow("empty DISPLAY") << QStringList() << QStringList{"DISPLAY="} << true;
        QTest::newRow("xcb asked for") << QStringList() << QStringList{"QT_QPA_PLATFORM=xcb"} << true;
        QTest::newRow("wayland list") << QStringList() << QStringList{"QT_QPA_PLATFORM=wayland;xcb"} << true;
        QTest::newRow("offscreen (the tests)") << QStringList() << QStringList{"QT_QPA_PLATFORM=offscreen"} << false;
        QTest::newRow("offscreen with options")
            << QStringList() << QStringList{"QT_QPA_PLATFORM=offscreen:fontengine=freetype"} << false;
        QTest::newRow("offscreen as a fallback")
            << QStringList() << QStringList{"QT_QPA_PLATFORM=xcb;offscreen"} << false;
        QTest::newRow("-platform offscreen") << QStringList{"-platform", "offscreen"} << QStringList() << false;
        QTest::newRow("-platform xcb over offscreen")
            << QStringList{"-platform", "xcb"} << QStringList{"QT_QPA_PLATFORM=offscreen"} << true;
        QTest::newRow("vnc") << QStringList{"-platform=vnc"} << QStringList() << false;
    }

    void missingDisplayIsSeenBeforeQt()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, environment);
        QFETCH(bool, refused);
        QProcessEnvironment env;
        // section(…,1) keeps everything after the first '=', so values that contain '=' survive.
        // "DISPLAY=" inserts an empty value, which the data expects to count as no display.
        for (const QString& pair : environment)
            env.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
        // missingDisplay gives an empty string when the start may go on, and the reason otherwise.
        const QString why = missingDisplay(arguments, env);
        QCOMPARE(!why.isEmpty(), refused);
        if (refused) {
            QVERIFY2(why.contains(QStringLiteral("圖形桌面")), qPrintable(why));
            // The reason must fit on one line, matching the single stderr line that
            // deskWithoutDisplay requires.
            QVERIFY2(!why.contains(QLatin1Char('\n')), qPrintable(why));
        }
    }

    // The real program over ssh: no DISPLAY, no WAYLAND_DISPLAY, no platform asked for.
    void deskWithoutDisplay_data()
    {
        // Runs the built program itself, so the refusal has to happen before Qt would abort.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("code");
        QTest::addColumn<QStringList>("said"); // pieces of standard output and error together
        QTest::newRow("--help") << QStringList{"--help"} << 0
                                << QStringList{"用法：osmira",    "影片出租",    "--version",           "--from-menu",
                                               "OSMIRA_DATABASE", "osmira.conf", "Osmira影片資料庫.mdb"};
        QTest::newRow("-h") << QStringList{"-h"} << 0 << QStringList{"用法：osmira"};
        QTest::newRow("--version") << QStringList{"--version"} << 0 << QStringList{"osmira "};
        QTest::newRow("a start") << QStringList() << 1 << QStringList{"圖形桌面"};
        QTest::newRow("from the menu") << QStringList{"--from-menu"} << 1 << QStringList{"圖形桌面"};
    }

    void deskWithoutDisplay()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, code);
        QFETCH(QStringList, said);
        // The temporary folder serves as HOME and as the working folder. The run then cannot read
        // or write the tester's own home, and --from-menu looks in an empty one.
        QTemporaryDir home;
        QProcess desk;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // These variables are removed from whatever the test runner has, so the child always sees
        // the no-display case even though the tests run offscreen.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("HOME"), home.path());
        desk.setProcessEnvironment(env);
        desk.setWorkingDirectory(home.path());
        desk.start(QStringLiteral(OSMIRA_DESK_BIN), arguments);
        // A 60-second limit makes a hang fail the row instead of blocking the suite.
        QVERIFY(desk.waitForFinished(60000));
        const QString out = QString::fromUtf8(desk.readAllStandardOutput());
        const QString err = QString::fromUtf8(desk.readAllStandardError());
        // NormalExit rules out Qt aborting on the missing display. The exit code then separates
        // help and version (0) from a refusal (1).
        QCOMPARE(desk.exitStatus(), QProcess::NormalExit);
        QCOMPARE(desk.exitCode(), code);
        for (const QString& piece : said)
            QVERIFY2((out + err).contains(piece), qPrintable(out + err));
        // Help goes to standard output (to read with less), a refusal is one line on standard error.
        if (code == 0) {
            QVERIFY2(err.isEmpty(), qPrintable(err));
        } else {
            QVERIFY(out.isEmpty());
            // Exactly one newline, so the refusal is a single line.
            QCOMPARE(err.count(QLatin1Char('\n')), 1);
        }
    }

    // Started where there is no shop yet (a new computer, the menu's ~/Osmira not made), the owner is
    // told the command that makes one there, ready to paste; nothing is created.
    void missingShopNamesTheCommandThatMakesOne_data()
    {
        QTest::addColumn<QString>("folder"); // under a temporary folder
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QString>("command"); // %1: the folder's full path
        QTest::newRow("empty folder") << "shop" << true << "cd %1 && osmira-admin init";
        QTest::newRow("no folder yet") << "Osmira" << false << "mkdir -p %1 && cd %1 && osmira-admin init";
        // Plain paths are pasted bare. A path with a space or a quote is wrapped in single quotes.
        QTest::newRow("folder with a space") << "王家 影片" << true << "cd '%1' && osmira-admin init";
        QTest::newRow("folder with a quote") << "Mei's" << true << "cd '%1' && osmira-admin init";
    }

    void missingShopNamesTheCommandThatMakesOne()
    {
        QFETCH(QString, folder);
        QFETCH(bool, exists);
        QFETCH(QString, command);
        QTemporaryDir root;
        const QString path = QDir(root.path()).filePath(folder);
        if (exists)
            QVERIFY(QDir(root.path()).mkdir(folder));
        test::ScriptedMessages messages;

        QVERIFY(!openShopFile(path, messages));

        QCOMPARE(messages.informed.size(), 1);
        const QString shown = messages.informed.first();
        // Inside single quotes, each ' becomes '\'' (close, escaped quote, reopen). For example,
        // a'b becomes 'a'\''b'. Paths without a quote are unchanged.
        QString quoted = path;
        quoted.replace(QStringLiteral("'"), QStringLiteral("'\\''"));
        QVERIFY2(shown.contains(command.arg(quoted)), qPrintable(shown));
        QVERIFY2(shown.contains(QString::fromUtf8(schema::kFileName)), qPrintable(shown));
        QVERIFY2(shown.contains(QStringLiteral("demo")), qPrintable(shown));
        // A missing folder is not made, and an existing one is left empty.
        QCOMPARE(QDir(path).exists(), exists);
        if (exists)
            QCOMPARE(listing(path), QStringList());
    }

    // Qt's own dialogs speak the shop's language: the file dialog's words come back translated once the translations
    // are in.
    void qtDialogsSpeakChinese()
    {
        const QString english = QStringLiteral("Look in:");
        // Before installation the lookup returns the source text. This shows that the later change
        // comes from installQtTranslations.
        QCOMPARE(QCoreApplication::translate("QFileDialog", "Look in:"), english);
        QVERIFY(installQtTranslations());
        for (const auto& [context, text] :
             {std::pair{"QFileDialog", "Look in:"}, std::pair{"QFileDialog", "New Folder"},
              std::pair{"QPrintDialog", "Print"}}) {
            const QString translated = QCoreApplication::translate(context, text);
            // The result must differ from the English and contain at least one Han character.
            QVERIFY2(translated != QLatin1String(text) &&
                         translated.contains(QRegularExpression(QStringLiteral("\\p{Han}"))),
                     qPrintable(translated));
        }
    }

    // The file dialogs open where the owner last chose a file or a folder, not in the shop's folder every time; a
    // folder since removed is passed over.
    void fileDialogsOpenWhereTheOwnerLastChose()
    {
        QTemporaryDir usb;
        QTemporaryDir other;
        QtFileDialogs dialogs;
        // With nothing chosen yet, startIn falls back to the folder it is given.
        QCOMPARE(dialogs.startIn(QStringLiteral("/shop")), QStringLiteral("/shop"));
        // A chosen file (false) remembers its folder. A chosen folder (true) remembers itself, and
        // an empty choice remembers nothing.
        dialogs.chose(QDir(usb.path()).filePath(QStringLiteral("日報表.pdf")), false);
        QCOMPARE(dialogs.startIn(QStringLiteral("/shop")), QFileInfo(usb.path()).absoluteFilePath());
        dialogs.chose(QString(), false); // cancelled: the last folder stays
        QCOMPARE(dialogs.startIn(QStringLiteral("/shop")), QFileInfo(usb.path()).absoluteFilePath());
        dialogs.chose(other.path(), true);
        QCOMPARE(dialogs.startIn(QStringLiteral("/shop")), QFileInfo(other.path()).absoluteFilePath());
        QVERIFY(other.remove());
        // Once the remembered folder is removed, startIn falls back to the given folder again.
        QCOMPARE(dialogs.startIn(QStringLiteral("/shop")), QStringLiteral("/shop"));
    }

    void goodFileOpens()
    {
        // A TestShop file has the full schema, so it opens with no message.
        test::TestShop shop;
        test::ScriptedMessages messages;
        const auto db = openShopFile(QFileInfo(shop.path()).path(), messages);
        QVERIFY(db);
        QVERIFY(messages.informed.isEmpty());
    }
};

// Generates main, which runs the private slots in order and feeds each test the rows of its _data
// slot.
QTEST_MAIN(TestStartUp)
#include "tst_startup.moc"
