#include "jobs/ShopFile.h"

#include "access/Passwords.h"
#include "data/Shop.h"
#include "data/ShopLocation.h"
#include "jobs/JobError.h"
#include "jobs/ShopOptions.h"
#include "jobs/ShopTables.h"
#include "jobs/Targets.h"
#include "shop/ShopText.h"

namespace osmira::jobs {

namespace {

QString optionsName()
{
    return QString::fromUtf8(schema::kOptions);
}

void requireName(const QString& name)
{
    if (name.trimmed().isEmpty())
        throw JobError(QStringLiteral("姓名不可以是空的。"));
}

// A name given to a new account: nothing one cannot type at the sign-in, or see in a list.
void requireNewName(const QString& name)
{
    requireName(name);
    if (text::hasControlCharacter(name))
        throw JobError(QStringLiteral("姓名不可以含有換行、定位字元等控制字元。"));
}

void requirePassword(const QString& password)
{
    // A row without a password never signs in at the desk, so an empty one would lock the person out; nor can
    // anybody type a line break or a tab into the sign-in's box.
    if (password.isEmpty())
        throw JobError(QStringLiteral("密碼不可以是空的。"));
    if (text::hasControlCharacter(password))
        throw JobError(QStringLiteral("密碼不可以含有換行、定位字元等控制字元。"));
}

const schema::Table& optionsTable()
{
    return schema::table(optionsName());
}

} // namespace

void createShopFile(const QString& location, const std::function<void(Shop&)>& fill)
{
    refuseOccupiedShop(location);
    Shop::createShop(location, fill, newShopHooks(QString(), false, Writing::NewShop));
}

void initShopFile(const QString& path, const Account& settings, const Account& clerk)
{
    requireNewName(settings.name);
    requirePassword(settings.password);
    requireNewName(clerk.name);
    requirePassword(clerk.password);
    createShopFile(path, [&](Shop& db) {
        // One row for both, as in the demo shop: the sign-in opens on the first row, so the first clerk signs in
        // without moving the bar, and the settings sign-in reads only that row.
        const auto& options = schema::table(optionsName());
        Transaction tx(db.store());
        QStringList first(static_cast<qsizetype>(options.columns.size()));
        first[options.indexOf(QStringLiteral("設定人員"))] = settings.name.trimmed();
        first[options.indexOf(QStringLiteral("設定人員密碼"))] = passwords::hash(settings.password);
        first[options.indexOf(QStringLiteral("員工姓名"))] = clerk.name.trimmed();
        first[options.indexOf(QStringLiteral("員工密碼"))] = passwords::hash(clerk.password);
        {
            RowInserter(db.store(), options).insert(first);
        }
        // A new shop can sell a plan and book a description at once; the settings person changes them in 本店設定.
        addStarterSet(db.store());
        tx.commit();
    });
}

bool staffExists(Shop& db, const QString& name)
{
    return db.store()
        .find(optionsTable(), Criterion::equal(QStringLiteral("員工姓名"), name.trimmed()), false)
        .has_value();
}

void addStaff(Shop& db, const Account& clerk)
{
    requireNewName(clerk.name);
    requirePassword(clerk.password);
    const QString name = clerk.name.trimmed();
    Transaction tx(db.store());
    if (staffExists(db, name))
        throw JobError(QStringLiteral("已經有員工「%1」；要換密碼請用 staff passwd。").arg(name));
    const auto& options = optionsTable();
    QStringList row(static_cast<qsizetype>(options.columns.size()));
    row[options.indexOf(QStringLiteral("員工姓名"))] = name;
    row[options.indexOf(QStringLiteral("員工密碼"))] = passwords::hash(clerk.password);
    RowInserter(db.store(), options).insert(row);
    tx.commit();
}

void changeStaffPassword(Shop& db, const Account& clerk)
{
    requireName(clerk.name);
    requirePassword(clerk.password);
    const QString name = clerk.name.trimmed();
    const auto& options = optionsTable();
    Transaction tx(db.store());
    const auto first = db.store().find(options, Criterion::equal(QStringLiteral("員工姓名"), name), false);
    if (!first)
        throw JobError(QStringLiteral("找不到員工「%1」。").arg(name));
    const int password = options.indexOf(QStringLiteral("員工密碼"));
    db.store().update(options, first->id, {{password, first->texts.at(password), passwords::hash(clerk.password)}});
    tx.commit();
}

void setSettingsPerson(Shop& db, const Account& person)
{
    requireNewName(person.name);
    requirePassword(person.password);
    const auto& options = optionsTable();
    const int nameColumn = options.indexOf(QStringLiteral("設定人員"));
    const int passwordColumn = options.indexOf(QStringLiteral("設定人員密碼"));
    const QString hashed = passwords::hash(person.password);
    Transaction tx(db.store());
    if (const auto first = db.store().move(options, Store::Move::First)) {
        db.store().update(options, first->id,
                          {{nameColumn, first->texts.at(nameColumn), person.name.trimmed()},
                           {passwordColumn, first->texts.at(passwordColumn), hashed}});
    } else {
        QStringList row(static_cast<qsizetype>(options.columns.size()));
        row[nameColumn] = person.name.trimmed();
        row[passwordColumn] = hashed;
        RowInserter(db.store(), options).insert(row);
    }
    tx.commit();
}

} // namespace osmira::jobs
