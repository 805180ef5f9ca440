#include "jobs/Members.h"

#include "data/Criterion.h"
#include "data/Shop.h"
#include "jobs/ShopTables.h"

#include <array>

namespace osmira::jobs {

namespace {

namespace c = schema::customers;

const schema::Table& customers()
{
    return schemaTable(ShopTable::Customers);
}

// The owner's columns, in the order MemberDetails holds them.
const std::array<QString, 4>& ownerColumns()
{
    static const std::array<QString, 4> columns = {c::kMember, c::kTelephone, c::kName, c::kAddress};
    return columns;
}

std::array<QString, 4> texts(const MemberDetails& d)
{
    return {d.member, d.telephone, d.name, d.address};
}

// The row the rules see: the desk's columns as they were (none for a new member), the owner's as typed.
QStringList typedRow(const Store::Row* was, const MemberDetails& details)
{
    QStringList values = was ? was->texts : QStringList(static_cast<qsizetype>(customers().columns.size()));
    const auto typed = texts(details);
    for (std::size_t i = 0; i < typed.size(); ++i)
        values[customers().indexOf(ownerColumns()[i])] = typed[i];
    return values;
}

} // namespace

MemberDetails memberDetails(const Store::Row& member)
{
    const auto at = [&](const QString& column) { return member.texts.value(customers().indexOf(column)); };
    return {at(c::kMember), at(c::kTelephone), at(c::kName), at(c::kAddress)};
}

MemberSave addMember(Shop& db, const MemberDetails& details)
{
    const TypedRow added = addTypedRow(db, ShopTable::Customers, typedRow(nullptr, details));
    return {added.refusals, added.row, false};
}

MemberSave editMember(Shop& db, const Store::Row& was, const MemberDetails& details)
{
    Store& store = db.store();
    // The key is found free and the row written in one transaction: no other desk takes the number in between.
    Transaction tx(store);
    const int key = customers().indexOf(c::kMember);
    const TypedRow checked = checkTypedRow(db, ShopTable::Customers, typedRow(&was, details), was.texts.value(key));
    MemberSave out;
    out.refusals = checked.refusals;
    if (!out.ok())
        return out;
    // Only the owner's columns are written: the desk's, even where the rules would write them another way (a
    // number in another form), stay exactly as the desk left them.
    std::vector<Store::Change> changes;
    for (const QString& name : ownerColumns()) {
        const int column = customers().indexOf(name);
        const QString& before = was.texts.at(column);
        const QString& now = checked.row->texts.at(column);
        if (before != now)
            changes.push_back({column, before, now});
    }
    if (changes.empty()) {
        out.unchanged = true;
        out.saved = was;
        return out;
    }
    store.update(customers(), was.id, changes);
    tx.commit();
    out.saved = store.row(customers(), was.id);
    return out;
}

std::optional<Store::Row> findMember(Shop& db, const QString& member)
{
    const QString key = member.trimmed();
    if (key.isEmpty())
        return std::nullopt;
    return db.store().find(customers(), Criterion::equal(c::kMember, key), false);
}

QString memberAddedText(const QString& member)
{
    return QStringLiteral("已新增會員「%1」，櫃台下次查詢就找得到。").arg(member);
}

QString memberSavedText(const QString& member)
{
    return QStringLiteral("已儲存會員「%1」的資料。").arg(member);
}

QString memberUnchangedText()
{
    return QStringLiteral("沒有變更，不必儲存。");
}

QString noSuchMemberText(const QString& member)
{
    return QStringLiteral("找不到會員「%1」。").arg(member);
}

} // namespace osmira::jobs
