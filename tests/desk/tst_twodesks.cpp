// Two desks on one shop file: two processes, each a real desk window offscreen, rent and return films of the
// same members at the same time. A clerk whose save finds the member changed at the other desk is told so and
// scans again; at the end every rental, every return and every deduction of both desks is in the file.
#include "data/Schema.h"
#include "data/Shop.h"
#include "desk/Form22.h"
#include "support/DesignNames.h"
#include "support/StoreUnderTest.h"
#include "support/TestShop.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>

#include <SQLiteCpp/SQLiteCpp.h>

#include <cstdio>

using namespace osmira;

namespace {

const char kChildVariable[] = "OSMIRA_TWO_DESKS_CHILD"; // "<shop file>|<desk letter>" in a desk process
const QStringList kMembers = {QStringLiteral("M1"), QStringLiteral("M2")};
constexpr int kFilmsPerDesk = 12;
constexpr int kStartPoints = 1000;

QString barcode(QChar desk, int i)
{
    return QStringLiteral("%1%2").arg(desk).arg(i, 2, 10, QLatin1Char('0'));
}

QString title(QChar desk, int i)
{
    return (desk == u'A' ? QStringLiteral("甲片") : QStringLiteral("乙片")) + QString::number(i);
}

QString memberOf(int i)
{
    return kMembers.at(i % kMembers.size());
}

// A clerk who takes a moment between the lookup and the scan: the other desk's saves fall into that moment.
class SlowClerk final : public InputBox {
public:
    QStringList answers;
    QString ask(const QString&, const QString&, const QString&, std::optional<QPoint>) override
    {
        QThread::msleep(QRandomGenerator::global()->bounded(2, 25));
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }
};

// One desk: rents its films to the two members in turn, then returns every other one. Each step that is told
// the member changed elsewhere is done again from the lookup, as the clerk is asked to. Prints how many.
int runDesk(const QString& path, QChar desk)
{
    auto db = Shop::openExisting(path);
    test::FixedClock clock;
    SlowClerk input;
    test::ScriptedMessages messages;
    Form22 form(Services{*db, clock, input, messages});
    auto* lookup = form.findChild<QPushButton*>(QStringLiteral("Command2"));
    auto* rent = form.findChild<QPushButton*>(QStringLiteral("Command1"));
    auto* giveBack = form.findChild<QPushButton*>(QStringLiteral("Command6"));
    if (!lookup || !rent || !giveBack)
        return 3;

    int retries = 0;
    auto scan = [&](QPushButton* button, const QString& member, const QString& code) {
        for (int attempt = 0; attempt < 50; ++attempt) {
            messages.informed.clear();
            input.answers = {member};
            lookup->click();
            input.answers = {code, QString()};
            button->click();
            if (messages.informed.isEmpty())
                return true;
            if (!messages.informed.join(u'\n').contains(QStringLiteral("已在別處變更"))) {
                std::fprintf(stderr, "%s\n", qPrintable(messages.informed.join(u'\n')));
                return false;
            }
            ++retries;
        }
        return false;
    };
    for (int i = 0; i < kFilmsPerDesk; ++i)
        if (!scan(rent, memberOf(i), barcode(desk, i)))
            return 2;
    for (int i = 0; i < kFilmsPerDesk; i += 2)
        if (!scan(giveBack, memberOf(i), barcode(desk, i)))
            return 2;
    form.close();
    std::printf("%d\n", retries);
    return 0;
}

// Answers the barcodes in turn; before the second one another program takes the file and keeps it.
class HeldBeforeSecondScan final : public InputBox {
public:
    QString path;
    QStringList answers;
    std::unique_ptr<SQLite::Database> holder;
    QString ask(const QString&, const QString&, const QString&, std::optional<QPoint>) override
    {
        if (answers.size() == 2) {
            holder = std::make_unique<SQLite::Database>(path.toStdString(), SQLite::OPEN_READWRITE);
            holder->exec("BEGIN EXCLUSIVE");
        }
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }
};

} // namespace

class TstTwoDesks : public QObject {
    Q_OBJECT

private slots:
    // A chain whose second scan cannot read the file (another program holds it past the wait) keeps the first
    // scan: it reached the file before the second barcode was asked for.
    void finishedScanOutlivesAFailedOne()
    {
        OSMIRA_FILE_ONLY(); // another program holding the file; a halted server is tried in the server's tests
        test::TestShop shop;
        shop.addFilm({{"條碼", "S001"}, {"片名", "夏日"}, {"計片點數", "1"}, {"租約天數", "3"}});
        shop.addFilm({{"條碼", "S002"}, {"片名", "山城"}, {"計片點數", "1"}, {"租約天數", "3"}});
        const qint64 member = shop.addCustomer({{"客戶", "M001"}, {"片數", "10"}});
        shop.db().store().setBusyWait(std::chrono::milliseconds(100));
        HeldBeforeSecondScan input;
        input.path = shop.path();
        Form22 desk(Services{shop.db(), shop.clock, input, shop.messages});

        input.answers = {QStringLiteral("M001")};
        desk.findChild<QPushButton*>(QStringLiteral("Command2"))->click();
        input.answers = {QStringLiteral("S001"), QStringLiteral("S002"), QString()};
        desk.findChild<QPushButton*>(QStringLiteral("Command1"))->click();
        QVERIFY(input.holder);
        input.holder->exec("ROLLBACK");
        input.holder.reset();

        QCOMPARE(shop.messages.informed.size(), 1);
        QVERIFY2(shop.messages.informed.first().contains(QStringLiteral("使用中")),
                 qPrintable(shop.messages.informed.first()));
        const QString customers = QString::fromUtf8(schema::kCustomers);
        QCOMPARE(shop.value(customers, member, "租片"), std::optional<QString>(QStringLiteral(" ~夏日2000/8/2")));
        QCOMPARE(shop.value(customers, member, "片數"), std::optional<QString>(QStringLiteral("9")));
    }

    // Two desks look up one member whose logs are empty (the lookup gives each log its lead space); desk A rents.
    // Desk B's clerk changed nothing, so B's next lookup writes nothing and tells of no change elsewhere; a
    // change B's clerk did type is still refused and told.
    void aPlainLookupAfterTheOtherDeskWroteSaysNothing_data()
    {
        QTest::addColumn<QString>("next");
        QTest::addColumn<bool>("clerkTyped");
        QTest::newRow("the same member again") << "M001" << false;
        QTest::newRow("another member") << "M002" << false;
        QTest::newRow("the clerk had typed a telephone") << "M002" << true;
    }

    void aPlainLookupAfterTheOtherDeskWroteSaysNothing()
    {
        QFETCH(QString, next);
        QFETCH(bool, clerkTyped);
        test::TestShop shop;
        shop.addFilm({{"條碼", "S001"}, {"片名", "夏日"}, {"計片點數", "1"}, {"租約天數", "3"}});
        const qint64 m1 = shop.addCustomer({{"客戶", "M001"}, {"電話", "111"}, {"片數", "10"}});
        const qint64 m2 = shop.addCustomer({{"客戶", "M002"}, {"片數", "5"}});
        auto otherDb = Shop::openExisting(shop.path());
        test::ScriptedInput otherInput;
        test::ScriptedMessages otherMessages;
        Form22 deskA(shop.services());
        Form22 deskB(Services{*otherDb, shop.clock, otherInput, otherMessages});
        const auto a = test::controls(deskA);
        const auto b = test::controls(deskB);

        shop.input.answers = {QStringLiteral("M001")};
        a.Command2->click();
        otherInput.answers = {QStringLiteral("M001")};
        b.Command2->click();
        QCOMPARE(b.Text6->toPlainText(), QStringLiteral(" "));
        if (clerkTyped)
            b.Text4->setText(QStringLiteral("222"));

        shop.input.answers = {QStringLiteral("S001"), QString()};
        a.Command1->click();
        QVERIFY2(shop.messages.informed.isEmpty(), qPrintable(shop.messages.informed.join(u'\n')));

        otherInput.answers = {next};
        b.Command2->click();

        const QString customers = QString::fromUtf8(schema::kCustomers);
        // Told of the change elsewhere, the lookup stops and B shows the member it stood on, afresh.
        QCOMPARE(b.Text3->text(), clerkTyped ? QStringLiteral("M001") : next);
        if (clerkTyped) {
            QCOMPARE(otherMessages.informed.size(), 1);
            QVERIFY2(otherMessages.informed.first().contains(QStringLiteral("已在別處變更")),
                     qPrintable(otherMessages.informed.first()));
            QCOMPARE(shop.value(customers, m1, "電話"), std::optional<QString>(QStringLiteral("111")));
        } else {
            QVERIFY2(otherMessages.informed.isEmpty(), qPrintable(otherMessages.informed.join(u'\n')));
        }
        // Desk A's rental is in the shop once, as A wrote it; B shows it when it shows the member.
        QCOMPARE(shop.value(customers, m1, "租片"), std::optional<QString>(QStringLiteral(" ~夏日2000/8/2")));
        QCOMPARE(shop.value(customers, m1, "片數"), std::optional<QString>(QStringLiteral("9")));
        if (b.Text3->text() == u"M001") {
            QCOMPARE(b.Text6->toPlainText(), QStringLiteral(" ~夏日2000/8/2"));
            QCOMPARE(b.Text7->text(), QStringLiteral("9"));
        } else {
            QCOMPARE(b.Text7->text(), QStringLiteral("5"));
            QCOMPARE(shop.value(customers, m2, "片數"), std::optional<QString>(QStringLiteral("5")));
        }
        deskB.close();
        deskA.close();
    }

    void everyScanOfBothDesksIsKept()
    {
        test::TestShop shop;
        for (QChar desk : {u'A', u'B'})
            for (int i = 0; i < kFilmsPerDesk; ++i)
                shop.addFilm(
                    {{"條碼", barcode(desk, i)}, {"片名", title(desk, i)}, {"計片點數", "1"}, {"租約天數", "3"}});
        std::map<QString, qint64> members;
        for (const QString& m : kMembers)
            members[m] = shop.addCustomer({{"客戶", m}, {"片數", QString::number(kStartPoints)}});
        const QString path = shop.path();
        shop.close(); // this process is no desk

        std::vector<std::unique_ptr<QProcess>> desks;
        for (QChar desk : {u'A', u'B'}) {
            auto p = std::make_unique<QProcess>();
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QString::fromLatin1(kChildVariable), path + u'|' + desk);
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            p->setProcessEnvironment(env);
            p->start(QCoreApplication::applicationFilePath(), {});
            desks.push_back(std::move(p));
        }
        int retries = 0;
        for (auto& p : desks) {
            QVERIFY(p->waitForFinished(240000));
            const QByteArray err = p->readAllStandardError();
            QVERIFY2(p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0, err.constData());
            retries += p->readAllStandardOutput().trimmed().toInt();
        }
        qInfo("changes refused at one desk because the other had saved first: %d", retries);

        shop.reopen();
        const QString customers = QString::fromUtf8(schema::kCustomers);
        for (const QString& m : kMembers) {
            const QString rentals = shop.value(customers, members[m], "租片").value_or(QString());
            const QString returns = shop.value(customers, members[m], "還片").value_or(QString());
            int rented = 0;
            for (QChar desk : {u'A', u'B'})
                for (int i = 0; i < kFilmsPerDesk; ++i) {
                    if (memberOf(i) != m)
                        continue;
                    ++rented;
                    const QString entry = u'~' + title(desk, i) + QStringLiteral("2000/8/2");
                    const bool returned = i % 2 == 0;
                    // Each film once in the log it belongs in, and only there.
                    QCOMPARE(rentals.count(entry), returned ? 0 : 1);
                    QCOMPARE(returns.count(entry + QStringLiteral("[2000/8/2]")), returned ? 1 : 0);
                }
            // One point a rental; a return on the day of the rental costs nothing.
            QCOMPARE(shop.value(customers, members[m], "片數"),
                     std::optional<QString>(QString::number(kStartPoints - rented)));
        }
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString child = qEnvironmentVariable(kChildVariable);
    if (!child.isEmpty()) {
        const QStringList parts = child.split(u'|');
        try {
            return runDesk(parts.at(0), parts.at(1).at(0));
        } catch (const DataError& e) {
            std::fprintf(stderr, "%s\n", qPrintable(e.message()));
            return 4;
        }
    }
    TstTwoDesks test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_twodesks.moc"
