#include "jobs/ShopSettings.h"

#include "data/DataError.h"
#include "data/Schema.h"
#include "data/Store.h"

namespace osmira::jobs {

namespace {

namespace s = schema::shopsettings;

const schema::Table& settingsTable()
{
    return schema::table(QString::fromUtf8(schema::kShopSettings));
}

struct Stored {
    Store::RowId id = 0;
    QString value;
};

// The first row of each setting: two back offices saving a new setting at once may both add a row, and the first
// one is the setting from then on, for every reader and writer alike.
QHash<QString, Stored> readRows(Store& store)
{
    QHash<QString, Stored> rows;
    const schema::Table& t = settingsTable();
    if (!store.hasTable(t))
        return rows;
    store.scanRows(t, {t.indexOf(s::kKey), t.indexOf(s::kValue)}, [&](Store::RowId id, const Store::Values& v) {
        const QString key = v[0].value_or(QString());
        if (!key.isEmpty() && !rows.contains(key))
            rows.insert(key, {id, v[1].value_or(QString())});
        return true;
    });
    return rows;
}

DataError changedElsewhere(const QString& key)
{
    return DataError(DataError::Kind::ChangedElsewhere,
                     QStringLiteral("本店設定的「%1」已在別處（可能是另一個後台）改過，剛才的修改沒有存入。"
                                    "畫面已顯示最新的設定，請再做一次。")
                         .arg(key));
}

} // namespace

ShopSettings readShopSettings(Store& store)
{
    ShopSettings settings;
    const auto rows = readRows(store);
    for (auto it = rows.begin(); it != rows.end(); ++it)
        settings.m_values.insert(it.key(), it.value().value);
    return settings;
}

ShopSettings saveShopSettings(Store& store, const QList<SettingChange>& changes)
{
    const schema::Table& t = settingsTable();
    Transaction tx(store);
    store.addOwnTable(t);
    const auto rows = readRows(store);
    const int valueColumn = t.indexOf(s::kValue);
    bool added = false;
    for (const SettingChange& c : changes) {
        const auto it = rows.constFind(c.key);
        const QString now = it == rows.constEnd() ? QString() : it->value;
        if (now != c.read)
            throw changedElsewhere(c.key);
        if (c.value == c.read)
            continue;
        if (it == rows.constEnd()) {
            store.insert(t, {c.key, c.value});
            added = true;
            continue;
        }
        try {
            store.update(t, it->id, {{valueColumn, c.read, c.value}});
        } catch (const DataError& e) {
            if (e.kind() == DataError::Kind::ChangedElsewhere || e.kind() == DataError::Kind::Gone)
                throw changedElsewhere(c.key);
            throw;
        }
    }
    // A setting saved for the first time by two back offices at once: the row added first is the setting, so the
    // later writer is told rather than left believing its value was kept.
    if (added) {
        const auto after = readRows(store);
        for (const SettingChange& c : changes)
            if (!rows.contains(c.key) && c.value != c.read && after.value(c.key).value != c.value)
                throw changedElsewhere(c.key);
    }
    tx.commit();
    return readShopSettings(store);
}

} // namespace osmira::jobs
