#pragma once

#include "widgets/Platform.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace osmira {
class RecordCursor;
}

namespace osmira::office {

// The back office's door: only the settings person signs in, with the password the desk's settings sign-in
// takes, checked by the same staff password check on the options table's first row (the only row that names
// the settings person). A wrong password is said beside the box and the typing is kept.
class OfficeSignIn : public QDialog {
    Q_OBJECT

public:
    explicit OfficeSignIn(Shop& db, QWidget* parent = nullptr);
    ~OfficeSignIn() override;

    // The staff password check on what is typed now; accepts the dialog on a pass.
    bool signIn();

private:
    RecordCursor* m_options = nullptr;
    QLabel* m_nameLabel = nullptr;
    QLineEdit* m_passwordEdit = nullptr;
    QLabel* m_errorLabel = nullptr;
    QPushButton* m_signInButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
};

} // namespace osmira::office
