/*
 * Builds the re-verification design. Like the start-up sign-in, it uses the clerk and
 * clerk-password columns and shows the navigation bar. Unlike it, the window opens at a fixed
 * screen place, focus starts on the name box, and the window does not close on a pass.
 */
#include "account/AccountDesigns.h"

#include "data/Schema.h"

namespace osmira {

PasswordDialogDesign form44Design()
{
    PasswordDialogDesign d;
    d.objectName = QStringLiteral("Form44");
    d.caption = QStringLiteral("再次驗証密碼");
    d.inner = {4680, 1815};
    // This is in twips, like the other places; the dialog converts it with twips::point before
    // moving there.
    d.screenPlace = QPoint(1260, 1545);
    d.nameColumn = schema::options::kClerk;
    d.passwordColumn = schema::options::kClerkPassword;
    d.navigationShown = true;
    d.closeOnPass = false; // the desk's "儲存+點數" checks the dialog again, then closes it
    d.data1 = {1200, 0, 1260, 345};
    d.labels = {{QStringLiteral("Label3"), QStringLiteral("請捲動選取姓名"), {2520, 120, 1335, 255}, true},
                {QStringLiteral("Label1"), QStringLiteral("姓名"), {600, 360, 495, 255}},
                {QStringLiteral("Label2"), QStringLiteral("密碼"), {600, 840, 495, 255}}};
    d.text3 = {1200, 360, 1695, 285};
    d.text1 = {1200, 840, 1695, 285};
    d.text2 = {3000, 840, 735, 285};
    d.command1 = {1200, 1320, 855, 375};
    d.command2 = {2880, 1320, 855, 375};
    d.focusOrder = {QStringLiteral("Text3"), QStringLiteral("Text1"), QStringLiteral("Command2"),
                    QStringLiteral("Command1")};
    d.firstFocus = QStringLiteral("Text3");
    return d;
}

} // namespace osmira
