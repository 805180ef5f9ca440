// Who sees which room of the back office: the settings person everything, a clerk the counter's day.
#include "shop/OfficeAccess.h"

#include <QTest>

using namespace osmira::office_access;

// Role and Room must be registered metatypes to serve as QTest data columns and to be read back
// with QFETCH.
Q_DECLARE_METATYPE(Role)
Q_DECLARE_METATYPE(Room)

class TestOfficeAccess : public QObject {
    Q_OBJECT

private slots:
    void roomsByRole_data()
    {
        QTest::addColumn<Role>("role");
        QTest::addColumn<Room>("room");
        QTest::addColumn<bool>("enters");

        // Short aliases keep each row to one line; the rows cover the settings person in four
        // rooms and the clerk in six.
        const Role boss = Role::SettingsPerson;
        const Role clerk = Role::Clerk;
        QTest::newRow("settings person: films") << boss << Room::Films << true;
        QTest::newRow("settings person: staff") << boss << Room::Staff << true;
        QTest::newRow("settings person: safekeeping") << boss << Room::Safekeeping << true;
        QTest::newRow("settings person: members") << boss << Room::Members << true;
        QTest::newRow("clerk: members") << clerk << Room::Members << true;
        QTest::newRow("clerk: overdue call list") << clerk << Room::Overdue << true;
        QTest::newRow("clerk: reports (today's day report)") << clerk << Room::Reports << true;
        // A clerk is refused the films, staff and safekeeping rooms, all of which the settings
        // person enters.
        QTest::newRow("clerk: films") << clerk << Room::Films << false;
        QTest::newRow("clerk: staff and passwords") << clerk << Room::Staff << false;
        QTest::newRow("clerk: backups and copies") << clerk << Room::Safekeeping << false;
    }

    void roomsByRole()
    {
        QFETCH(Role, role);
        QFETCH(Room, room);
        QFETCH(bool, enters);
        // Each row makes one mayEnter call, so every role and room pair is checked on its own.
        QCOMPARE(mayEnter(role, room), enters);
    }

    // Report scope and removal depend on the role alone, and signedInText puts the role's title
    // before the name, as in 店員：小美 for a clerk.
    void onlyTheSettingsPersonSeesEveryReportAndRemoves()
    {
        QVERIFY(seesEveryReport(Role::SettingsPerson));
        QVERIFY(!seesEveryReport(Role::Clerk));
        QVERIFY(mayRemove(Role::SettingsPerson));
        QVERIFY(!mayRemove(Role::Clerk));
        QCOMPARE(signedInText(Role::Clerk, QStringLiteral("小美")), QStringLiteral("店員：小美"));
        QCOMPARE(signedInText(Role::SettingsPerson, QStringLiteral("店長")), QStringLiteral("設定人員：店長"));
    }
};

QTEST_GUILESS_MAIN(TestOfficeAccess)
#include "tst_officeaccess.moc"
