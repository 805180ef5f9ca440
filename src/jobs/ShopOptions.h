#pragma once

#include "data/Store.h"
#include "jobs/RowRules.h"
#include "jobs/ShopSettings.h"

#include <QString>
#include <QStringList>

#include <vector>

// The shop's lists as the settings person keeps them in the back office's 本店設定 and `osmira-admin settings`: the
// descriptions the desk offers (選項 with 收到 and 支出), the plans the points calculator sells ((卡別)繳費, 每支,
// 加片, 限期) and the limits (每天最多, 每次最多), together with the shop's own settings. The staff columns of the same
// rows belong to the staff page and are never written here.
namespace osmira::jobs {

// The options table's columns this page edits, in the table's order: 選項, 收到, 支出, (卡別)繳費, 每支, 加片, 限期,
// 每天最多, 每次最多.
const QStringList& listColumns();

// One row of the options table, its list columns only (one text per listColumns()). id 0: a row still to be added.
struct OptionRow {
    Store::RowId id = 0;
    QStringList read;   // what the page was shown (empty texts for a new row)
    QStringList values; // what it saves; all empty takes the row's lists away (its staff columns stay)
};

// The settings and the rows that hold a list value, in the table's order.
struct ShopPage {
    ShopSettings settings;
    std::vector<OptionRow> rows;
};
ShopPage readShopPage(Store& store);

// What a row must hold for the desk and the points calculator to use it: amounts and fees that read as numbers and
// are not below zero, a fee with its price per film above zero (the calculator divides by it) and neither alone,
// bonus films and the three limits as whole numbers (the plan remark writes them into the member's 附註), a
// description without the remarks log's own marks. values is written back as the desk writes it (number text).
Refusals checkOptionRow(QStringList& values);

// What a setting may hold: the rental periods whole days, the slip's paper one of the two, the shop's name, address
// and telephone one line each. value is written back trimmed.
Refusals checkSetting(const QString& key, QString& value);

// A refusal of a save: the row of ShopPageSave::rows it is about, or -1 for a setting (its key is the column).
struct PageRefusal {
    int row = -1;
    Refusal refusal;
};

struct ShopPageSave {
    QList<SettingChange> settings;
    std::vector<OptionRow> rows; // rows whose values equal what was read write nothing
};

// Checks everything, then saves the settings and the rows in one transaction. Returns the refusals (nothing written)
// or nothing when saved. A row or setting another desk changed since it was read writes nothing and throws DataError
// (ChangedElsewhere) that names it. A new row takes the place of a row with no list and no staff left, else it is
// added at the end.
std::vector<PageRefusal> saveShopPage(Store& store, const ShopPageSave& save);

// The lists a new shop starts with (rows of listColumns() texts), shown on the first-run wizard's last page.
const std::vector<QStringList>& starterRows();
// Writes starterRows() into a new shop's options table: the first list row fills the list columns of the row that
// is there (the settings person's and first clerk's), the others are added after it.
void addStarterSet(Store& store);

// The starter set in a few lines, as the first-run wizard's last page and `osmira-admin init` show it.
QString starterSetText();

// The line every report and slip begins with: the shop's name, address and telephone, the empty ones left out.
QString shopHeading(const ShopSettings& settings);

} // namespace osmira::jobs
