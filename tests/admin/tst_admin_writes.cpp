// Every file osmira-admin writes where the owner names it, run as the owner runs it: one rule for what may be
// replaced, and a new shop that signs in on its first row.

#include "access/PasswordCheck.h"
#include "data/RecordCursor.h"
#include "data/Schema.h"
#include "data/Shop.h"
#include "support/Files.h"
#include "support/JetWriter.h"
#include "support/OldShop.h"
#include "support/Programs.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <SQLiteCpp/SQLiteCpp.h>

using namespace osmira;
using namespace osmira::test;

namespace {

const QString kShopFile = QString::fromUtf8(schema::kFileName);

// The kinds of file that may already stand under the name the owner types, each made in the fixture's folder.
const QString kPlain = QStringLiteral("notes.txt");
const QString kOtherDatabase = QStringLiteral("other.db");
const QString kJournal = QStringLiteral("old.mdb-journal");
const QString kWriteAheadLog = QStringLiteral("old.db-wal");
const QString kAccess = QStringLiteral("access.mdb");

} // namespace

class TestAdminWrites : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void everyWriterKeepsToOneRule_data();
    void everyWriterKeepsToOneRule();
    void aNewShopSignsInOnItsFirstRow();
    void restoreShowsTheBackupThenAsks_data();
    void filesMadeArePrivateAndCheckSaysWhenNot();
    void restoreShowsTheBackupThenAsks();

private:
    ProgramRun run(const QStringList& args, const QByteArray& input = QByteArray()) const
    {
        return runAdmin(args, {m_dir->path(), input});
    }
    QString path(const QString& name) const { return m_dir->filePath(name); }
    QStringList folder() const { return QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden); }

    QTemporaryDir m_template; // a demo shop, an old Access file to migrate and every kind of existing file
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestAdminWrites::initTestCase()
{
    QVERIFY(m_template.isValid());
    QCOMPARE(runAdmin({QStringLiteral("demo")}, {m_template.path(), {}}).code, 0);
    QVERIFY(QFile::copy(m_template.filePath(kShopFile), m_template.filePath(QStringLiteral("source.mdb"))));
    JetWriter writer(JetVersion::Jet4);
    writeOldShop(writer, sampleOldShop());
    QVERIFY(writer.save(m_template.filePath(QStringLiteral("old-shop.mdb"))));
    QVERIFY(QFile::copy(m_template.filePath(QStringLiteral("old-shop.mdb")), m_template.filePath(kAccess)));

    writeBytes(m_template.filePath(kPlain), "the owner's notes\n");
    {
        SQLite::Database other(QFile::encodeName(m_template.filePath(kOtherDatabase)).toStdString(),
                               SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        other.exec("CREATE TABLE accounts (name TEXT)");
    }
    // A journal and a write-ahead log whose databases are not there: they are told by their first bytes alone.
    writeBytes(m_template.filePath(kJournal),
               QByteArray("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8) + QByteArray(504, '\0'));
    writeBytes(m_template.filePath(kWriteAheadLog),
               QByteArray("\x37\x7f\x06\x82\x00\x2d\xe2\x18", 8) + QByteArray(24, '\0'));
}

void TestAdminWrites::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    for (const QString& name : QDir(m_template.path()).entryList(QDir::Files))
        QVERIFY(QFile::copy(m_template.filePath(name), path(name)));
}

void TestAdminWrites::everyWriterKeepsToOneRule_data()
{
    QTest::addColumn<QStringList>("command"); // the command line, TARGET standing for the name typed
    QTest::addColumn<QByteArray>("answers");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("force");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message"); // part of what the owner is told; empty when the file is written

    const QString plainWithoutForce = QStringLiteral("已經存在；要覆寫請加上 --force");
    const QString theShop = QStringLiteral("就是資料庫檔案本身");
    const QString neverEvenForced = QStringLiteral("即使加上 --force 也不會覆寫");
    const QString newShopReplacesNothing = QStringLiteral("已經存在，不會更動它");
    const QString noForceForANewShop = QStringLiteral("不接受選項「--force」");
    const QString journalName = QStringLiteral("日誌檔名稱");

    struct Writer {
        const char* name;
        QStringList command;
        QByteArray answers;
        bool makesAShop;
    };
    const QList<Writer> writers = {
        {"export", {"export", "films", "TARGET"}, {}, false},
        {"report csv", {"report", "day", "--csv", "TARGET"}, {}, false},
        {"report pdf", {"report", "day", "--pdf", "TARGET"}, {}, false},
        {"backup", {"backup", "TARGET"}, {}, false},
        {"copy", {"copy", "source.mdb", "TARGET"}, {}, true},
        {"migrate", {"--file", "TARGET", "migrate", "old-shop.mdb"}, {}, true},
        {"init", {"--file", "TARGET", "init"}, "老闆\npw\npw\n小美\npw\npw\n", true},
        {"demo", {"--file", "TARGET", "demo"}, {}, true},
    };
    for (const Writer& w : writers) {
        const auto row = [&](const char* kind, const QString& target, bool force, int code, const QString& message) {
            QTest::addRow("%s over %s", w.name, kind) << w.command << w.answers << target << force << code << message;
        };
        // Whatever the options: the commands that take --force have it, the others are asked without it.
        const bool forced = !w.makesAShop;
        if (w.makesAShop) {
            row("a plain file", kPlain, false, 1, newShopReplacesNothing);
            row("a plain file with --force", kPlain, true, 2, noForceForANewShop);
            row("the shop's file", kShopFile, false, 1, newShopReplacesNothing);
        } else {
            row("a plain file", kPlain, false, 1, plainWithoutForce);
            row("a plain file with --force", kPlain, true, 0, QString());
            row("the shop's file", kShopFile, true, 1, theShop);
        }
        const QString database = w.makesAShop ? newShopReplacesNothing : neverEvenForced;
        row("another SQLite database", kOtherDatabase, forced, 1, database);
        row("a rollback journal", kJournal, forced, 1, database);
        row("a write-ahead log", kWriteAheadLog, forced, 1, database);
        row("an Access file", kAccess, forced, 1, database);
        // The names of the shop's journal and logs while none is there: SQLite would take what is written there
        // for the shop's own, and play it back into the shop or delete it.
        for (const char* side : {"-journal", "-wal", "-shm"})
            row(qPrintable(QStringLiteral("the shop's %1 name").arg(QLatin1String(side))),
                kShopFile + QLatin1String(side), forced, 1, journalName);
    }
}

void TestAdminWrites::everyWriterKeepsToOneRule()
{
    QFETCH(QStringList, command);
    QFETCH(QByteArray, answers);
    QFETCH(QString, target);
    QFETCH(bool, force);
    QFETCH(int, code);
    QFETCH(QString, message);

    command.replaceInStrings(QStringLiteral("TARGET"), target);
    if (force)
        command << QStringLiteral("--force");
    const QByteArray before = readBytes(path(target));
    const QByteArray shop = readBytes(path(kShopFile));
    const QStringList files = folder();

    const ProgramRun outcome = run(command, answers);
    QVERIFY2(outcome.code == code, qPrintable(outcome.output()));
    QCOMPARE(readBytes(path(kShopFile)), shop);
    QCOMPARE(folder(), files); // and no temporary left beside it
    if (!message.isEmpty()) {
        QVERIFY2(outcome.err.contains(message), qPrintable(outcome.err));
        if (code != 2) // a command line refused as such names the option, not the file
            QVERIFY2(outcome.err.contains(target), qPrintable(outcome.err));
        QCOMPARE(readBytes(path(target)), before);
        return;
    }
    // Replaced at the owner's word, and by the whole of what the command writes.
    const QByteArray after = readBytes(path(target));
    QVERIFY(after != before);
    if (command.first() == QLatin1String("backup"))
        QCOMPARE(run({QStringLiteral("--file"), target, QStringLiteral("check")}).code, 0);
    else if (command.contains(QStringLiteral("--pdf")))
        QVERIFY(after.startsWith("%PDF"));
    else
        QVERIFY(after.startsWith("\xEF\xBB\xBF"));
}

void TestAdminWrites::restoreShowsTheBackupThenAsks_data()
{
    QTest::addColumn<QString>("backup");
    QTest::addColumn<QByteArray>("answers");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("said");
    QTest::newRow("yes") << QStringLiteral("backup.mdb") << QByteArray("是\n") << 0
                         << QStringLiteral("已用「backup.mdb」還原");
    QTest::newRow("no") << QStringLiteral("backup.mdb") << QByteArray("否\n") << 1
                        << QStringLiteral("沒有還原，本店保持原樣");
    QTest::newRow("input ends") << QStringLiteral("backup.mdb") << QByteArray() << 1
                                << QStringLiteral("沒有做任何更動");
    QTest::newRow("the shop's own file") << kShopFile << QByteArray("是\n") << 2
                                         << QStringLiteral("本店的資料庫檔案本身");
    QTest::newRow("a plain file") << kPlain << QByteArray("是\n") << 1 << QStringLiteral("不是本系統的備份檔");
    QTest::newRow("another program's database")
        << kOtherDatabase << QByteArray("是\n") << 1 << QStringLiteral("不能用來還原");
}

// The backup's tables and last day come first, then the question; only a yes changes the shop, and the shop as it
// was then lies beside under its dated name. Whatever else happens the folder is as it was.
void TestAdminWrites::restoreShowsTheBackupThenAsks()
{
    QFETCH(QString, backup);
    QFETCH(QByteArray, answers);
    QFETCH(int, code);
    QFETCH(QString, said);
    QCOMPARE(run({QStringLiteral("backup"), QStringLiteral("backup.mdb")}).code, 0);
    const QByteArray backedUp = readBytes(path(QStringLiteral("backup.mdb")));
    {
        SQLite::Database shop(QFile::encodeName(path(kShopFile)).toStdString(), SQLite::OPEN_READWRITE);
        shop.exec("INSERT INTO \"VCD-影片記錄\" (\"條碼\", \"片名\") VALUES ('X1', '備份後才進的片')");
    }
    const QByteArray changed = readBytes(path(kShopFile));
    QStringList before = folder();
    before.sort();

    const ProgramRun restore = run({QStringLiteral("restore"), backup}, answers);
    QVERIFY2(restore.code == code, qPrintable(restore.output()));
    QVERIFY2(restore.output().contains(said), qPrintable(restore.output()));
    QStringList after = folder();
    after.sort();
    if (code != 0) {
        QCOMPARE(readBytes(path(kShopFile)), changed);
        QCOMPARE(after, before);
        return;
    }
    QVERIFY2(restore.output().contains(QStringLiteral("VCD-影片記錄 30 筆")), qPrintable(restore.output()));
    QVERIFY2(restore.output().contains(QStringLiteral("日計表的最後一天：")), qPrintable(restore.output()));
    QCOMPARE(readBytes(path(kShopFile)), backedUp);
    const QStringList kept = QDir(m_dir->path()).entryList({QStringLiteral("Osmira影片資料庫-還原前-*.mdb")});
    QCOMPARE(kept.size(), 1);
    QVERIFY2(restore.output().contains(kept.at(0)), qPrintable(restore.output()));
    QCOMPARE(readBytes(path(kept.at(0))), changed);
    before << kept.at(0);
    before.sort();
    QCOMPARE(after, before);
}

// The shop holds the members' telephones and addresses and the staff's password hashes: a new shop, a backup and an
// export are the owner's alone whatever the umask, and `check` says when the shop or its folder is not, without
// failing for it.
void TestAdminWrites::filesMadeArePrivateAndCheckSaysWhenNot()
{
    const auto mode = [this](const QString& name) {
        return QFileInfo(path(name)).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    };
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    QFile::remove(path(kShopFile));
    QCOMPARE(run({QStringLiteral("demo")}).code, 0);
    QCOMPARE(run({QStringLiteral("backup"), QStringLiteral("b.mdb")}).code, 0);
    QCOMPARE(run({QStringLiteral("export"), QStringLiteral("films"), QStringLiteral("f.csv")}).code, 0);
    for (const QString& name : {kShopFile, QStringLiteral("b.mdb"), QStringLiteral("f.csv")})
        QVERIFY2(mode(name) == ownerOnly, qPrintable(name));

    const ProgramRun quiet = run({QStringLiteral("check")});
    QCOMPARE(quiet.code, 0);
    QVERIFY2(!quiet.err.contains(QStringLiteral("權限")), qPrintable(quiet.err));
    QVERIFY(QFile::setPermissions(path(kShopFile), ownerOnly | QFile::ReadGroup | QFile::ReadOther));
    QVERIFY(QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                     QFile::ReadOther | QFile::ExeOther));
    const ProgramRun warned = run({QStringLiteral("check")});
    QVERIFY(QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QCOMPARE(warned.code, 0);
    QVERIFY2(warned.err.contains(QStringLiteral("「%1」這台電腦的其他使用者也能讀取（權限 644）").arg(kShopFile)),
             qPrintable(warned.err));
    QVERIFY2(warned.err.contains(QStringLiteral("其他使用者也能進入（權限 705）")), qPrintable(warned.err));
}

void TestAdminWrites::aNewShopSignsInOnItsFirstRow()
{
    const QString shop = path(QStringLiteral("new.mdb"));
    const ProgramRun init =
        run({QStringLiteral("--file"), shop, QStringLiteral("init")}, "老闆\nSecret 1\nSecret 1\n小美\nab c\nab c\n");
    QVERIFY2(init.code == 0, qPrintable(init.err));

    auto db = Shop::openExisting(shop);
    RecordCursor options(*db, QString::fromUtf8(schema::kOptions));
    options.open(); // where the sign-in and the settings sign-in open: the first row
    const auto first = options.rowId();
    QVERIFY(first.has_value());
    QCOMPARE(options.text(QStringLiteral("員工姓名")), QStringLiteral("小美"));
    QCOMPARE(options.text(QStringLiteral("設定人員")), QStringLiteral("老闆"));

    // The clerk signs in there without moving the bar, and so does the settings person.
    QVERIFY(staffPasswordCheck(
        options, QStringLiteral("員工姓名"),
        {QStringLiteral("ab c"), options.text(QStringLiteral("員工密碼")), options.text(QStringLiteral("員工姓名"))}));
    QCOMPARE(options.rowId(), first);
    QVERIFY(staffPasswordCheck(options, QStringLiteral("設定人員"),
                               {QStringLiteral("Secret 1"), options.text(QStringLiteral("設定人員密碼")),
                                options.text(QStringLiteral("設定人員"))}));
    QVERIFY(!staffPasswordCheck(
        options, QStringLiteral("員工姓名"),
        {QStringLiteral("abc"), options.text(QStringLiteral("員工密碼")), options.text(QStringLiteral("員工姓名"))}));
    // One row holds both: no row of only a settings person for the sign-in to open on (the starter set's rows
    // after it hold lists only).
    options.moveNext();
    QVERIFY(options.rowId() != first);
    QCOMPARE(options.text(QStringLiteral("設定人員")), QString());
    QCOMPARE(options.text(QStringLiteral("員工姓名")), QString());
}

QTEST_GUILESS_MAIN(TestAdminWrites)
#include "tst_admin_writes.moc"
