#pragma once

#include "data/Database.h"
#include "data/Schema.h"
#include "support/StoreUnderTest.h"

#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <SQLiteCpp/SQLiteCpp.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

// A fresh shop for one test (a file in a temporary folder, or a database on the test server: see
// support/StoreUnderTest.h), with rows put in through the store and a look at what reached it from outside.
class ShopFile {
public:
    using Value = std::optional<QString>; // nullopt: the column holds no value
    using Values = std::vector<std::pair<QString, Value>>;

    ShopFile()
    {
        QVERIFY(m_shop.valid());
        m_db = osmira::Database::createNew(path());
    }

    QString path() const { return m_shop.location(); }
    QString folder() const { return m_shop.folder(); }
    osmira::Database& db() { return *m_db; }

    // A row put in through the shop's own store (and its rules for values), as any writer of the file would.
    qint64 insert(const char* table, const Values& values)
    {
        const auto& t = osmira::schema::table(QString::fromUtf8(table));
        osmira::Store::NewRow row(t.columns.size());
        for (const auto& [column, value] : values)
            row[static_cast<std::size_t>(t.indexOf(column))] = value;
        return m_db->store().insert(t, row);
    }

    // What another program sees in the shop right now: its own connection, its own read.
    Value value(const char* table, qint64 rowId, const QString& column) const
    {
        const auto exists = m_shop.peek(QStringLiteral("SELECT 1 FROM %1 WHERE rowid = ?").arg(quotedTable(table)),
                                        {QString::number(rowId)});
        if (!exists)
            return QStringLiteral("<no such row>");
        return m_shop.peek(
            QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(osmira::schema::quoted(column), quotedTable(table)),
            {QString::number(rowId)});
    }

    // Another program's write, through a connection of its own.
    void writeElsewhere(const QString& sqliteText, const std::vector<Value>& values) const
    {
        m_shop.writeElsewhere(sqliteText, values);
    }

    qint64 count(const char* table) const
    {
        return m_shop.peek(QStringLiteral("SELECT count(*) FROM %1").arg(quotedTable(table)), {})->toLongLong();
    }

    qint64 lastRowId(const char* table) const
    {
        return m_shop.peek(QStringLiteral("SELECT max(rowid) FROM %1").arg(quotedTable(table)), {})
            .value_or(QStringLiteral("0"))
            .toLongLong();
    }

    static qint64 insert(SQLite::Database& db, const char* table, const Values& values)
    {
        QStringList columns, holes;
        for (const auto& [column, value] : values) {
            columns << osmira::schema::quoted(column);
            holes << QStringLiteral("?");
        }
        SQLite::Statement st(db, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                     .arg(quotedTable(table), columns.join(u','), holes.join(u','))
                                     .toStdString());
        int slot = 1;
        for (const auto& [column, value] : values) {
            if (value)
                st.bind(slot++, value->toStdString());
            else
                st.bind(slot++);
        }
        st.exec();
        return db.getLastInsertRowid();
    }

    static QString quotedTable(const char* table) { return osmira::schema::quoted(QString::fromUtf8(table)); }

private:
    osmira::test::StoreUnderTest m_shop;
    std::unique_ptr<osmira::Database> m_db;
};
