#pragma once

#include "data/RecordCursor.h"
#include "widgets/BoundFields.h"
#include "widgets/NavigationBar.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

namespace osmira::test {

// The windows' controls as an outside driver finds them: by their design names, the objectNames the windows
// keep. A missing name ends the test program at once, naming it. The desk itself keeps the controls its handlers
// use under names for what they hold (src/desk/DeskControls.h), each filled from the design table where its design
// name is written; tst_desklayout checks that both name the same controls.

// The rental desk's controls (Form22).
struct Form22Controls {
    RecordCursor* Data1 = nullptr;
    RecordCursor* Data2 = nullptr;
    RecordCursor* Data3 = nullptr;
    RecordCursor* Data4 = nullptr;
    QLineEdit* Text3 = nullptr;
    QLineEdit* Text4 = nullptr;
    QLineEdit* Text5 = nullptr;
    QLineEdit* Text12 = nullptr;
    QLineEdit* Text7 = nullptr;
    QLineEdit* Text9 = nullptr;
    QLineEdit* Text24 = nullptr;
    QLineEdit* Text10 = nullptr;
    QLineEdit* Text1 = nullptr;
    QLineEdit* Text2 = nullptr;
    QLineEdit* Text11 = nullptr;
    QLineEdit* Text20 = nullptr;
    QLineEdit* Text13 = nullptr;
    QLineEdit* Text16 = nullptr;
    QLineEdit* Text19 = nullptr;
    QLineEdit* Text15 = nullptr;
    QLineEdit* Text17 = nullptr;
    QLineEdit* Text14 = nullptr;
    QLineEdit* Text21 = nullptr;
    QLineEdit* Text22 = nullptr;
    QPlainTextEdit* Text6 = nullptr;
    QPlainTextEdit* Text8 = nullptr;
    QPlainTextEdit* Text18 = nullptr;
    ListCombo* DBCombo1 = nullptr;
    ListCombo* DBCombo2 = nullptr;
    ListCombo* DBCombo3 = nullptr;
    ListCombo* DBCombo4 = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;
    QPushButton* Command3 = nullptr;
    QPushButton* Command4 = nullptr;
    QPushButton* Command5 = nullptr;
    QPushButton* Command6 = nullptr;
    QPushButton* Command7 = nullptr;
    QPushButton* Command8 = nullptr;
    QPushButton* Command10 = nullptr;
    QRadioButton* Option1 = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label11 = nullptr;
    QLabel* Label12 = nullptr;
    QLabel* Label14 = nullptr;
    QLabel* Picture1 = nullptr;
};

template <typename Control> Control* child(const QWidget& window, const char* name)
{
    auto* found = window.findChild<Control*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
    if (!found) {
        std::fprintf(stderr, "%s has no control named %s\n", qPrintable(window.objectName()), name);
        std::abort();
    }
    return found;
}

// A control anywhere inside a window, by its object name: for the back office's pages, whose controls sit in
// groups and layouts of their own rather than straight under the window.
template <typename Control> Control* control(const QWidget& window, const QString& name)
{
    auto* found = window.findChild<Control*>(name);
    if (!found) {
        std::fprintf(stderr, "%s has no control named %s\n", qPrintable(window.objectName()), qPrintable(name));
        std::abort();
    }
    return found;
}

// The one control of a type the window holds, for one that has no design name of its own (the cursor under a
// dialog's navigation bar).
template <typename Control> Control* only(const QWidget& window)
{
    const auto found = window.findChildren<Control*>(Qt::FindDirectChildrenOnly);
    if (found.size() != 1) {
        std::fprintf(stderr, "%s holds %d controls of the type asked for, not one\n", qPrintable(window.objectName()),
                     static_cast<int>(found.size()));
        std::abort();
    }
    return found.first();
}

inline Form22Controls controls(const QWidget& desk)
{
    Form22Controls c;
    c.Data1 = child<RecordCursor>(desk, "Data1");
    c.Data2 = child<RecordCursor>(desk, "Data2");
    c.Data3 = child<RecordCursor>(desk, "Data3");
    c.Data4 = child<RecordCursor>(desk, "Data4");
    c.Text3 = child<QLineEdit>(desk, "Text3");
    c.Text4 = child<QLineEdit>(desk, "Text4");
    c.Text5 = child<QLineEdit>(desk, "Text5");
    c.Text12 = child<QLineEdit>(desk, "Text12");
    c.Text7 = child<QLineEdit>(desk, "Text7");
    c.Text9 = child<QLineEdit>(desk, "Text9");
    c.Text24 = child<QLineEdit>(desk, "Text24");
    c.Text10 = child<QLineEdit>(desk, "Text10");
    c.Text1 = child<QLineEdit>(desk, "Text1");
    c.Text2 = child<QLineEdit>(desk, "Text2");
    c.Text11 = child<QLineEdit>(desk, "Text11");
    c.Text20 = child<QLineEdit>(desk, "Text20");
    c.Text13 = child<QLineEdit>(desk, "Text13");
    c.Text16 = child<QLineEdit>(desk, "Text16");
    c.Text19 = child<QLineEdit>(desk, "Text19");
    c.Text15 = child<QLineEdit>(desk, "Text15");
    c.Text17 = child<QLineEdit>(desk, "Text17");
    c.Text14 = child<QLineEdit>(desk, "Text14");
    c.Text21 = child<QLineEdit>(desk, "Text21");
    c.Text22 = child<QLineEdit>(desk, "Text22");
    c.Text6 = child<QPlainTextEdit>(desk, "Text6");
    c.Text8 = child<QPlainTextEdit>(desk, "Text8");
    c.Text18 = child<QPlainTextEdit>(desk, "Text18");
    c.DBCombo1 = child<ListCombo>(desk, "DBCombo1");
    c.DBCombo2 = child<ListCombo>(desk, "DBCombo2");
    c.DBCombo3 = child<ListCombo>(desk, "DBCombo3");
    c.DBCombo4 = child<ListCombo>(desk, "DBCombo4");
    c.Command1 = child<QPushButton>(desk, "Command1");
    c.Command2 = child<QPushButton>(desk, "Command2");
    c.Command3 = child<QPushButton>(desk, "Command3");
    c.Command4 = child<QPushButton>(desk, "Command4");
    c.Command5 = child<QPushButton>(desk, "Command5");
    c.Command6 = child<QPushButton>(desk, "Command6");
    c.Command7 = child<QPushButton>(desk, "Command7");
    c.Command8 = child<QPushButton>(desk, "Command8");
    c.Command10 = child<QPushButton>(desk, "Command10");
    c.Option1 = child<QRadioButton>(desk, "Option1");
    c.Label7 = child<QLabel>(desk, "Label7");
    c.Label11 = child<QLabel>(desk, "Label11");
    c.Label12 = child<QLabel>(desk, "Label12");
    c.Label14 = child<QLabel>(desk, "Label14");
    c.Picture1 = child<QLabel>(desk, "Picture1");
    return c;
}

// What the password dialogs and the points calculator have alike: a navigation bar over the options table, three
// boxes and two buttons.
struct OptionsWindowControls {
    RecordCursor* Data1 = nullptr;     // the options table
    NavigationBar* Data1Bar = nullptr; // its navigation bar, named Data1
    QLineEdit* Text1 = nullptr;
    QLineEdit* Text2 = nullptr;
    QLineEdit* Text3 = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;
};

inline void findOptionsWindowControls(const QWidget& window, OptionsWindowControls& c)
{
    c.Data1 = only<RecordCursor>(window);
    c.Data1Bar = child<NavigationBar>(window, "Data1");
    c.Text1 = child<QLineEdit>(window, "Text1");
    c.Text2 = child<QLineEdit>(window, "Text2");
    c.Text3 = child<QLineEdit>(window, "Text3");
    c.Command1 = child<QPushButton>(window, "Command1");
    c.Command2 = child<QPushButton>(window, "Command2");
}

// A password dialog's controls: the sign-in (Form11), the check before an account entry (Form44) and the settings
// sign-in (Form55). Text1 the typed password, Text2 the stored one of the row shown (hidden), Text3 that row's
// name; Command1 "登入", Command2 "取消".
using PasswordDialogControls = OptionsWindowControls;

inline PasswordDialogControls passwordDialogControls(const QWidget& dialog)
{
    PasswordDialogControls c;
    findOptionsWindowControls(dialog, c);
    return c;
}

// The points calculator's controls (Form33): Text1 the computed points, Text2 the card's fee, Text3 its price per
// film; Command1 "計算", Command2 "確定"; and the lists of bonus films, period and limits.
struct Form33Controls : OptionsWindowControls {
    ListCombo* DBCombo3 = nullptr;
    ListCombo* DBCombo4 = nullptr;
    ListCombo* DBCombo5 = nullptr;
    ListCombo* DBCombo6 = nullptr;
};

inline Form33Controls form33Controls(const QWidget& calculator)
{
    Form33Controls c;
    findOptionsWindowControls(calculator, c);
    c.DBCombo3 = child<ListCombo>(calculator, "DBCombo3");
    c.DBCombo4 = child<ListCombo>(calculator, "DBCombo4");
    c.DBCombo5 = child<ListCombo>(calculator, "DBCombo5");
    c.DBCombo6 = child<ListCombo>(calculator, "DBCombo6");
    return c;
}

} // namespace osmira::test
