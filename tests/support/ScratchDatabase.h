#pragma once

#include "data/postgres/Pq.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QString>
#include <QTest>

#include <atomic>
#include <memory>

namespace osmira::test {

// A database of its own on the test server for one test, dropped again afterwards. The server comes from
// OSMIRA_TEST_PG (./test.sh starts a throwaway one); without it the server tests are skipped.
class ScratchDatabase {
public:
    static QString serverSetting() { return qEnvironmentVariable("OSMIRA_TEST_PG"); }

    ScratchDatabase()
    {
        static std::atomic<int> counter{0};
        m_name = QStringLiteral("osmira_t_%1_%2_%3")
                     .arg(QCoreApplication::applicationPid())
                     .arg(QDateTime::currentMSecsSinceEpoch() % 100000)
                     .arg(counter++);
        m_admin = osmira::pq::Connection::open(serverSetting());
        m_admin->exec(QStringLiteral("CREATE DATABASE %1").arg(m_name)); // a name of our own making
    }

    ~ScratchDatabase()
    {
        try {
            if (m_admin->isBroken())
                m_admin->reconnect();
            m_admin->exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_name));
        } catch (...) {
        }
    }

    // The connection string of this database.
    QString conninfo() const { return serverSetting() + QStringLiteral(" dbname=") + m_name; }
    const QString& name() const { return m_name; }
    osmira::pq::Connection& admin() { return *m_admin; }

private:
    QString m_name;
    std::unique_ptr<osmira::pq::Connection> m_admin;
};

} // namespace osmira::test

#define OSMIRA_REQUIRE_TEST_SERVER()                                                                                   \
    do {                                                                                                               \
        if (osmira::test::ScratchDatabase::serverSetting().isEmpty())                                                  \
            QSKIP("OSMIRA_TEST_PG is not set (./test.sh starts a throwaway server and sets it)");                      \
    } while (false)
