/*
 * Gives each test a new shop at the store location, created through Shop::createNew. Rows go in
 * through the shop's own store, which applies its value rules. Reads go through
 * StoreUnderTest::peek, which opens its own connection, so they show what was stored rather than
 * what the test's Shop holds.
 */
#include "support/TestShop.h"

#include "access/Passwords.h"
#include "data/Schema.h"

#include <stdexcept>

namespace osmira::test {

TestShop::TestShop()
{
    // Without a valid temporary folder, path() has no usable file location.
    if (!m_shop.valid())
        throw std::runtime_error("no temporary folder");
    m_db = Shop::createNew(path());
}

TestShop::~TestShop() = default;

void TestShop::reopen()
{
    // The old Shop is destroyed before the new one opens, so the two never hold the shop at the
    // same time.
    m_db.reset();
    m_db = Shop::openExisting(path());
}

qint64 TestShop::insert(const QString& table, const Values& values)
{
    const auto& t = schema::table(table);
    // Every slot starts empty; columns not named in values stay empty.
    Store::NewRow row(t.columns.size());
    for (const auto& [column, value] : values) {
        const int index = t.indexOf(column);
        if (index < 0)
            throw std::invalid_argument("unknown column");
        // A nullopt or a null QString leaves the slot empty, but an empty non-null text is passed
        // on to the store's rules.
        if (value && !value->isNull())
            row[static_cast<std::size_t>(index)] = value;
    }
    return m_db->store().insert(t, row);
}

qint64 TestShop::addOption(const Values& values)
{
    return insert(QString::fromUtf8(schema::kOptions), values);
}

qint64 TestShop::addFilm(const Values& values)
{
    return insert(QString::fromUtf8(schema::kFilms), values);
}

qint64 TestShop::addCustomer(const Values& values)
{
    return insert(QString::fromUtf8(schema::kCustomers), values);
}

qint64 TestShop::addDaily(const Values& values)
{
    return insert(QString::fromUtf8(schema::kDaily), values);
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
    // move(First) needs at least one row, so an empty options table first gets a blank one.
    if (count(options.name) == 0)
        addOption({});
    const auto first = m_db->store().move(options, Store::Move::First);
    const int nameColumn = options.indexOf(QStringLiteral("設定人員"));
    const int passwordColumn = options.indexOf(QStringLiteral("設定人員密碼"));
    // Each change gives the column, its current text and the new text; a nullopt password is
    // written as an empty QString.
    m_db->store().update(
        options, first->id,
        {{nameColumn, first->texts.at(nameColumn), name},
         {passwordColumn, first->texts.at(passwordColumn), password ? passwords::hash(*password) : QString()}});
}

std::unique_ptr<RecordCursor> TestShop::openCursor(const QString& table)
{
    auto cursor = std::make_unique<RecordCursor>(*m_db, table);
    cursor->open();
    return cursor;
}

TestShop::Value TestShop::value(const QString& table, qint64 rowId, const QString& column) const
{
    // Asking for the row first tells a missing row, returned as "<no such row>", apart from a row
    // whose column is null, returned as nullopt.
    const auto exists = m_shop.peek(QStringLiteral("SELECT 1 FROM %1 WHERE rowid = ?").arg(schema::quoted(table)),
                                    {QString::number(rowId)});
    if (!exists)
        return QStringLiteral("<no such row>");
    return m_shop.peek(
        QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(schema::quoted(column), schema::quoted(table)),
        {QString::number(rowId)});
}

qint64 TestShop::count(const QString& table) const
{
    // count(*) always returns one row with a value, so the optional is read without a check.
    return m_shop.peek(QStringLiteral("SELECT count(*) FROM %1").arg(schema::quoted(table)), {})->toLongLong();
}

qint64 TestShop::lastRowId(const QString& table) const
{
    // On an empty table max(rowid) is NULL, peek gives nullopt, and the result is 0.
    return m_shop.peek(QStringLiteral("SELECT max(rowid) FROM %1").arg(schema::quoted(table)), {})
        .value_or(QStringLiteral("0"))
        .toLongLong();
}

} // namespace osmira::test
