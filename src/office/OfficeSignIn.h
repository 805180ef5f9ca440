#pragma once

#include "widgets/Platform.h"

#include <QDialog>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace osmira {
class RecordCursor;
}
namespace osmira::signin {
class SignInPace;
}

namespace osmira::office {

// The back office's door: only the settings person signs in, with the password the desk's settings sign-in
// takes, checked by the same staff password check on the options table's first row (the only row that names
// the settings person). A wrong password is said beside the box and the typing is kept. After a few wrong ones the
// next try waits (signin::SignInPace): the wait is said, and 「登入」 stays off until it is over.
class OfficeSignIn : public QDialog {
    Q_OBJECT

public:
    // With a count of wrong passwords of its own, on the system's clock.
    explicit OfficeSignIn(Shop& db, QWidget* parent = nullptr);
    // pace: the count of wrong passwords and the clock it waits by; it must outlive the dialog.
    OfficeSignIn(Shop& db, signin::SignInPace& pace, QWidget* parent = nullptr);
    ~OfficeSignIn() override;

    // The staff password check on what is typed now; accepts the dialog on a pass.
    bool signIn();
    // The name that signs in (the settings person's).
    QString signedInName() const;

private:
    void build(Shop& db);
    // Says how long the name waits, with 「登入」 off until the wait is over.
    void showWait(const QString& said);
    void waitTick();

    std::unique_ptr<signin::SignInPace> m_ownPace;
    signin::SignInPace* m_pace = nullptr;
    QTimer* m_waitTimer = nullptr;
    RecordCursor* m_options = nullptr;
    QLabel* m_nameLabel = nullptr;
    QLineEdit* m_passwordEdit = nullptr;
    QLabel* m_errorLabel = nullptr;
    QPushButton* m_signInButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
};

} // namespace osmira::office
