#pragma once

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace osmira {

class ListCombo;
class RecordCursor;

// The rental desk's cursors and the controls its handlers use, named for what they hold. Each widget keeps
// its design name (in brackets) as its objectName, so tests and outside drivers find it by that name; the design
// table (DeskDesign.cpp) is the one place that name is written and says which member below holds the control.
struct DeskControls {
    // Record cursors, all hidden: they move only through the desk's actions.
    RecordCursor* films = nullptr;      // [Data1] the current film
    RecordCursor* customers = nullptr;  // [Data2] the current customer
    RecordCursor* dailySheet = nullptr; // [Data3] the current daily-sheet entry
    RecordCursor* options = nullptr;    // [Data4] fills the four list combos

    // The current customer.
    QLineEdit* memberNumberEdit = nullptr;     // [Text3] 客戶; red after a save
    QLineEdit* telephoneEdit = nullptr;        // [Text4] 電話
    QLineEdit* lastRentalDateEdit = nullptr;   // [Text12] 租片日期
    QPlainTextEdit* rentalsLogEdit = nullptr;  // [Text6] 租片
    QPlainTextEdit* returnsLogEdit = nullptr;  // [Text8] 還片
    QLineEdit* pointsEdit = nullptr;           // [Text7] 片數, remaining points (locked)
    QLineEdit* overdueDeductionEdit = nullptr; // [Text9] 扣取片數 of the latest return (locked until settings)
    QLineEdit* dayCountEdit = nullptr;         // [Text24] 天數 (locked until sign-in)
    QPlainTextEdit* remarksEdit = nullptr;     // [Text18] 附註 (locked)

    // The current film.
    QLineEdit* titleEdit = nullptr;        // [Text2] 片名
    QLineEdit* filmPointsEdit = nullptr;   // [Text11] 計片點數, points one rental costs
    QLineEdit* contractDaysEdit = nullptr; // [Text13] 租約天數 of the latest rental
    QLineEdit* releaseDateEdit = nullptr;  // [Text16] 出片日期 (hidden)

    // The current daily-sheet entry, all locked.
    QLineEdit* entryMemberEdit = nullptr;    // [Text19] 客戶; red after an account entry is saved
    QLineEdit* entryTelephoneEdit = nullptr; // [Text15] 電話
    QLineEdit* entryDateEdit = nullptr;      // [Text17] 日期

    // Rental-period settings, unbound; back to their design values at every start.
    QLineEdit* newFilmPeriodEdit = nullptr; // [Text14] "30" (hidden and locked until settings)
    QLineEdit* newFilmDaysEdit = nullptr;   // [Text21] "2"
    QLineEdit* oldFilmDaysEdit = nullptr;   // [Text22] "3"
    QLabel* newFilmPeriodLabel = nullptr;   // [Label14] hidden until settings
    QLabel* newFilmPeriodUnit = nullptr;    // [Label23_1] its "天", hidden until settings

    // List combos over the options table, bound to the daily sheet; locked until sign-in.
    ListCombo* takenInCombo = nullptr;     // [DBCombo3] 收到
    ListCombo* paidOutCombo = nullptr;     // [DBCombo2] 支出
    ListCombo* descriptionCombo = nullptr; // [DBCombo1] 說明, from the 選項 list
    ListCombo* clerkCombo = nullptr;       // [DBCombo4] 員工姓名

    QPushButton* lookUpNumberButton = nullptr;    // [Command2] "查詢客戶"
    QPushButton* lookUpTelephoneButton = nullptr; // [Command3] "查詢電話"
    QPushButton* rentalScanButton = nullptr;      // [Command1] "租片請掃描條碼"; the default button
    QPushButton* settingsSignInButton = nullptr;  // [Command10] "設定登入"
    QPushButton* deductDaysButton = nullptr;      // [Command4] "減"
    QPushButton* returnScanButton = nullptr;      // [Command6] "還片請掃描"
    QPushButton* saveButton = nullptr;            // [Command5] "儲存"
    QPushButton* newEntryButton = nullptr;        // [Command7] "該帳新增"
    QPushButton* saveEntryButton = nullptr;       // [Command8] "儲存+點數"

    QRadioButton* returnDateOption = nullptr; // [Option1] "還片日期": a mouse press stamps the date, counts days
};

} // namespace osmira
