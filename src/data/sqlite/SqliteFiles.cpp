#include "data/sqlite/SqliteFiles.h"
#include "data/Schema.h"

#include <QByteArray>
#include <QFile>

// What the rest of the data library knows of an SQLite file: its signature, its side files, the statements of a
// new shop file.
namespace osmira::sqlite {

namespace {

QString sqlType(const schema::Column& c)
{
    switch (c.kind) {
    case schema::Kind::Number:
        return QStringLiteral("NUMERIC");
    case schema::Kind::Text:
        return c.searched ? QStringLiteral("TEXT COLLATE NOCASE") : QStringLiteral("TEXT");
    case schema::Kind::Date:
    case schema::Kind::LongText:
        break;
    }
    return QStringLiteral("TEXT");
}

// AUTOINCREMENT: a row id is never handed out twice, so row order is insertion order for good.
schema::TableDdl fileDdl()
{
    return {QStringLiteral("id INTEGER PRIMARY KEY AUTOINCREMENT"), &sqlType,
            [](const QString& column) { return column; }};
}

} // namespace

DataError alreadyThere(const QString& fileName)
{
    return DataError(DataError::Kind::Exists, QStringLiteral("檔案「%1」已經存在，不會覆寫。").arg(fileName));
}

bool looksLikeSqlite(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    return f.read(16) == QByteArray("SQLite format 3\0", 16);
}

QStringList sideFiles(const QString& path)
{
    return {path + QStringLiteral("-journal"), path + QStringLiteral("-wal"), path + QStringLiteral("-shm")};
}

void removeWithSideFiles(const QString& path)
{
    QFile::remove(path);
    for (const QString& side : sideFiles(path))
        QFile::remove(side);
}

QStringList createStatements()
{
    return schema::createStatements(fileDdl());
}

QStringList addTableStatements(const schema::Table& table)
{
    return schema::tableStatements(fileDdl(), table, true);
}

} // namespace osmira::sqlite
