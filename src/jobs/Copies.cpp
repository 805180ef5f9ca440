/*
 * Makes numbered copies of a film. Each copy takes the film's values with a fresh barcode built
 * from the shop's prefix and running number, and the number is saved back in the same transaction.
 * unprintableBarcode and isEan13 check barcodes for the label printer and for the EAN-13 check
 * digit.
 */
#include "jobs/Copies.h"

#include "data/Schema.h"
#include "data/Shop.h"
#include "jobs/JobError.h"
#include "jobs/RowRules.h"
#include "jobs/ShopSettings.h"
#include "jobs/ShopTables.h"

namespace osmira::jobs {

namespace {

constexpr int kMostCopies = 999;
constexpr int kDigits = 6;

} // namespace

QString seriesBarcode(const QString& prefix, qint64 number)
{
    // Prefix "F" with 42 gives "F000042". A number longer than six digits is kept whole, not cut.
    return prefix + QString::number(number).rightJustified(kDigits, QLatin1Char('0'));
}

std::vector<Store::Row> addCopies(Shop& db, const Store::Row& film, int count)
{
    if (count < 1 || count > kMostCopies)
        throw JobError(QStringLiteral("拷貝數量必須是 1 到 %1。").arg(kMostCopies));
    Store& store = db.store();
    const schema::Table& films = schemaTable(ShopTable::Films);
    const int barcodeColumn = films.indexOf(schema::films::kBarcode);

    Transaction tx(store);
    const ShopSettings settings = readShopSettings(store);
    const QString prefix = settings.value(setting::kBarcodePrefix);
    if (const QString why = unprintableBarcode(seriesBarcode(prefix, 0)); !why.isEmpty())
        throw JobError(QStringLiteral("本店設定的條碼字首「%1」不能用：%2").arg(prefix, why));
    const QString nextText = settings.value(setting::kBarcodeNext);
    bool isNumber = true;
    qint64 next = nextText.isEmpty() ? 1 : nextText.toLongLong(&isNumber);
    if (!isNumber || next < 1)
        throw JobError(QStringLiteral("本店設定的條碼流水號「%1」不是正整數，請在列印設定改正。").arg(nextText));

    std::vector<Store::Row> added;
    // Barcodes already held are skipped, so more numbers than count can be used up. With next at
    // 5, count 2 and 5 taken, this uses 6 and 7 and saves 8.
    while (static_cast<int>(added.size()) < count) {
        const QString barcode = seriesBarcode(prefix, next++);
        if (store.find(films, Criterion::equal(schema::films::kBarcode, barcode), false))
            continue; // a film already holds it
        QStringList values = film.texts;
        values[barcodeColumn] = barcode;
        TypedRow row = addTypedRow(db, ShopTable::Films, values);
        if (!row.ok())
            throw JobError(QStringLiteral("拷貝沒有新增：%1").arg(joinedReasons(row.refusals)));
        added.push_back(*row.row);
    }
    // Saved only after every copy has been added, so a throw above leaves before the number is
    // written or committed.
    saveShopSettings(store, {{setting::kBarcodeNext, nextText, QString::number(next)}});
    tx.commit();
    return added;
}

QString unprintableBarcode(const QString& barcode)
{
    if (barcode.isEmpty())
        return QStringLiteral("沒有條碼，印不出標籤。");
    // Only ASCII 0x21 to 0x7E passes, with no space. Full-width forms get their own message, and
    // the first offending character decides.
    for (const QChar c : barcode) {
        if (c.unicode() >= 0x21 && c.unicode() <= 0x7e)
            continue;
        if (c.unicode() >= 0xff01 && c.unicode() <= 0xff5e)
            return QStringLiteral("條碼「%1」含有全形字「%2」：條碼機讀出的是半形字，櫃台會找不到這部影片。"
                                  "請先把條碼改成半形字再印。")
                .arg(barcode, c);
        return QStringLiteral("條碼「%1」含有條碼印不出的字「%2」（只能有英文字母、數字和半形符號）。").arg(barcode, c);
    }
    return QString();
}

bool isEan13(const QString& barcode)
{
    if (barcode.size() != 13)
        return false;
    int sum = 0;
    for (int i = 0; i < 13; ++i) {
        // isDigit also accepts digits of other scripts; the bound at '9' keeps ASCII only. The
        // weights alternate 1 and 3: for 4006381333931 the sum is 89, so the check digit is 1.
        if (!barcode.at(i).isDigit() || barcode.at(i).unicode() > '9')
            return false;
        if (i < 12)
            sum += (barcode.at(i).unicode() - '0') * (i % 2 ? 3 : 1);
    }
    return (10 - sum % 10) % 10 == barcode.at(12).unicode() - '0';
}

} // namespace osmira::jobs
