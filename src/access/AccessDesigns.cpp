/*
 * Builds the two sign-in designs that PasswordDialog lays out. Each function fills a
 * PasswordDialogDesign with its caption, the options-table columns that hold the name and the
 * password hash, and each control's place in twips. Both designs use the same control object
 * names, because the dialog finds focus targets by those names.
 */
#include "access/AccessDesigns.h"

#include "data/Schema.h"

namespace osmira {

// The clerk and clerk-password columns make the check compare against whichever staff row the
// clerk scrolls to. Focus starts on the sign-in button, not the name box.
PasswordDialogDesign form11Design()
{
    PasswordDialogDesign d;
    d.objectName = QStringLiteral("Form11");
    d.caption = QStringLiteral("登入");
    d.inner = {3990, 1995};
    d.nameColumn = schema::options::kClerk;
    d.passwordColumn = schema::options::kClerkPassword;
    d.navigationShown = true;
    d.data1 = {1080, 120, 1260, 345};
    d.labels = {{QStringLiteral("Label3"), QStringLiteral("請捲動選取姓名"), {2400, 240, 1335, 255}, true},
                {QStringLiteral("Label1"), QStringLiteral("姓名"), {480, 480, 495, 255}},
                {QStringLiteral("Label2"), QStringLiteral("密碼"), {480, 960, 495, 255}}};
    d.text3 = {1080, 480, 1695, 285};
    d.text1 = {1080, 960, 1695, 285};
    d.text2 = {2880, 960, 735, 285};
    d.command1 = {1080, 1440, 855, 375};
    d.command2 = {2760, 1440, 855, 375};
    d.focusOrder = {QStringLiteral("Command1"), QStringLiteral("Command2"), QStringLiteral("Text1"),
                    QStringLiteral("Text3")};
    d.firstFocus = QStringLiteral("Command1");
    return d;
}

PasswordDialogDesign form55Design()
{
    PasswordDialogDesign d;
    d.objectName = QStringLiteral("Form55");
    d.caption = QStringLiteral("設定登入");
    d.inner = {3540, 1845};
    d.nameColumn = schema::options::kSettingsPerson;
    d.passwordColumn = schema::options::kSettingsPassword;
    d.navigationShown = false; // always the first row: only it names the settings person
    // The top of -120 lies above the inner area, but the bar is hidden in this design.
    d.data1 = {840, -120, 1260, 345};
    d.labels = {{QStringLiteral("Label1"), QStringLiteral("姓名"), {240, 240, 495, 255}},
                {QStringLiteral("Label2"), QStringLiteral("密碼"), {240, 720, 495, 255}},
                {QStringLiteral("Label4"),
                 QStringLiteral("設定後請重新叫起此管理程式以免被更動"),
                 {240, 1560, 3255, 255},
                 true}};
    d.text3 = {840, 240, 1815, 285};
    d.text1 = {840, 720, 1815, 285};
    d.text2 = {2640, 720, 735, 285};
    d.command1 = {840, 1080, 855, 375};
    d.command2 = {1800, 1080, 855, 375};
    // The read-only name box still takes focus, so Tab starts there and moves on to the typed
    // password.
    d.focusOrder = {QStringLiteral("Text3"), QStringLiteral("Text1"), QStringLiteral("Command2"),
                    QStringLiteral("Command1")};
    d.firstFocus = QStringLiteral("Text3");
    return d;
}

} // namespace osmira
