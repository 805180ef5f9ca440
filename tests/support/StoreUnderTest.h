#pragma once

#include "data/Schema.h"
#include "data/postgres/Pq.h"
#include "support/ScratchDatabase.h"

#include <QString>
#include <QTemporaryDir>

#include <SQLiteCpp/SQLiteCpp.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

// The shop a test program runs on: a file in a temporary folder, or, when CTest runs the program a second time
// with OSMIRA_TEST_STORE=server, a database of its own on the test server. The same tests thus check both
// stores. A peek at what is stored goes around the store under test, through a connection of its own.
namespace osmira::test {

inline bool onServer()
{
    return qEnvironmentVariable("OSMIRA_TEST_STORE") == QLatin1String("server");
}

class StoreUnderTest {
public:
    StoreUnderTest()
    {
        if (!onServer())
            return;
        if (ScratchDatabase::serverSetting().isEmpty()) {
            // The server run of a test without a server: CTest counts exit code 77 as skipped.
            std::fprintf(stderr, "OSMIRA_TEST_PG is not set (./test.sh starts a throwaway server and sets it)\n");
            std::exit(77);
        }
        m_server = std::make_unique<ScratchDatabase>();
    }

    // What Shop::open takes: the file's path, or the database's connection string.
    QString location() const
    {
        return m_server ? m_server->conninfo() : m_dir.filePath(QString::fromUtf8(schema::kFileName));
    }
    QString folder() const { return m_dir.path(); }
    bool valid() const { return m_dir.isValid(); }

    // The first value of a one-column query over the stored rows (nullopt: no row, or no value). The text is
    // written for SQLite ("rowid", "?"); on the server the same is asked with "id" and "$n".
    std::optional<QString> peek(const QString& sqliteText, const QStringList& values) const
    {
        if (m_server) {
            const QString text = serverText(sqliteText);
            auto c = pq::Connection::open(m_server->conninfo());
            pq::Values bound;
            for (const auto& v : values)
                bound.push_back(pq::text(v));
            const auto r = c->exec(text, bound);
            if (r.rows() == 0 || r.isNull(0, 0))
                return std::nullopt;
            return r.text(0, 0);
        }
        SQLite::Database file(location().toStdString(), SQLite::OPEN_READONLY);
        SQLite::Statement st(file, sqliteText.toStdString());
        for (int i = 0; i < values.size(); ++i)
            st.bind(i + 1, values[i].toStdString());
        if (!st.executeStep() || st.getColumn(0).isNull())
            return std::nullopt;
        return QString::fromUtf8(st.getColumn(0).getText());
    }

    // Another program's write through a connection of its own; values bound in order, nullopt for no value.
    void writeElsewhere(const QString& sqliteText, const std::vector<std::optional<QString>>& values) const
    {
        if (m_server) {
            auto c = pq::Connection::open(m_server->conninfo());
            pq::Values bound;
            for (const auto& v : values)
                bound.push_back(v ? pq::text(*v) : pq::Value());
            c->exec(serverText(sqliteText), bound);
            return;
        }
        SQLite::Database file(location().toStdString(), SQLite::OPEN_READWRITE);
        file.setBusyTimeout(2000);
        SQLite::Statement st(file, sqliteText.toStdString());
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (values[i])
                st.bind(static_cast<int>(i) + 1, values[i]->toStdString());
            else
                st.bind(static_cast<int>(i) + 1);
        }
        st.exec();
    }

private:
    static QString serverText(QString text)
    {
        text.replace(QStringLiteral("rowid"), QStringLiteral("id"));
        for (int n = 1; text.contains(u'?'); ++n)
            text.replace(text.indexOf(u'?'), 1, QStringLiteral("$%1").arg(n));
        return text;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<ScratchDatabase> m_server; // a fixture declares this before its Shop, which goes first
};

} // namespace osmira::test

// At the top of a test about the shop file itself (its bytes, its journal, another SQLite connection).
#define OSMIRA_FILE_ONLY()                                                                                             \
    do {                                                                                                               \
        if (osmira::test::onServer())                                                                                  \
            QSKIP("about the shop file itself");                                                                       \
    } while (false)
