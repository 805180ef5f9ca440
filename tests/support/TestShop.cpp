#include "support/TestShop.h"

#include "access/Passwords.h"
#include "data/Schema.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <stdexcept>

namespace osmira::test {

TestShop::TestShop()
{
    if (!shop.valid())
        throw std::runtime_error("no temporary folder");
    db = Database::createNew(path());
}

TestShop::~TestShop() = default;

QString TestShop::path() const
{
    return shop.location();
}

qint64 TestShop::add(const QString& table, Cells cells)
{
    // Through the shop's own store, so a test's rows follow the same rules as every other writer's.
    const auto& t = schema::table(table);
    Store::NewRow row(t.columns.size());
    for (const auto& [column, value] : cells) {
        const int index = t.indexOf(column);
        if (index < 0)
            throw std::invalid_argument("unknown column");
        if (!value.isNull())
            row[static_cast<std::size_t>(index)] = value;
    }
    return db->store().insert(t, row);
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
    const auto& options = schema::table(QString::fromUtf8(schema::kOptions));
    if (rowCount(options.name) == 0)
        addOption({});
    const auto first = db->store().move(options, Store::Move::First);
    const int nameColumn = options.indexOf(QStringLiteral("設定人員"));
    const int passwordColumn = options.indexOf(QStringLiteral("設定人員密碼"));
    db->store().update(
        options, first->id,
        {{nameColumn, first->texts.at(nameColumn), name},
         {passwordColumn, first->texts.at(passwordColumn), password ? passwords::hash(*password) : QString()}});
}

std::optional<QString> TestShop::cell(const QString& table, const QString& column, qint64 rowId) const
{
    return shop.peek(
        QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(schema::quoted(column), schema::quoted(table)),
        {QString::number(rowId)});
}

std::optional<QString> TestShop::cellWhere(const QString& table, const QString& column, const QString& keyColumn,
                                           const QString& key) const
{
    return shop.peek(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? ORDER BY rowid LIMIT 1")
                         .arg(schema::quoted(column), schema::quoted(table), schema::quoted(keyColumn)),
                     {key});
}

qint64 TestShop::rowCount(const QString& table) const
{
    return shop.peek(QStringLiteral("SELECT count(*) FROM %1").arg(schema::quoted(table)), {})->toLongLong();
}

} // namespace osmira::test
