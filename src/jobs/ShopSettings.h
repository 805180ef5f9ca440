#pragma once

#include <QHash>
#include <QString>

namespace osmira {
class Store;
}

// The shop's own settings (schema::kShopSettings): its name, address and telephone, and whatever else belongs to the
// shop rather than to a clerk or a desk. Kept in the shop, so every desk, back office and branch reads the same.
namespace osmira::jobs {

namespace setting {
inline const QString kShopName = QStringLiteral("店名");
inline const QString kAddress = QStringLiteral("地址");
inline const QString kTelephone = QStringLiteral("電話");
// The desk's rental periods, which its boxes start with at every run (the settings sign-in still changes them for
// that run): the new-film period, and the contract days of a new and of an older film. Empty: the desk's own 30, 2, 3.
inline const QString kNewFilmPeriod = QStringLiteral("新片期限");
inline const QString kNewFilmDays = QStringLiteral("新片租日");
inline const QString kOldFilmDays = QStringLiteral("舊片租日");
// The paper the day close's slip is printed on: kPaperA4 (also when empty) or kPaperReceipt.
inline const QString kCloseSlipPaper = QStringLiteral("日結單紙張");
inline const QString kPaperA4 = QStringLiteral("A4");
inline const QString kPaperReceipt = QStringLiteral("80mm");
// New copies' barcodes: the prefix, and the running number the next copy takes (1 when never saved). The number only
// ever rises, so a barcode once given is never given again (jobs/Copies.h).
inline const QString kBarcodePrefix = QStringLiteral("條碼字首");
inline const QString kBarcodeNext = QStringLiteral("條碼流水號");
// The A4 label sheet the shop buys (a name of reports::labelSheets()), or a label printer's roll written as
// 「捲筒 寬×高」 in millimetres; the first sheet of the table when never saved.
inline const QString kLabelStock = QStringLiteral("標籤紙");
} // namespace setting

// The settings as they stand: a setting never saved reads as the empty text.
class ShopSettings {
public:
    QString value(const QString& key) const { return m_values.value(key); }
    bool has(const QString& key) const { return m_values.contains(key); }
    const QHash<QString, QString>& values() const { return m_values; }

private:
    friend ShopSettings readShopSettings(Store& store);
    QHash<QString, QString> m_values;
};

// Nothing in a shop that has no settings table yet (made by an earlier version). Throws DataError when the shop cannot
// be read.
ShopSettings readShopSettings(Store& store);

// One setting's change: what the writer was shown, and what it saves.
struct SettingChange {
    QString key;
    QString read;
    QString value;
};

// Saves the changes as one transaction, which first adds the settings table to a shop that lacks it. Each setting must
// still hold what its writer read (another back office may have saved meanwhile); otherwise nothing is written and
// DataError (ChangedElsewhere) names the setting. A change whose value equals what was read writes nothing. Returns
// the settings as they stand after.
ShopSettings saveShopSettings(Store& store, const QList<SettingChange>& changes);

} // namespace osmira::jobs
