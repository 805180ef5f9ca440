/*
 * Runs three commands against the shop's store. settings show prints the fixed setting keys and
 * the option-list rows. settings set saves one key through saveShopPage. expense books one cash
 * entry, dated today, through bookCashEntry. Each opens the existing shop itself, and any job
 * refusals become one JobError, so nothing is reported as done.
 */
#include "admin/Commands.h"

#include "admin/Arguments.h"
#include "admin/Console.h"
#include "data/Shop.h"
#include "jobs/CashBook.h"
#include "jobs/JobError.h"
#include "jobs/ShopOptions.h"
#include "shop/ShopText.h"

#include <QDate>

// `settings show`, `settings set` and `expense`: the shop's own settings and lists as 本店設定 keeps them, and the
// shop's takings and expenses as 收支登記 books them, by the same jobs and in the same sentences.
namespace osmira::admin {

using namespace jobs;

namespace {

// The only keys settings show prints and settings set accepts, in this order; as a function-local
// static the list is built once.
const QStringList& settingKeys()
{
    static const QStringList keys = {setting::kShopName,      setting::kAddress,     setting::kTelephone,
                                     setting::kNewFilmPeriod, setting::kNewFilmDays, setting::kOldFilmDays,
                                     setting::kCloseSlipPaper};
    return keys;
}

} // namespace

int shopSettingsShow(const Arguments& args, Console& console)
{
    expectWords(args, 2);
    allowOnly(args, {});
    auto db = Shop::openExisting(args.file);
    const ShopPage page = readShopPage(db->store());
    for (const QString& key : settingKeys()) {
        // A missing key and an empty value both print as not set.
        const QString value = page.settings.value(key);
        console.print(QStringLiteral("%1：%2").arg(key, value.isEmpty() ? QStringLiteral("（未設定）") : value));
    }
    console.print(QString());
    console.print(QStringLiteral("說明選項的清單（第幾列：%1）").arg(listColumns().join(QStringLiteral("、"))));
    // Rows are numbered from 1, and empty cells are shown as "-" so that blanks keep their place
    // in the joined line.
    for (std::size_t i = 0; i < page.rows.size(); ++i) {
        QStringList cells = page.rows[i].values;
        for (QString& c : cells)
            if (c.isEmpty())
                c = QStringLiteral("-");
        console.print(QStringLiteral("%1：%2").arg(i + 1).arg(cells.join(QStringLiteral("、"))));
    }
    return kSuccess;
}

int shopSettingsSet(const Arguments& args, Console& console)
{
    expectWords(args, 4);
    allowOnly(args, {});
    const QString key = args.words.at(2);
    if (!settingKeys().contains(key))
        throw UsageError(
            QStringLiteral("沒有「%1」這個設定。可以設定的是：%2").arg(key, settingKeys().join(QStringLiteral("、"))));
    auto db = Shop::openExisting(args.file);
    const QString read = readShopSettings(db->store()).value(key);
    // Saves a page holding just this one setting change: the key, the value read just before, and
    // the new word.
    const auto refusals = saveShopPage(db->store(), {{{key, read, args.words.at(3)}}, {}});
    // Any refusal stops here with all reasons joined into one JobError, and the confirmation is
    // not printed.
    if (!refusals.empty()) {
        Refusals reasons;
        for (const PageRefusal& r : refusals)
            reasons.push_back(r.refusal);
        throw JobError(joinedReasons(reasons));
    }
    // Read back after saving, so the message shows what was stored rather than the word typed.
    const QString now = readShopSettings(db->store()).value(key);
    console.print(QStringLiteral("已設定「%1」：%2").arg(key, now.isEmpty() ? QStringLiteral("（未設定）") : now));
    return kSuccess;
}

int expenseCommand(const Arguments& args, Console& console)
{
    expectWords(args, 2);
    allowOnly(args, {QStringLiteral("--received"), QStringLiteral("--paid"), QStringLiteral("--clerk")});
    // Amounts and clerk come from options and are empty when absent; the entry is dated with
    // today's date.
    const CashEntry entry{args.words.at(1), args.values.value(QStringLiteral("--received")),
                          args.values.value(QStringLiteral("--paid")), args.values.value(QStringLiteral("--clerk")),
                          QDate::currentDate()};
    auto db = Shop::openExisting(args.file);
    const Refusals refusals = bookCashEntry(db->store(), entry);
    if (!refusals.empty())
        throw JobError(QStringLiteral("沒有登記：") + joinedReasons(refusals));
    // Shows the received amount when one was given, otherwise the amount paid out.
    console.print(QStringLiteral("已登記 %1「%2」%3，%4。")
                      .arg(text::dateText(entry.day), entry.description.trimmed(),
                           entry.received.trimmed().isEmpty() ? QStringLiteral("支出 %1").arg(entry.paidOut.trimmed())
                                                              : QStringLiteral("收到 %1").arg(entry.received.trimmed()),
                           entry.clerk.trimmed()));
    return kSuccess;
}

} // namespace osmira::admin
