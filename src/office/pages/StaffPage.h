#pragma once

#include "widgets/Platform.h"

#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace osmira::office {

// The shop's staff, kept by the same functions and rules as the command line's `staff` commands: the clerks
// listed, a clerk added, a clerk's password changed or the clerk removed, the settings person named. Every password is
// typed twice.
class StaffPage : public QWidget {
    Q_OBJECT

public:
    explicit StaffPage(const Services& services, QWidget* parent = nullptr);

    // Reads the staff afresh.
    void reload();

private:
    void addClerk();
    void changePassword();
    void setSettings();
    void removeClerk();
    // Says how an action ended: a refusal in red, a success in black.
    void tell(const QString& text, bool refused);
    // The two boxes hold the same password; otherwise says so and returns false.
    bool sameTwice(QLineEdit* first, QLineEdit* second);
    // Runs one of the staff jobs, which returns its refusal (empty when done); says a refusal. True when done.
    bool runJob(const std::function<QString()>& job);

    Services m_services;
    QListWidget* m_staffList = nullptr;
    QLabel* m_settingsPersonLabel = nullptr;
    QLineEdit* m_newNameEdit = nullptr;
    QLineEdit* m_newPasswordEdit = nullptr;
    QLineEdit* m_newPasswordAgainEdit = nullptr;
    QPushButton* m_addButton = nullptr;
    QLineEdit* m_passwordEdit = nullptr;
    QLineEdit* m_passwordAgainEdit = nullptr;
    QPushButton* m_changePasswordButton = nullptr;
    QPushButton* m_removeButton = nullptr;
    QLineEdit* m_settingsNameEdit = nullptr;
    QLineEdit* m_settingsPasswordEdit = nullptr;
    QLineEdit* m_settingsPasswordAgainEdit = nullptr;
    QPushButton* m_settingsButton = nullptr;
    QLabel* m_statusLabel = nullptr;
};

} // namespace osmira::office
