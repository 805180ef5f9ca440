/*
 * Decides whether a clerk, film or member may be removed, removes them, and words the questions
 * and results shown. Each refusal function returns an empty text when removal may go ahead and a
 * sentence naming the reason otherwise; each remove function throws JobError with that sentence.
 * removeClerk and removeFilm check again inside their transaction; removeMember checks the row it
 * was given before its transaction opens. Films out are told from the members' rentals logs as
 * logs::rentalEntries reads them.
 */
#include "jobs/Removals.h"

#include "data/Criterion.h"
#include "data/Shop.h"
#include "jobs/JobError.h"
#include "jobs/ShopTables.h"
#include "shop/CustomerLogs.h"
#include "shop/ShopText.h"

namespace osmira::jobs {

namespace {

namespace o = schema::options;
namespace f = schema::films;
namespace c = schema::customers;

const schema::Table& options()
{
    return schemaTable(ShopTable::Options);
}

const schema::Table& films()
{
    return schemaTable(ShopTable::Films);
}

const schema::Table& customers()
{
    return schemaTable(ShopTable::Customers);
}

QString textOf(const schema::Table& table, const Store::Row& row, const QString& column)
{
    return row.texts.value(table.indexOf(column));
}

// The films a rentals log holds out, as the desk's return scan would find them.
std::vector<logs::LogEntry> filmsOut(const Store::Row& member)
{
    return logs::rentalEntries(textOf(customers(), member, c::kRentalsLog));
}

// Whether a rentals-log entry may stand for the title: read as that title, or unreadable and beginning with it
// (its film cannot be told for sure, so it is taken as out).
bool entryShows(const logs::LogEntry& entry, const QString& title)
{
    // An unreadable entry only needs to begin with the title, so for a title 星 an unreadable entry
    // 星際… also counts as out.
    return entry.readable ? entry.title == title : entry.text.startsWith(title);
}

} // namespace

QString clerkRemovalRefusal(Shop& db, const QString& name)
{
    Store& store = db.store();
    const QString clerk = name.trimmed();
    // The name is trimmed before lookup, so a name typed with spaces around it finds the clerk; an
    // empty name is always refused as not found.
    const auto row = store.find(options(), Criterion::equal(o::kClerk, clerk), false);
    if (clerk.isEmpty() || !row)
        return QStringLiteral("找不到店員「%1」。").arg(clerk);
    // The settings person keeps the shop; as a clerk too they would lose the desk's sign-in and keep the back office.
    const auto first = store.move(options(), Store::Move::First);
    const QString settings = first ? textOf(options(), *first, o::kSettingsPerson).trimmed() : QString();
    // The settings person is read from the first options row, and both names go through foldedText
    // before they are compared.
    if (!settings.isEmpty() && foldedText(settings) == foldedText(clerk))
        return QStringLiteral("「%1」是設定人員，不能當作店員刪除。").arg(clerk);
    // A shop without a clerk cannot open the desk: somebody must be able to sign in.
    const QStringList clerks = store.listColumn(options(), options().indexOf(o::kClerk));
    // Fewer than two entries in the clerk column means this clerk is the only one left.
    if (clerks.size() <= 1)
        return QStringLiteral("「%1」是本店最後一位店員，刪除後櫃台就沒有人能登入；請先新增另一位店員。").arg(clerk);
    return {};
}

void removeClerk(Shop& db, const QString& name)
{
    Store& store = db.store();
    // The refusal is checked again inside the transaction, so what it saw is what is written.
    Transaction tx(store);
    if (const QString refusal = clerkRemovalRefusal(db, name); !refusal.isEmpty())
        throw JobError(refusal);
    // Found again by the trimmed name; the refusal above guarantees a row.
    const auto row = store.find(options(), Criterion::equal(o::kClerk, name.trimmed()), false);
    const int nameColumn = options().indexOf(o::kClerk);
    const int passwordColumn = options().indexOf(o::kClerkPassword);
    bool onlyTheClerk = true;
    // Every column other than the name and password is checked: any text there keeps the row.
    for (int i = 0; i < static_cast<int>(row->texts.size()); ++i)
        if (i != nameColumn && i != passwordColumn && !row->texts.at(i).isEmpty())
            onlyTheClerk = false;
    if (onlyTheClerk)
        store.remove(options(), row->id, row->texts);
    else
        store.update(options(), row->id,
                     {{nameColumn, row->texts.at(nameColumn), QString()},
                      {passwordColumn, row->texts.at(passwordColumn), QString()}});
    tx.commit();
}

QString filmRemovalRefusal(Shop& db, const Store::Row& film)
{
    const QString title = textOf(films(), film, f::kTitle);
    // With an empty title the contains test below would match every log, so it is passed over.
    if (title.isEmpty())
        return {}; // no entry can name a film without a title
    QString holder;
    const int member = customers().indexOf(c::kMember);
    const int rentals = customers().indexOf(c::kRentalsLog);
    // values holds the requested columns in order: values[0] the member, values[1] the rentals
    // log.
    db.store().scanRows(customers(), {member, rentals}, [&](Store::RowId, const Store::Values& values) {
        if (!values[1] || !values[1]->contains(title))
            return true; // most logs are passed over without being read
        for (const logs::LogEntry& entry : logs::rentalEntries(*values[1]))
            if (entryShows(entry, title)) {
                holder = values[0].value_or(QString());
                // Returning false ends the scan at the first member holding the film.
                return false;
            }
        return true;
    });
    // holder stays null when no log showed the title.
    if (holder.isNull())
        return {};
    return QStringLiteral("影片「%1」還在會員「%2」的租片記錄中（尚未歸還），不能刪除。").arg(title, holder);
}

void removeFilm(Shop& db, const Store::Row& film)
{
    Store& store = db.store();
    Transaction tx(store);
    if (const QString refusal = filmRemovalRefusal(db, film); !refusal.isEmpty())
        throw JobError(refusal);
    // Removed inside the same transaction as the check above.
    store.remove(films(), film.id, film.texts);
    tx.commit();
}

QString memberRemovalRefusal(const Store::Row& member)
{
    const auto out = filmsOut(member);
    if (out.empty())
        return {};
    QStringList titles;
    for (const logs::LogEntry& entry : out)
        titles << QStringLiteral("「%1」").arg(entry.readable ? entry.title : entry.text);
    return QStringLiteral("會員「%1」還有 %2 部影片未還（%3），不能刪除。")
        .arg(textOf(customers(), member, c::kMember))
        .arg(out.size())
        .arg(titles.join(QStringLiteral("、")));
}

QString memberRemovalQuestion(const Store::Row& member)
{
    // Empty or blank columns read （沒有）, so the owner sees each item even when there is nothing in
    // it.
    const auto text = [&](const QString& column) {
        const QString t = textOf(customers(), member, column).trimmed();
        return t.isEmpty() ? QStringLiteral("（沒有）") : t;
    };
    return QStringLiteral("要刪除會員「%1」（%2）嗎？刪除後無法復原，以下資料會一起刪除：\n\n"
                          "片數：%3\n租片記錄：%4\n還片記錄：%5\n附註：%6")
        .arg(textOf(customers(), member, c::kMember), text(c::kName), text(c::kPoints), text(c::kRentalsLog),
             text(c::kReturnsLog), text(schema::customers::kRemarks));
}

QString filmRemovalQuestion(const Store::Row& film)
{
    return QStringLiteral("要刪除影片「%1」（條碼 %2）嗎？刪除後無法復原。")
        .arg(textOf(films(), film, f::kTitle), textOf(films(), film, f::kBarcode));
}

QString clerkRemovalQuestion(const QString& name)
{
    return QStringLiteral("要刪除店員「%1」嗎？刪除後這位店員就不能在櫃台或後台登入。").arg(name.trimmed());
}

void removeMember(Shop& db, const Store::Row& member)
{
    // Checked against the row as read, before the transaction opens; no shop read is needed, since
    // the row's own rentals log decides.
    if (const QString refusal = memberRemovalRefusal(member); !refusal.isEmpty())
        throw JobError(refusal);
    Store& store = db.store();
    Transaction tx(store);
    store.remove(customers(), member.id, member.texts);
    tx.commit();
}

QString clerkRemovedText(const QString& name)
{
    return QStringLiteral("已刪除店員「%1」。").arg(name.trimmed());
}

QString filmRemovedText(const Store::Row& film)
{
    return QStringLiteral("已刪除影片「%1」。").arg(textOf(films(), film, f::kTitle));
}

QString memberRemovedText(const Store::Row& member)
{
    return QStringLiteral("已刪除會員「%1」。").arg(textOf(customers(), member, c::kMember));
}

} // namespace osmira::jobs
