/*
 * Writes barcode labels for films or members as a PDF. It insists on exactly one of --films or
 * --members and on --pdf naming a file, not "-". It requires a --start of 1 or more and refuses to
 * overwrite without --force. It then opens the shop, picks the label stock from the options or the
 * shop's setting, and builds the labels. They are written aside through OutputFile and committed
 * only after writeLabelsPdf returns.
 */
#include "admin/Arguments.h"
#include "admin/Commands.h"
#include "admin/Console.h"
#include "data/Shop.h"
#include "jobs/JobError.h"
#include "reports/Labels.h"
#include "jobs/ShopSettings.h"
#include "jobs/Targets.h"

// `labels`: barcode labels of films or member cards as a PDF, on the shop's label stock or the one named.
namespace osmira::admin {

using namespace jobs;
using namespace reports;

namespace {

// 「all」 for every row; otherwise the keys, separated by commas.
QStringList keysOption(const QString& value)
{
    // An empty list is returned for "all". Blank keys are dropped, so "a,,b" gives "a" and "b",
    // while " , " leaves nothing and is refused.
    if (value == QLatin1String("all"))
        return {};
    QStringList keys;
    for (const QString& key : value.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (const QString k = key.trimmed(); !k.isEmpty())
            keys << k;
    if (keys.isEmpty())
        throw UsageError(QStringLiteral("請在 --films 或 --members 後面寫出條碼或客戶編號（以逗號分開），或寫 all。"));
    return keys;
}

LabelStock chosenStock(const Arguments& args, Shop& db)
{
    const bool sheet = args.given.count(QStringLiteral("--sheet")) > 0;
    const bool roll = args.given.count(QStringLiteral("--roll")) > 0;
    // --sheet and --roll together are refused.
    if (sheet && roll)
        throw UsageError(QStringLiteral("--sheet 和 --roll 只能選一個。"));
    QString setting;
    if (sheet)
        setting = args.values.value(QStringLiteral("--sheet"));
    else if (roll)
        setting = QStringLiteral("捲筒 ") + args.values.value(QStringLiteral("--roll"));
    else
        setting = readShopSettings(db.store()).value(setting::kLabelStock);
    const auto stock = labelStockFromSetting(setting);
    // An unknown stock is refused, and the message lists every sheet name from labelSheets()
    // joined by 、.
    if (!stock) {
        QStringList names;
        for (const LabelSheet& s : labelSheets())
            names << s.name;
        throw UsageError(QStringLiteral("不認識的標籤紙「%1」。可用的有：%2；或 --roll 寬x高（毫米）。")
                             .arg(setting, names.join(QStringLiteral("、"))));
    }
    return *stock;
}

} // namespace

int labelsCommand(const Arguments& args, Console& console)
{
    expectWords(args, 1);
    allowOnly(args, {QStringLiteral("--films"), QStringLiteral("--members"), QStringLiteral("--pdf"),
                     QStringLiteral("--sheet"), QStringLiteral("--roll"), QStringLiteral("--start"),
                     QStringLiteral("--force")});
    const bool films = args.given.count(QStringLiteral("--films")) > 0;
    // films equal to the --members test means both or neither was given; either case, or a missing
    // --pdf, shows the usage line.
    if (films == (args.given.count(QStringLiteral("--members")) > 0) || !args.given.count(QStringLiteral("--pdf")))
        throw UsageError(usageLine(QStringLiteral("labels")));
    const QString target = args.values.value(QStringLiteral("--pdf"));
    if (target == QLatin1String("-"))
        throw UsageError(QStringLiteral("標籤必須寫到 PDF 檔案，不能輸出到螢幕。"));
    int start = 1;
    if (args.given.count(QStringLiteral("--start"))) {
        bool ok = false;
        start = args.values.value(QStringLiteral("--start")).toInt(&ok);
        if (!ok || start < 1)
            throw UsageError(QStringLiteral("--start 必須是從 1 起算的標籤位置。"));
    }
    const bool force = args.given.count(QStringLiteral("--force")) > 0;
    // The target is checked before the shop is opened.
    refuseOverwrite(target, args.file, force);

    auto db = Shop::openExisting(args.file);
    LabelStock stock = chosenStock(args, *db);
    // Checked only after the stock is chosen, since the stock may come from the shop's setting
    // rather than an option.
    if (args.given.count(QStringLiteral("--start")) && !stock.sheet)
        throw UsageError(QStringLiteral("捲筒標籤一頁一張，沒有 --start。"));
    // For roll stock startAt stays 1, because --start was refused above.
    stock.startAt = start;
    const std::vector<Label> labels =
        films ? filmLabels(*db, keysOption(args.values.value(QStringLiteral("--films"))))
              : memberLabels(*db, keysOption(args.values.value(QStringLiteral("--members"))));
    if (labels.empty())
        throw JobError(films ? QStringLiteral("本店還沒有影片，沒有標籤可印。")
                             : QStringLiteral("本店還沒有客戶，沒有標籤可印。"));
    // Written aside and put in place when complete, as a report's PDF: an interrupted run leaves no half a file.
    OutputFile out(target, args.file, force);
    writeLabelsPdf(labels, stock, out.device(), QStringLiteral("osmira-admin"));
    out.commit();
    console.print(QStringLiteral("已寫出 %1 張標籤到「%2」。").arg(labels.size()).arg(target));
    return kSuccess;
}

} // namespace osmira::admin
