#pragma once

#include <array>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace osmira {

class ListCombo;
class RecordCursor;

// The rental desk's controls by their design names, as the handlers and the tests name them.
struct Form22Ui {
    // Record cursors, all hidden: they move only through the desk's actions.
    RecordCursor* Data1 = nullptr; // the film table: the current film
    RecordCursor* Data2 = nullptr; // the customer table: the current customer
    RecordCursor* Data3 = nullptr; // the daily sheet: the current entry
    RecordCursor* Data4 = nullptr; // the options table: fills the four list combos

    // The current customer (Data2).
    QLineEdit* Text3 = nullptr;       // 客戶, member number; red after a save
    QLineEdit* Text4 = nullptr;       // 電話, telephone
    QLineEdit* Text5 = nullptr;       // 姓名, name
    QLineEdit* Text12 = nullptr;      // 租片日期, last rental date
    QPlainTextEdit* Text6 = nullptr;  // 租片, rentals log
    QPlainTextEdit* Text8 = nullptr;  // 還片, returns log
    QLineEdit* Text7 = nullptr;       // 片數, remaining points (locked)
    QLineEdit* Text9 = nullptr;       // 扣取片數, overdue deduction of the latest return (locked until settings)
    QLineEdit* Text24 = nullptr;      // 天數, day count (locked until sign-in)
    QPlainTextEdit* Text18 = nullptr; // 附註, remarks log (locked)
    QLineEdit* Text10 = nullptr;      // 地址, address

    // The current film (Data1).
    QLineEdit* Text1 = nullptr;  // 條碼, barcode
    QLineEdit* Text2 = nullptr;  // 片名, title
    QLineEdit* Text11 = nullptr; // 計片點數, points one rental costs
    QLineEdit* Text20 = nullptr; // DVD or VCD
    QLineEdit* Text13 = nullptr; // 租約天數, contract days of the latest rental
    QLineEdit* Text16 = nullptr; // 出片日期, release date (hidden)

    // The current daily-sheet entry (Data3), all locked.
    QLineEdit* Text19 = nullptr; // 客戶; red after an account entry is saved
    QLineEdit* Text15 = nullptr; // 電話
    QLineEdit* Text17 = nullptr; // 日期

    // Rental-period settings, unbound; back to their design values at every start.
    QLineEdit* Text14 = nullptr; // new-film period in days, "30" (hidden and locked until settings)
    QLineEdit* Text21 = nullptr; // contract days of a new film, "2"
    QLineEdit* Text22 = nullptr; // contract days of an older film, "3"

    // List combos over the options table, bound to the daily sheet; locked until sign-in.
    ListCombo* DBCombo3 = nullptr; // 收到, amount taken in
    ListCombo* DBCombo2 = nullptr; // 支出, amount paid out
    ListCombo* DBCombo1 = nullptr; // 說明 from the 選項 list, description
    ListCombo* DBCombo4 = nullptr; // 員工姓名, clerk of the entry

    QPushButton* Command2 = nullptr;  // "查詢客戶": look up by member number
    QPushButton* Command3 = nullptr;  // "查詢電話": look up by telephone
    QPushButton* Command1 = nullptr;  // "租片請掃描條碼": rental scan; the default button
    QPushButton* Command10 = nullptr; // "設定登入": settings sign-in
    QPushButton* Command4 = nullptr;  // "減": take the day count off the points
    QPushButton* Command6 = nullptr;  // "還片請掃描": return scan
    QPushButton* Command5 = nullptr;  // "儲存": save the customer
    QPushButton* Command7 = nullptr;  // "該帳新增": start an account entry
    QPushButton* Command8 = nullptr;  // "儲存+點數": save the entry, then points

    QRadioButton* Option1 = nullptr; // "還片日期": a mouse press stamps the return date and counts days

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label8 = nullptr;
    QLabel* Label9 = nullptr;
    QLabel* Label10 = nullptr;
    QLabel* Label11 = nullptr;
    QLabel* Label12 = nullptr; // the producer's credit line
    QLabel* Label13 = nullptr;
    QLabel* Label14 = nullptr; // "新片期限設定", hidden until settings
    QLabel* Label15 = nullptr;
    QLabel* Label16 = nullptr;
    QLabel* Label17 = nullptr;
    QLabel* Label18 = nullptr;
    QLabel* Label19 = nullptr;
    QLabel* Label20 = nullptr;
    QLabel* Label21 = nullptr;
    QLabel* Label22 = nullptr;
    QLabel* Label25 = nullptr;
    QLabel* Label26 = nullptr;
    std::array<QLabel*, 4> Label23{}; // the "天" units; Label23[1] hidden until settings
    std::array<QLabel*, 2> Label24{}; // "新片租日", "舊片租日"

    QLabel* Picture1 = nullptr; // the shop's picture
};

} // namespace osmira
