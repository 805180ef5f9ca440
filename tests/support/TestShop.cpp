#include "support/TestShop.h"

#include "access/Passwords.h"
#include "data/Schema.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <stdexcept>

namespace osmira::test {

TestShop::TestShop()
{
    if (!dir.isValid())
        throw std::runtime_error("no temporary folder");
    db = Database::createNew(path());
}

TestShop::~TestShop() = default;

QString TestShop::path() const
{
    return dir.filePath(QString::fromUtf8(schema::kFileName));
}

qint64 TestShop::add(const QString& table, Cells cells)
{
    const auto& t = schema::table(table);
    QStringList cols, holes;
    for (const auto& [column, value] : cells) {
        cols << schema::quoted(column);
        holes << QStringLiteral("?");
    }
    const QString sql = cols.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(schema::quoted(table))
                                       : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                             .arg(schema::quoted(table), cols.join(", "), holes.join(", "));
    SQLite::Statement st(db->sql(), sql.toStdString());
    int slot = 1;
    for (const auto& [column, value] : cells) {
        const int index = t.indexOf(column);
        if (index < 0)
            throw std::invalid_argument("unknown column");
        const auto kind = t.columns[index].kind;
        if (value.isNull() || (value.isEmpty() && (kind == schema::Kind::Number || kind == schema::Kind::Date)))
            st.bind(slot++);
        else
            st.bind(slot++, value.toStdString());
    }
    st.exec();
    return db->sql().getLastInsertRowid();
}

qint64 TestShop::addOption(Cells cells)
{
    return add(QString::fromUtf8(schema::kOptions), cells);
}

qint64 TestShop::addFilm(Cells cells)
{
    return add(QString::fromUtf8(schema::kFilms), cells);
}

qint64 TestShop::addCustomer(Cells cells)
{
    return add(QString::fromUtf8(schema::kCustomers), cells);
}

qint64 TestShop::addDaily(Cells cells)
{
    return add(QString::fromUtf8(schema::kDaily), cells);
}

qint64 TestShop::addStaff(const QString& name, std::optional<QString> password)
{
    if (password)
        return addOption(
            {{QStringLiteral("員工姓名"), name}, {QStringLiteral("員工密碼"), passwords::hash(*password)}});
    return addOption({{QStringLiteral("員工姓名"), name}});
}

void TestShop::setSettingsPerson(const QString& name, std::optional<QString> password)
{
    if (rowCount(QString::fromUtf8(schema::kOptions)) == 0)
        addOption({});
    SQLite::Statement st(
        db->sql(), QStringLiteral("UPDATE %1 SET %2 = ?, %3 = ? WHERE rowid = (SELECT min(rowid) FROM %1)")
                       .arg(schema::quoted(QString::fromUtf8(schema::kOptions)),
                            schema::quoted(QStringLiteral("設定人員")), schema::quoted(QStringLiteral("設定人員密碼")))
                       .toStdString());
    st.bind(1, name.toStdString());
    if (password)
        st.bind(2, passwords::hash(*password).toStdString());
    else
        st.bind(2);
    st.exec();
}

std::optional<QString> TestShop::cell(const QString& table, const QString& column, qint64 rowId) const
{
    SQLite::Database file(path().toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement st(file, QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?")
                                   .arg(schema::quoted(column), schema::quoted(table))
                                   .toStdString());
    st.bind(1, static_cast<int64_t>(rowId));
    if (!st.executeStep() || st.getColumn(0).isNull())
        return std::nullopt;
    return QString::fromUtf8(st.getColumn(0).getText());
}

std::optional<QString> TestShop::cellWhere(const QString& table, const QString& column, const QString& keyColumn,
                                           const QString& key) const
{
    SQLite::Database file(path().toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement st(file, QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? ORDER BY rowid LIMIT 1")
                                   .arg(schema::quoted(column), schema::quoted(table), schema::quoted(keyColumn))
                                   .toStdString());
    st.bind(1, key.toStdString());
    if (!st.executeStep() || st.getColumn(0).isNull())
        return std::nullopt;
    return QString::fromUtf8(st.getColumn(0).getText());
}

qint64 TestShop::rowCount(const QString& table) const
{
    SQLite::Database file(path().toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement st(file, QStringLiteral("SELECT count(*) FROM %1").arg(schema::quoted(table)).toStdString());
    st.executeStep();
    return st.getColumn(0).getInt64();
}

} // namespace osmira::test
