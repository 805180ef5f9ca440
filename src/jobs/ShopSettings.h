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
