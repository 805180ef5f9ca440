#pragma once

#include "support/JetWriter.h"

#include <QList>
#include <QVariantList>

// The old program's Access file as a shop would bring it: the four tables with the column types Access
// gave them, and a column or two the desk never used.
namespace osmira::test {

struct OldShop {
    QList<QVariantList> options; // 員工姓名, 員工密碼, 設定人員, 設定人員密碼, 選項, 收到, 支出, (卡別)繳費,
                                 // 每支, 加片, 限期, 每天最多, 每次最多
    QList<QVariantList> films; // 條碼, 片名, 計片點數, DVD or VCD, 租約天數, 出片日期, 類別, 備註
    QList<QVariantList> customers; // 客戶, 電話, 姓名, 地址, 片數, 扣取片數, 天數, 租片日期, 租片, 還片, 附註, 會員
    QList<QVariantList> daily; // 客戶, 電話, 日期, 收到, 支出, 說明, 員工姓名
};

std::vector<JetColumn> oldOptionsColumns();
std::vector<JetColumn> oldFilmsColumns();
std::vector<JetColumn> oldCustomersColumns();
std::vector<JetColumn> oldDailyColumns();

// A few rows in every table: two clerks and the settings person with clear-text passwords, card types
// and lists, films, members with logs (lines end in CR LF, as Access keeps them), daily entries.
OldShop sampleOldShop();

// Writes the four tables in the order the old program made them.
void writeOldShop(JetWriter& writer, const OldShop& shop);

} // namespace osmira::test
