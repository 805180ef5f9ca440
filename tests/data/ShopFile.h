#pragma once

#include "data/Database.h"
#include "data/Schema.h"

#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <SQLiteCpp/SQLiteCpp.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

// A fresh shop file in a temporary folder for one test, with plain bound statements to put rows in and to look
// at what reached the file.
class ShopFile {
public:
    using Value = std::optional<QString>; // nullopt: the column holds no value
    using Values = std::vector<std::pair<QString, Value>>;

    ShopFile()
    {
        QVERIFY(m_dir.isValid());
        m_db = osmira::Database::createNew(path());
    }

    QString path() const { return m_dir.filePath(QString::fromUtf8(osmira::schema::kFileName)); }
    QString folder() const { return m_dir.path(); }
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

    // What another program sees in the file right now: its own connection, its own read.
    Value value(const char* table, qint64 rowId, const QString& column) const
    {
        SQLite::Database other(path().toStdString(), SQLite::OPEN_READONLY);
        SQLite::Statement st(other, QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?")
                                        .arg(osmira::schema::quoted(column), quotedTable(table))
                                        .toStdString());
        st.bind(1, static_cast<int64_t>(rowId));
        if (!st.executeStep())
            return QStringLiteral("<no such row>");
        if (st.getColumn(0).isNull())
            return std::nullopt;
        return QString::fromStdString(st.getColumn(0).getString());
    }

    qint64 count(const char* table) const
    {
        SQLite::Database other(path().toStdString(), SQLite::OPEN_READONLY);
        SQLite::Statement st(other, QStringLiteral("SELECT count(*) FROM %1").arg(quotedTable(table)).toStdString());
        st.executeStep();
        return st.getColumn(0).getInt64();
    }

    qint64 lastRowId(const char* table) const
    {
        SQLite::Database other(path().toStdString(), SQLite::OPEN_READONLY);
        SQLite::Statement st(other, QStringLiteral("SELECT max(rowid) FROM %1").arg(quotedTable(table)).toStdString());
        st.executeStep();
        return st.getColumn(0).getInt64();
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
    QTemporaryDir m_dir;
    std::unique_ptr<osmira::Database> m_db;
};
