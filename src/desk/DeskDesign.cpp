/*
 * Describes the rental desk window Form22 as data: its caption, size, font, four record cursors,
 * every control with its place, binding and look, and the Tab order. Small helpers build
 * ControlDesign values by value, and wrappers such as locked, hidden, coloured and kept return
 * changed copies, so they nest freely. Form22 opens the cursors in list order, makes each control
 * in list order and then calls its keep function, which stores the widget in the matching
 * DeskControls member. The design is built once, on the first call to form22Design, and shared
 * after that.
 */
#include "desk/DeskDesign.h"

#include "data/Schema.h"
#include "widgets/BoundFields.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include <stdexcept>

namespace osmira {

namespace {

using Kind = ControlDesign::Kind;
namespace film = schema::films;
namespace member = schema::customers;
namespace daily = schema::daily;
namespace option = schema::options;

const QString kSans = QStringLiteral("MS Sans Serif");
const QString kKai = QStringLiteral("標楷體");
const QString kMing = QStringLiteral("細明體");

DesignFont sans(double points)
{
    return {kSans, points};
}

// An empty family means the window's own font: Form22 sets a control's font only when the family
// is not empty, so these controls inherit the window's font.
const DesignFont kWindowFont{};

// Name and cursor are read as Latin-1, so they must be plain ASCII design names. An empty cursor
// leaves the control unbound.
ControlDesign box(const char* name, QRect place, DesignFont font, const char* cursor, const QString& column,
                  Kind kind = Kind::TextBox)
{
    ControlDesign c;
    c.name = QString::fromLatin1(name);
    c.kind = kind;
    c.place = place;
    c.font = font;
    c.cursor = QString::fromLatin1(cursor);
    c.column = column;
    return c;
}

ControlDesign multiLine(const char* name, QRect place, const QString& column)
{
    // Every multi-line box in this design belongs to the current customer, so the cursor Data2 and
    // the 8.25-point font are fixed here.
    return box(name, place, sans(8.25), "Data2", column, Kind::MultiLineBox);
}

ControlDesign locked(ControlDesign c)
{
    c.locked = true;
    return c;
}

ControlDesign hidden(ControlDesign c)
{
    c.hidden = true;
    return c;
}

// An unbound setting: its design value returns at every start.
ControlDesign setting(const char* name, QRect place, const char* initial)
{
    // With an empty cursor, Form22 shows the caption as the box's starting text instead of binding
    // a column. The caption is read as UTF-8 to allow non-ASCII text.
    ControlDesign c = locked(box(name, place, kWindowFont, "", QString()));
    c.caption = QString::fromUtf8(initial);
    return c;
}

// A list combo over the options table, bound to the daily sheet; locked until a clerk signs in.
ControlDesign combo(const char* name, int top, const QString& listColumn, const QString& bound)
{
    // All four combos share a left edge, width and height; only their top differs, stepping by 480
    // twips from 3840 to 5280. Each fills its list from the options cursor Data4 and binds its
    // value to the daily sheet's column.
    ControlDesign c = locked(box(name, {7680, top, 1455, 360}, kWindowFont, "Data3", bound, Kind::ListCombo));
    c.listCursor = QStringLiteral("Data4");
    c.listColumn = listColumn;
    return c;
}

// The control is one the handlers use: the desk keeps it under the member named for what it holds.
template <typename Widget> ControlDesign kept(ControlDesign c, Widget* DeskControls::*member)
{
    // The lambda captures the member pointer and a copy of the name, so it stays valid after this
    // call returns. qobject_cast gives null when the made widget is not of the member's type;
    // throwing then stops the build instead of leaving a handler with a null control.
    c.keep = [member, name = c.name](DeskControls& ui, QWidget* made) {
        ui.*member = qobject_cast<Widget*>(made);
        if (!(ui.*member))
            throw std::logic_error("the desk's design makes " + name.toStdString() + " of another kind");
    };
    return c;
}

ControlDesign button(const char* name, const char* caption, QRect place, QColor face, DesignFont font)
{
    ControlDesign c;
    c.name = QString::fromLatin1(name);
    // An invalid face colour selects PlainButton, and the desk's only such button is Command10,
    // built with QColor(); every other button keeps its face colour.
    c.kind = face.isValid() ? Kind::Button : Kind::PlainButton;
    c.place = place;
    c.caption = QString::fromUtf8(caption);
    c.face = face;
    c.font = font;
    return c;
}

// Labels default to 9.75-point sans. The kind is later changed for Option1 and Picture1, which
// reuse this helper.
ControlDesign label(const char* name, const char* caption, QRect place, DesignFont font = sans(9.75))
{
    ControlDesign c;
    c.name = QString::fromLatin1(name);
    c.kind = Kind::Label;
    c.place = place;
    c.caption = QString::fromUtf8(caption);
    c.font = font;
    return c;
}

ControlDesign coloured(ControlDesign c, QColor text, QColor background = QColor())
{
    c.text = text;
    c.background = background;
    return c;
}

DesignFont underlined()
{
    // The underlined font is used by the daily-sheet captions on the right-hand side of the desk.
    DesignFont f = sans(8.25);
    f.underline = true;
    return f;
}

WindowDesign makeForm22()
{
    WindowDesign w;
    w.name = QStringLiteral("Form22");
    w.caption = QStringLiteral("VCD條碼-->片名");
    // The inner size is in twips, like every place below; Form22 turns twips into pixels when it
    // places each control.
    w.inner = {9465, 6780};
    w.font = {kMing, 9.75};

    const QColor pink(0xFF, 0xC0, 0xFF), salmon(0xFF, 0x80, 0x80), grey(0xE0, 0xE0, 0xE0), rose(0xFF, 0xC0, 0xC0);
    const DesignFont kaiBig{kKai, 12};
    // Cursors are opened in this order before any control is made, so every name a control refers
    // to, Data1 to Data4, must appear here. Each entry also names the DeskControls member that
    // receives the opened cursor.
    w.cursors = {{QStringLiteral("Data1"), QString::fromUtf8(schema::kFilms), &DeskControls::films},
                 {QStringLiteral("Data2"), QString::fromUtf8(schema::kCustomers), &DeskControls::customers},
                 {QStringLiteral("Data3"), QString::fromUtf8(schema::kDaily), &DeskControls::dailySheet},
                 {QStringLiteral("Data4"), QString::fromUtf8(schema::kOptions), &DeskControls::options}};
    // Controls are made in this order, and each entry wrapped in kept has its widget stored in the
    // named member right after it is made; entries without kept are made but reached by no
    // handler.
    w.controls = {
        // The current customer.
        kept(box("Text3", {960, 1320, 1815, 405}, sans(9.75), "Data2", member::kMember),
             &DeskControls::memberNumberEdit),
        kept(box("Text4", {960, 1800, 1815, 405}, sans(9.75), "Data2", member::kTelephone),
             &DeskControls::telephoneEdit),
        box("Text5", {960, 2280, 1815, 405}, sans(12), "Data2", member::kName),
        kept(box("Text12", {1800, 3000, 975, 315}, sans(8.25), "Data2", member::kLastRentalDate),
             &DeskControls::lastRentalDateEdit),
        kept(multiLine("Text6", {960, 3480, 4335, 975}, member::kRentalsLog), &DeskControls::rentalsLogEdit),
        kept(multiLine("Text8", {960, 4440, 4335, 855}, member::kReturnsLog), &DeskControls::returnsLogEdit),
        kept(locked(box("Text7", {3720, 1440, 615, 375}, sans(9.75), "Data2", member::kPoints)),
             &DeskControls::pointsEdit),
        kept(locked(box("Text9", {4920, 1440, 375, 375}, sans(9.75), "Data2", member::kDeduction)),
             &DeskControls::overdueDeductionEdit),
        kept(locked(box("Text24", {2160, 5400, 375, 375}, kWindowFont, "Data2", member::kDayCount)),
             &DeskControls::dayCountEdit),
        kept(locked(multiLine("Text18", {960, 5880, 4335, 405}, member::kRemarks)), &DeskControls::remarksEdit),
        box("Text10", {960, 6360, 4335, 360}, sans(9.75), "Data2", member::kAddress),
        // The current film.
        box("Text1", {3720, 240, 1575, 285}, sans(8.25), "Data1", film::kBarcode),
        kept(box("Text2", {3720, 600, 1575, 285}, sans(8.25), "Data1", film::kTitle), &DeskControls::titleEdit),
        kept(box("Text11", {3720, 960, 255, 285}, sans(8.25), "Data1", film::kFilmPoints),
             &DeskControls::filmPointsEdit),
        box("Text20", {3960, 960, 615, 285}, kWindowFont, "Data1", film::kDisc),
        kept(box("Text13", {4560, 960, 375, 285}, kWindowFont, "Data1", film::kContractDays),
             &DeskControls::contractDaysEdit),
        kept(hidden(box("Text16", {5400, 600, 1335, 285}, kWindowFont, "Data1", film::kReleaseDate)),
             &DeskControls::releaseDateEdit),
        // The current daily-sheet entry.
        kept(locked(box("Text19", {5880, 4080, 1215, 285}, sans(8.25), "Data3", daily::kMember)),
             &DeskControls::entryMemberEdit),
        kept(locked(box("Text15", {5880, 4680, 1215, 285}, sans(8.25), "Data3", daily::kTelephone)),
             &DeskControls::entryTelephoneEdit),
        kept(locked(box("Text17", {5880, 5280, 1215, 285}, sans(8.25), "Data3", daily::kDate)),
             &DeskControls::entryDateEdit),
        // Rental-period settings.
        kept(hidden(setting("Text14", {4440, 1920, 495, 285}, "30")), &DeskControls::newFilmPeriodEdit),
        kept(setting("Text21", {4440, 2280, 495, 285}, "2"), &DeskControls::newFilmDaysEdit),
        kept(setting("Text22", {4440, 2640, 495, 285}, "3"), &DeskControls::oldFilmDaysEdit),
        // List combos.
        kept(combo("DBCombo3", 3840, option::kTakenIn, daily::kTakenIn), &DeskControls::takenInCombo),
        kept(combo("DBCombo2", 4320, option::kPaidOut, daily::kPaidOut), &DeskControls::paidOutCombo),
        kept(combo("DBCombo1", 4800, option::kDescription, daily::kDescription), &DeskControls::descriptionCombo),
        kept(combo("DBCombo4", 5280, option::kClerk, daily::kClerk), &DeskControls::clerkCombo),
        // Buttons; all but Command10 show their face colour.
        kept(button("Command2", "查詢客戶", {960, 240, 1815, 375}, pink, kaiBig), &DeskControls::lookUpNumberButton),
        kept(button("Command3", "查詢電話", {960, 720, 1815, 375}, grey, kaiBig), &DeskControls::lookUpTelephoneButton),
        kept(button("Command1", "租片請掃描條碼", {3120, 3000, 2175, 375}, salmon, kaiBig),
             &DeskControls::rentalScanButton),
        kept(button("Command10", "設定登入", {5280, 1920, 375, 975}, QColor(), kWindowFont),
             &DeskControls::settingsSignInButton),
        kept(button("Command4", "減", {1800, 5400, 375, 375}, rose, sans(9.75)), &DeskControls::deductDaysButton),
        kept(button("Command6", "還片請掃描", {2880, 5400, 1575, 375}, salmon, kaiBig),
             &DeskControls::returnScanButton),
        kept(button("Command5", "儲存", {4680, 5400, 615, 375}, salmon, kaiBig), &DeskControls::saveButton),
        kept(button("Command7", "該帳新增", {5880, 5760, 1215, 375}, pink, {QStringLiteral("新細明體"), 11.25}),
             &DeskControls::newEntryButton),
        kept(button("Command8", "儲存+點數", {7680, 5760, 1455, 375}, pink, sans(9.75)),
             &DeskControls::saveEntryButton),
        // Option button.
        [] {
            ControlDesign c = label("Option1", "還片日期", {600, 5400, 1215, 375});
            // The caption set by label becomes the radio button's text, since Form22 builds an
            // OptionButton from the caption alone.
            c.kind = Kind::OptionButton;
            return kept(c, &DeskControls::returnDateOption);
        }(),
        // Labels.
        label("Label3", "客戶", {600, 1200, 255, 495}),
        label("Label4", "電話", {600, 1800, 375, 495}),
        label("Label5", "姓名", {600, 2400, 255, 495}),
        label("Label13", "最後租片日期", {600, 3000, 1095, 255}, sans(8.25)),
        label("Label6", "租片", {600, 3720, 255, 615}),
        label("Label8", "還片", {600, 4680, 255, 615}),
        label("Label20", "附註", {600, 5880, 255, 495}, kWindowFont),
        label("Label9", "住址", {600, 6360, 255, 495}),
        label("Label1", "條碼", {3120, 240, 615, 255}),
        label("Label2", "片名", {3120, 600, 615, 255}),
        label("Label10", "計片", {3120, 960, 495, 375}),
        label("Label23_0", "天", {5040, 960, 255, 255}, kWindowFont),
        coloured(label("Label7", "剩餘點數", {3120, 1440, 495, 495}), QColor(0xFF, 0x00, 0x00)),
        label("Label26", "逾期扣片", {4440, 1440, 375, 375}, {kMing, 8.25}),
        kept(hidden(label("Label14", "新片期限設定", {3120, 1920, 1335, 255}, kWindowFont)),
             &DeskControls::newFilmPeriodLabel),
        kept(hidden(label("Label23_1", "天", {5040, 1920, 255, 255}, kWindowFont)), &DeskControls::newFilmPeriodUnit),
        label("Label24_0", "新片租日", {3120, 2280, 975, 255}, kWindowFont),
        label("Label23_3", "天", {5040, 2280, 255, 255}, kWindowFont),
        label("Label24_1", "舊片租日", {3120, 2640, 975, 255}, kWindowFont),
        label("Label23_2", "天", {5040, 2640, 255, 255}, kWindowFont),
        label("Label25", "天", {2520, 5520, 255, 255}, kWindowFont),
        coloured(label("Label11", "歡迎使用[tivelko]影片管理系統", {5880, 120, 3375, 255}, {kKai, 11.25}),
                 QColor(0x80, 0x00, 0x00), QColor(0xC0, 0xC0, 0xC0)),
        label("Label21", "客戶", {5880, 3840, 495, 255}, underlined()),
        label("Label15", "收到", {7200, 3960, 375, 255}, underlined()),
        label("Label17", "電話", {5880, 4440, 375, 255}, underlined()),
        label("Label16", "支出", {7200, 4440, 375, 255}, underlined()),
        label("Label18", "說明", {7200, 4920, 495, 255}, underlined()),
        label("Label19", "日期", {5880, 5040, 495, 255}, underlined()),
        label("Label22", "員工", {7200, 5400, 375, 255}, {kMing, 9}),
        coloured(label("Label12", "Osmira 影片出租櫃台 © 2026", {5880, 6360, 3495, 255}, {kSans, 9.75, true}),
                 QColor(Qt::black)),
        [] {
            ControlDesign c = label("Picture1", "", {6000, 600, 3135, 2535});
            // The picture has no caption; Form22 draws its image to the frame's size and gives it
            // a place in the Tab order.
            c.kind = Kind::Picture;
            c.font = kWindowFont;
            return c;
        }(),
    };
    // Form22 joins each neighbouring pair of names through setTabOrder, finding each name among
    // the made controls, so every name here must match a control's name exactly. No label appears
    // in the list.
    w.tabOrder = {"Command2", "Text3",    "Text4",    "Text5",     "Text6",    "Command3", "Text7",    "Text8",
                  "Text9",    "Text10",   "Command5", "Picture1",  "Text12",   "Text15",   "Text17",   "Text18",
                  "Command7", "Command8", "Text19",   "DBCombo2",  "DBCombo3", "DBCombo1", "DBCombo4", "Text20",
                  "Text11",   "Text2",    "Text1",    "Command6",  "Command1", "Text13",   "Option1",  "Text14",
                  "Text16",   "Text21",   "Text22",   "Command10", "Text24",   "Command4"};
    return w;
}

} // namespace

const WindowDesign& form22Design()
{
    // A function-local static is built on the first call, once even when threads race, and every
    // later call returns that same object.
    static const WindowDesign design = makeForm22();
    return design;
}

} // namespace osmira
