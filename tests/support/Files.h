#pragma once

#include "data/Schema.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <SQLiteCpp/SQLiteCpp.h>

// Files as another program sees them: the bytes, and every row of a shop file's table.
namespace osmira::test {

inline const QString kNull = QStringLiteral("<null>"); // a column without a value, told apart from ''

inline void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write test file");
}

inline QByteArray readBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// Every row of a table in row order, each column as stored text (kNull for no value).
inline QList<QStringList> tableRows(const QString& path, const QString& table)
{
    SQLite::Database db(QFile::encodeName(path).toStdString(), SQLite::OPEN_READONLY);
    QStringList columns;
    for (const auto& c : schema::table(table).columns)
        columns << schema::quoted(c.name);
    SQLite::Statement st(db, QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid")
                                 .arg(columns.join(QStringLiteral(", ")), schema::quoted(table))
                                 .toStdString());
    QList<QStringList> rows;
    while (st.executeStep()) {
        QStringList row;
        for (int i = 0; i < st.getColumnCount(); ++i) {
            const SQLite::Column c = st.getColumn(i);
            row << (c.isNull() ? kNull : QString::fromUtf8(c.getText(), c.getBytes()));
        }
        rows << row;
    }
    return rows;
}

inline QString column(const QList<QStringList>& rows, int row, const QString& table, const QString& name)
{
    return rows.at(row).at(schema::table(table).indexOf(name));
}

} // namespace osmira::test
