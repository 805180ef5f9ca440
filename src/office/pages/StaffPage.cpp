/*
 * Builds the staff page: a list of the names in the options table's 員工姓名 column, and forms to add
 * a clerk, change the chosen clerk's password, name the settings person, or remove the chosen
 * clerk. Each action that takes a password first checks the two boxes with sameTwice. It then
 * hands the work to runJob, which counts an empty string as success and shows any returned refusal
 * or DataError in red on the status line. After a successful add, settings change or removal,
 * reload reads the list and the settings person again from the store, keeping the selection when
 * that name is still listed.
 */
#include "office/pages/StaffPage.h"

#include "data/DataError.h"
#include "data/Schema.h"
#include "data/Shop.h"
#include "jobs/Removals.h"
#include "office/common/OwnerJobs.h"
#include "office/common/WaitCursor.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace osmira::office {

namespace {

// The schema is looked up on every call. Both columns this page reads, the staff name and the
// settings person, are found in it by their header text.
const schema::Table& options()
{
    return schema::table(QString::fromUtf8(schema::kOptions));
}

QLineEdit* passwordBox(const QString& name, QWidget* parent)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setEchoMode(QLineEdit::Password);
    return box;
}

QPushButton* button(const QString& caption, const QString& name, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    return b;
}

} // namespace

StaffPage::StaffPage(const Services& services, QWidget* parent) : QWidget(parent), m_services(services)
{
    setObjectName(QStringLiteral("staffPage"));

    m_staffList = new QListWidget(this);
    m_staffList->setObjectName(QStringLiteral("staffList"));
    m_settingsPersonLabel = new QLabel(this);
    m_settingsPersonLabel->setObjectName(QStringLiteral("settingsPersonLabel"));
    auto* listBox = new QGroupBox(QStringLiteral("店員"), this);
    m_removeButton = button(QStringLiteral("刪除選到的店員…"), QStringLiteral("removeStaffButton"), this);
    auto* listLayout = new QVBoxLayout(listBox);
    listLayout->addWidget(m_staffList, 1);
    listLayout->addWidget(m_settingsPersonLabel);
    listLayout->addWidget(m_removeButton);

    m_newNameEdit = new QLineEdit(this);
    m_newNameEdit->setObjectName(QStringLiteral("newStaffNameEdit"));
    m_newPasswordEdit = passwordBox(QStringLiteral("newStaffPasswordEdit"), this);
    m_newPasswordAgainEdit = passwordBox(QStringLiteral("newStaffPasswordAgainEdit"), this);
    m_addButton = button(QStringLiteral("新增店員"), QStringLiteral("addStaffButton"), this);
    auto* addBox = new QGroupBox(QStringLiteral("新增店員"), this);
    auto* addForm = new QFormLayout(addBox);
    addForm->addRow(QStringLiteral("姓名"), m_newNameEdit);
    addForm->addRow(QStringLiteral("密碼"), m_newPasswordEdit);
    addForm->addRow(QStringLiteral("再輸入一次"), m_newPasswordAgainEdit);
    addForm->addRow(QString(), m_addButton);

    m_passwordEdit = passwordBox(QStringLiteral("staffPasswordEdit"), this);
    m_passwordAgainEdit = passwordBox(QStringLiteral("staffPasswordAgainEdit"), this);
    m_changePasswordButton = button(QStringLiteral("變更密碼"), QStringLiteral("changePasswordButton"), this);
    auto* passwordBoxGroup = new QGroupBox(QStringLiteral("變更密碼（左邊選的店員）"), this);
    auto* passwordForm = new QFormLayout(passwordBoxGroup);
    passwordForm->addRow(QStringLiteral("新密碼"), m_passwordEdit);
    passwordForm->addRow(QStringLiteral("再輸入一次"), m_passwordAgainEdit);
    passwordForm->addRow(QString(), m_changePasswordButton);

    m_settingsNameEdit = new QLineEdit(this);
    m_settingsNameEdit->setObjectName(QStringLiteral("settingsNameEdit"));
    m_settingsPasswordEdit = passwordBox(QStringLiteral("settingsPasswordEdit"), this);
    m_settingsPasswordAgainEdit = passwordBox(QStringLiteral("settingsPasswordAgainEdit"), this);
    m_settingsButton = button(QStringLiteral("設定"), QStringLiteral("setSettingsPersonButton"), this);
    auto* settingsBox = new QGroupBox(QStringLiteral("設定人員（櫃台的「設定登入」與後台管理）"), this);
    auto* settingsForm = new QFormLayout(settingsBox);
    settingsForm->addRow(QStringLiteral("姓名"), m_settingsNameEdit);
    settingsForm->addRow(QStringLiteral("密碼"), m_settingsPasswordEdit);
    settingsForm->addRow(QStringLiteral("再輸入一次"), m_settingsPasswordAgainEdit);
    settingsForm->addRow(QString(), m_settingsButton);

    m_statusLabel = new QLabel(this);
    m_statusLabel->setObjectName(QStringLiteral("staffStatusLabel"));
    m_statusLabel->setWordWrap(true);

    auto* actions = new QVBoxLayout;
    actions->addWidget(addBox);
    actions->addWidget(passwordBoxGroup);
    actions->addWidget(settingsBox);
    actions->addWidget(m_statusLabel);
    actions->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(listBox, 1);
    layout->addLayout(actions, 1);

    connect(m_addButton, &QPushButton::clicked, this, &StaffPage::addClerk);
    connect(m_changePasswordButton, &QPushButton::clicked, this, &StaffPage::changePassword);
    connect(m_settingsButton, &QPushButton::clicked, this, &StaffPage::setSettings);
    connect(m_removeButton, &QPushButton::clicked, this, &StaffPage::removeClerk);
    // Called here so that the page opens already filled from the store.
    reload();
}

void StaffPage::reload()
{
    try {
        Store& store = m_services.db.store();
        // The chosen name is read before clear() deletes the items. It is restored below by an
        // exact text match, so a clerk who was removed leaves nothing selected.
        const QString chosen = m_staffList->currentItem() ? m_staffList->currentItem()->text() : QString();
        m_staffList->clear();
        m_staffList->addItems(store.listColumn(options(), options().indexOf(QStringLiteral("員工姓名"))));
        const auto matches = m_staffList->findItems(chosen, Qt::MatchExactly);
        if (!matches.isEmpty())
            m_staffList->setCurrentItem(matches.first());
        // The settings person is read only from the table's first row. With no rows, first is
        // empty and the label says there is none yet.
        const auto first = store.move(options(), Store::Move::First);
        const QString settings = first ? first->texts.value(options().indexOf(QStringLiteral("設定人員"))) : QString();
        m_settingsPersonLabel->setText(settings.isEmpty() ? QStringLiteral("設定人員：（還沒有）")
                                                          : QStringLiteral("設定人員：%1").arg(settings));
        // Prefills the name box with the current settings person, so changing only that person's
        // password means typing just the two password boxes.
        m_settingsNameEdit->setText(settings);
    } catch (const DataError& e) {
        // A read failure shows on the status line; by then the list may already have been cleared.
        tell(e.message(), true);
    }
}

void StaffPage::tell(const QString& text, bool refused)
{
    m_statusLabel->setStyleSheet(refused ? QStringLiteral("color: #b00020;") : QString());
    m_statusLabel->setText(text);
}

bool StaffPage::sameTwice(QLineEdit* first, QLineEdit* second)
{
    // The raw texts are compared without trimming, so "abc " and "abc" differ. Two empty boxes
    // count as the same, and the job decides whether an empty password is refused.
    if (first->text() == second->text())
        return true;
    tell(QStringLiteral("兩次輸入的密碼不一樣，請再輸入一次。"), true);
    // Both boxes are emptied so that the retyped pair starts from nothing rather than from a
    // half-kept mistake.
    first->clear();
    second->clear();
    first->setFocus();
    return false;
}

bool StaffPage::runJob(const std::function<QString()>& job)
{
    QString refusal;
    try {
        const WaitCursor wait; // a password's hash takes a moment
        refusal = job();
    } catch (const DataError& e) {
        // A DataError's message is said exactly like a refusal the job returns. Other exception
        // types are not caught here.
        refusal = e.message();
    }
    if (refusal.isEmpty())
        return true;
    tell(refusal, true);
    return false;
}

void StaffPage::addClerk()
{
    if (!sameTwice(m_newPasswordEdit, m_newPasswordAgainEdit))
        return;
    // The name is trimmed but the password is not: its spaces are part of it.
    const QString name = m_newNameEdit->text().trimmed();
    // The lambda captures by reference; this is sound because runJob calls it before returning.
    if (!runJob([&] { return addStaff(m_services.db, name, m_newPasswordEdit->text()); }))
        return;
    tell(QStringLiteral("已新增店員「%1」。").arg(name), false);
    // The boxes are cleared only on success. After a refusal they keep their text so the owner can
    // correct it.
    m_newNameEdit->clear();
    m_newPasswordEdit->clear();
    m_newPasswordAgainEdit->clear();
    reload();
}

void StaffPage::changePassword()
{
    // The clerk whose password changes is the one selected in the list, identified by the item's
    // text.
    const QListWidgetItem* chosen = m_staffList->currentItem();
    if (!chosen) {
        tell(QStringLiteral("請先在左邊選一位店員。"), true);
        return;
    }
    if (!sameTwice(m_passwordEdit, m_passwordAgainEdit))
        return;
    const QString name = chosen->text();
    if (!runJob([&] { return changeStaffPassword(m_services.db, name, m_passwordEdit->text()); }))
        return;
    tell(QStringLiteral("已變更「%1」的密碼。").arg(name), false);
    m_passwordEdit->clear();
    // There is no reload, because neither the list nor the settings person changed.
    m_passwordAgainEdit->clear();
}

void StaffPage::setSettings()
{
    if (!sameTwice(m_settingsPasswordEdit, m_settingsPasswordAgainEdit))
        return;
    // This name need not be one of the listed clerks; the job decides whether it is accepted.
    const QString name = m_settingsNameEdit->text().trimmed();
    if (!runJob([&] { return setSettingsPerson(m_services.db, name, m_settingsPasswordEdit->text()); }))
        return;
    tell(QStringLiteral("設定人員已改為「%1」，下次登入請用新的密碼。").arg(name), false);
    m_settingsPasswordEdit->clear();
    m_settingsPasswordAgainEdit->clear();
    // The reload refreshes the settings-person label with the new name.
    reload();
}

void StaffPage::removeClerk()
{
    const QListWidgetItem* chosen = m_staffList->currentItem();
    if (!chosen) {
        tell(QStringLiteral("請先在左邊選一位店員。"), true);
        return;
    }
    const QString name = chosen->text();
    // The rule is asked before the question, so a clerk who may not go is not asked about at all; the removal asks
    // it again in its own transaction.
    if (!runJob([&] { return jobs::clerkRemovalRefusal(m_services.db, name); }))
        return;
    // The default answer is No. Any answer other than Yes, including closing the box, keeps the
    // clerk.
    if (m_services.messages.askYesNo(jobs::clerkRemovalQuestion(name), MessageBox::Icon::Question,
                                     MessageBox::Answer::No) != MessageBox::Answer::Yes)
        return;
    // removeClerk returns nothing, so the lambda returns an empty string: reaching its end is
    // success for runJob.
    if (!runJob([&] {
            jobs::removeClerk(m_services.db, name); // a refusal comes as JobError, said as any other
            return QString();
        }))
        return;
    tell(jobs::clerkRemovedText(name), false);
    // After the reload the removed name is gone, so nothing is selected.
    reload();
}

} // namespace osmira::office
