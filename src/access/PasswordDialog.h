#pragma once

#include "widgets/Platform.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

namespace osmira {

class NavigationBar;
class RecordCursor;

// How one of the shop's password dialogs looks: the sign-in, the re-verification before an account
// entry, and the settings sign-in differ only in these values. Places and sizes in twips.
struct PasswordDialogDesign {
    struct Label {
        QString name;
        QString caption;
        QRect place;
        bool red = false;
    };

    QString objectName;
    QString caption;
    QSize inner;                       // the inner area
    std::optional<QPoint> screenPlace; // where it opens; the platform chooses when empty
    QString nameColumn;                // column of the options table that names the person
    QString passwordColumn;            // column holding that person's password hash
    bool navigationShown = true;       // the clerk scrolls to their own row
    bool closeOnPass = true;           // the re-verification stays open for the entry it starts
    QRect data1;                       // the navigation bar
    std::vector<Label> labels;
    QRect text3; // the name, locked
    QRect text1; // the typed password
    QRect text2; // the stored password, hidden
    QRect command1;
    QRect command2;
    QStringList focusOrder; // object names, in Tab order
    QString firstFocus;
};

// The controls of a password dialog, named for what they hold. Each keeps its design name (in brackets) as its
// objectName, so tests and outside drivers find it by that name.
struct PasswordDialogUi {
    RecordCursor* people = nullptr;          // [Data1] the options table; stands on the row shown
    NavigationBar* navigationBar = nullptr;  // [Data1] its navigation bar (hidden on the settings sign-in)
    QLineEdit* typedPasswordEdit = nullptr;  // [Text1] the typed password, shown as "*"
    QLineEdit* storedPasswordEdit = nullptr; // [Text2] the stored password hash of the row shown, hidden
    QLineEdit* nameEdit = nullptr;           // [Text3] the name of the row shown, locked
    QPushButton* signInButton = nullptr;     // [Command1] "登入"
    QPushButton* cancelButton = nullptr;     // [Command2] "取消"
    std::vector<QLabel*> labels;
};

// A modeless password dialog over the options table. "登入" runs the staff password check on the
// row shown and announces a pass; a failure is silent and keeps what was typed. "取消" and the
// close box close it.
class PasswordDialog : public QWidget {
    Q_OBJECT

public:
    PasswordDialog(const Services& services, const PasswordDialogDesign& design, QWidget* parent = nullptr);
    ~PasswordDialog() override;

    // The staff password check on what the dialog shows now.
    bool checkPassword();

    // The name of the row the dialog shows now.
    QString shownName() const;
    // Whether what is typed now is the password of the row shown, read as the dialog stands (the cursor
    // does not move).
    bool typedPasswordMatches() const;

signals:
    void passed(const QString& name);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void signIn();

    Services m_services;
    PasswordDialogDesign m_design;
    PasswordDialogUi m_ui;
};

} // namespace osmira
