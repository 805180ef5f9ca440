#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// The shop's database file: its name, its four tables and the columns the desk binds or searches, and the tables of
// the program's own that the back office keeps beside them.
namespace osmira::schema {

inline constexpr char kFileName[] = "Osmira影片資料庫.mdb";

inline constexpr char kOptions[] = "說明選項";
inline constexpr char kFilms[] = "VCD-影片記錄";
inline constexpr char kCustomers[] = "客戶資料";
inline constexpr char kDaily[] = "日計表";
// The back office's marks on the overdue list: who was telephoned about which film, and when.
inline constexpr char kContacts[] = "逾期聯絡";
// The id of every desk action committed on a server, written by the action's own transaction: after a commit whose
// answer was lost, the desk asks whether its id is there.
inline constexpr char kActions[] = "櫃台動作";
// The shop's own settings that belong to no clerk and no desk (its name, address and telephone for reports and slips,
// and the like): one row per setting, found by its name.
inline constexpr char kShopSettings[] = "本店設定";
// Every day close kept: the day's opening float, its takings and payments, the amount counted in the drawer, when and
// by whom. Rows are only added; a day closed twice keeps both.
inline constexpr char kDayCloses[] = "日結記錄";
// Where every copy went: one row per rental or return scan, written by the scan's own transaction, and the rows
// derived once from the members' rentals logs of a shop that kept no such record before.
inline constexpr char kCopyRecord[] = "影片進出";
// The owner's marks on the copy record's exceptions (a copy recorded out twice, a return whose copy cannot be told,
// points gone below zero): which row was looked into, when and by whom.
inline constexpr char kCopySettled[] = "影片進出處理";

// The columns by table, each name written once: the tables below and every bound box, find and handler use these.
namespace options {
inline const QString kClerk = QStringLiteral("員工姓名");
inline const QString kClerkPassword = QStringLiteral("員工密碼");
inline const QString kSettingsPerson = QStringLiteral("設定人員");
inline const QString kSettingsPassword = QStringLiteral("設定人員密碼");
inline const QString kDescription = QStringLiteral("選項");
inline const QString kTakenIn = QStringLiteral("收到");
inline const QString kPaidOut = QStringLiteral("支出");
inline const QString kCardFee = QStringLiteral("(卡別)繳費");
inline const QString kPricePerFilm = QStringLiteral("每支");
inline const QString kBonusFilms = QStringLiteral("加片");
inline const QString kPeriod = QStringLiteral("限期");
inline const QString kMostPerDay = QStringLiteral("每天最多");
inline const QString kMostPerVisit = QStringLiteral("每次最多");
} // namespace options

namespace films {
inline const QString kBarcode = QStringLiteral("條碼");
inline const QString kTitle = QStringLiteral("片名");
inline const QString kFilmPoints = QStringLiteral("計片點數");
inline const QString kDisc = QStringLiteral("DVD or VCD");
inline const QString kContractDays = QStringLiteral("租約天數");
inline const QString kReleaseDate = QStringLiteral("出片日期");
} // namespace films

namespace customers {
inline const QString kMember = QStringLiteral("客戶");
inline const QString kTelephone = QStringLiteral("電話");
inline const QString kName = QStringLiteral("姓名");
inline const QString kAddress = QStringLiteral("地址");
inline const QString kPoints = QStringLiteral("片數");
inline const QString kDeduction = QStringLiteral("扣取片數");
inline const QString kDayCount = QStringLiteral("天數");
inline const QString kLastRentalDate = QStringLiteral("租片日期");
inline const QString kRentalsLog = QStringLiteral("租片");
inline const QString kReturnsLog = QStringLiteral("還片");
inline const QString kRemarks = QStringLiteral("附註");
} // namespace customers

namespace daily {
inline const QString kMember = QStringLiteral("客戶");
inline const QString kTelephone = QStringLiteral("電話");
inline const QString kDate = QStringLiteral("日期");
inline const QString kTakenIn = QStringLiteral("收到");
inline const QString kPaidOut = QStringLiteral("支出");
inline const QString kDescription = QStringLiteral("說明");
inline const QString kClerk = QStringLiteral("員工姓名");
} // namespace daily

// One row per mark or unmark, never changed afterwards: a film out (the member, and the title and rental date of
// its rentals-log entry, which holds no barcode) was marked as telephoned on a day, or that day's mark taken back.
namespace contacts {
inline const QString kMember = QStringLiteral("客戶");
inline const QString kTitle = QStringLiteral("片名");
inline const QString kRentalDate = QStringLiteral("租片日期");
inline const QString kContactDate = QStringLiteral("聯絡日期");
inline const QString kClerk = QStringLiteral("員工姓名");
inline const QString kMark = QStringLiteral("標記"); // kMarked, or kTakenBack for a mark taken back
inline const QString kMarked = QStringLiteral("已聯絡");
inline const QString kTakenBack = QStringLiteral("取消");
} // namespace contacts

// One row per desk action whose commit reached the server, never changed afterwards.
namespace actions {
inline const QString kAction = QStringLiteral("動作編號"); // the id the desk made for the action
} // namespace actions

// One row per setting, made the first time the setting is saved and changed in place afterwards (compare and write).
namespace shopsettings {
inline const QString kKey = QStringLiteral("項目");   // the setting's name, e.g. 店名
inline const QString kValue = QStringLiteral("內容"); // its value as text
} // namespace shopsettings

// One row per day close, never changed afterwards.
namespace daycloses {
inline const QString kDay = QStringLiteral("日期");          // the day closed
inline const QString kClosedAt = QStringLiteral("結帳時間"); // when, as 年/月/日 時:分:秒
inline const QString kClerk = QStringLiteral("員工姓名");    // who closed
inline const QString kFloat = QStringLiteral("零用金");      // the drawer's opening float that day
inline const QString kTakenIn = QStringLiteral("收到");
inline const QString kPaidOut = QStringLiteral("支出");
inline const QString kCounted = QStringLiteral("點算金額");
inline const QString kDifference = QStringLiteral("差額"); // counted less float, takings and payments
} // namespace daycloses

// One row per scan (or per derived entry), never changed afterwards.
namespace copies {
inline const QString kBarcode = QStringLiteral("條碼"); // empty on a derived row whose copy cannot be told
inline const QString kTitle = QStringLiteral("片名");
inline const QString kMember = QStringLiteral("客戶");
inline const QString kMove = QStringLiteral("動作"); // kRented or kReturned
inline const QString kTime = QStringLiteral("時間"); // "yyyy/MM/dd HH:mm:ss", which sorts as it reads
inline const QString kClerk = QStringLiteral("員工姓名");
inline const QString kDesk = QStringLiteral("櫃台");
inline const QString kPointsBefore = QStringLiteral("原片數"); // the member's points before the scan
inline const QString kPointsAfter = QStringLiteral("片數");    // and after it
inline const QString kSource = QStringLiteral("來源");         // empty for a scan, kDerived for a derived row
inline const QString kRented = QStringLiteral("租出");
inline const QString kReturned = QStringLiteral("歸還");
inline const QString kDerived = QStringLiteral("推算");
// The move of the one row that says the rentals logs were read into the record (no copy, no member).
inline const QString kDerivedAll = QStringLiteral("推算完成");
} // namespace copies

// One row per exception marked settled, never changed afterwards.
namespace settled {
inline const QString kRow = QStringLiteral("進出編號"); // the id of the copy record's row the exception is about
inline const QString kKind = QStringLiteral("種類");    // the exception's kind as the page names it
inline const QString kDate = QStringLiteral("處理日期");
inline const QString kClerk = QStringLiteral("員工姓名");
} // namespace settled

enum class Kind { Text, Number, Date, LongText };

struct Column {
    QString name;
    Kind kind;
    bool searched; // compared without ASCII letter case and indexed
};

struct Table {
    QString name;
    std::vector<Column> columns;

    int indexOf(const QString& column) const;
};

// The four tables in the order the file lists them.
const std::vector<Table>& tables();
// The tables of the program's own, beside the four: every new shop has them, and the back office adds one to an
// older shop at its first write there. Nothing of the desk reads them, so a shop without them is whole, and a
// desk of an earlier version opens a shop that has them.
const std::vector<Table>& ownTables();
// True for a table of ownTables().
bool isOwnTable(const Table& table);
// One of the four or of the program's own tables, by name.
const Table& table(const QString& name);

// How an engine writes the four tables and their indexes: its row id column, a column's type, and what the index
// of a searched column holds (given the column's quoted name). The index of a column is named idx_<table>_<column>.
struct TableDdl {
    QString idColumn;
    std::function<QString(const Column&)> columnType;
    std::function<QString(const QString& quotedColumn)> indexed;
};

// The statements that make the four tables and the program's own, with their indexes, in the order of tables()
// and then ownTables().
QStringList createStatements(const TableDdl& ddl);
// The statements that make one table with its indexes; ifMissing: each of them does nothing where its table or
// index is there already (adding a table of the program's own to an older shop).
QStringList tableStatements(const TableDdl& ddl, const Table& table, bool ifMissing);

// A name quoted for SQL text ("VCD-影片記錄" and "DVD or VCD" need it).
QString quoted(const QString& identifier);

} // namespace osmira::schema
