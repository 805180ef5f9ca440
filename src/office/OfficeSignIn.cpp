#include "office/OfficeSignIn.h"

#include "access/PasswordCheck.h"
#include "data/Criterion.h"
#include "data/DataError.h"
#include "data/RecordCursor.h"
#include "data/Schema.h"
#include "data/Shop.h"
#include "shop/SignInPace.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace osmira::office {

namespace {

const QString kNameColumn = QStringLiteral("設定人員");
const QString kPasswordColumn = QStringLiteral("設定人員密碼");
const QString kClerkColumn = QStringLiteral("員工姓名");
const QString kClerkPasswordColumn = QStringLiteral("員工密碼");

const schema::Table& options()
{
    return schema::table(QString::fromUtf8(schema::kOptions));
}

} // namespace

OfficeSignIn::OfficeSignIn(Shop& db, QWidget* parent)
    : QDialog(parent), m_ownPace(std::make_unique<signin::SignInPace>()), m_pace(m_ownPace.get())
{
    build(db);
}

OfficeSignIn::OfficeSignIn(Shop& db, signin::SignInPace& pace, QWidget* parent) : QDialog(parent), m_pace(&pace)
{
    build(db);
}

void OfficeSignIn::build(Shop& db)
{
    setObjectName(QStringLiteral("officeSignIn"));
    setWindowTitle(QStringLiteral("Osmira 後台管理：登入"));

    m_db = &db;
    m_options = new RecordCursor(db, QString::fromUtf8(schema::kOptions), this);
    m_options->open(); // stands on the first row, the settings person's

    m_nameCombo = new QComboBox(this);
    m_nameCombo->setObjectName(QStringLiteral("signInNameCombo"));
    // The settings person first, as the door opened before clerks could sign in; then the clerks in the order the
    // desk's sign-in lists them, each name once.
    const QString settingsName = m_options->text(kNameColumn);
    if (!settingsName.trimmed().isEmpty())
        m_nameCombo->addItem(settingsName);
    try {
        for (const QString& clerk : db.store().listColumn(options(), options().indexOf(kClerkColumn)))
            if (m_nameCombo->findText(clerk, Qt::MatchFixedString | Qt::MatchCaseSensitive) < 0)
                m_nameCombo->addItem(clerk);
    } catch (const DataError&) {
        // The settings person can still sign in; a clerk tries again later.
    }
    m_passwordEdit = new QLineEdit(this);
    m_passwordEdit->setObjectName(QStringLiteral("signInPasswordEdit"));
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_errorLabel = new QLabel(this);
    m_errorLabel->setObjectName(QStringLiteral("signInErrorLabel"));
    m_errorLabel->setStyleSheet(QStringLiteral("color: #b00020;"));
    m_errorLabel->setWordWrap(true);
    m_signInButton = new QPushButton(QStringLiteral("登入"), this);
    m_signInButton->setObjectName(QStringLiteral("signInButton"));
    m_signInButton->setDefault(true);
    m_cancelButton = new QPushButton(QStringLiteral("取消"), this);
    m_cancelButton->setObjectName(QStringLiteral("signInCancelButton"));
    m_cancelButton->setAutoDefault(false);

    auto* intro = new QLabel(QStringLiteral("請選您的姓名並輸入密碼：設定人員用設定登入的密碼，店員用櫃台登入的密碼。"
                                            "店員只看得到會員、逾期聯絡和今天的日報表。"),
                             this);
    intro->setWordWrap(true);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("姓名"), m_nameCombo);
    form->addRow(QStringLiteral("密碼"), m_passwordEdit);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_signInButton);
    buttons->addWidget(m_cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(form);
    layout->addWidget(m_errorLabel);
    layout->addLayout(buttons);
    setMinimumWidth(380);

    // A shop nobody keeps yet is set up first (the staff page is the settings person's): nobody signs in.
    if (settingsName.trimmed().isEmpty()) {
        m_errorLabel->setText(QStringLiteral("本店還沒有設定人員，無法登入後台。"));
        m_nameCombo->setEnabled(false);
        m_passwordEdit->setEnabled(false);
        m_signInButton->setEnabled(false);
    }

    // While a wait runs, the window counts it down and gives 「登入」 back when it is over.
    m_waitTimer = new QTimer(this);
    m_waitTimer->setInterval(1000);
    connect(m_waitTimer, &QTimer::timeout, this, &OfficeSignIn::waitTick);

    connect(m_signInButton, &QPushButton::clicked, this, &OfficeSignIn::signIn);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    m_passwordEdit->setFocus();
}

OfficeSignIn::~OfficeSignIn() = default;

bool OfficeSignIn::signIn()
{
    std::optional<office_access::Role> role;
    const QString name = m_nameCombo->currentText();
    try {
        // While the name waits after wrong passwords, nothing typed is checked, the right one neither: a guess
        // learns nothing before the wait is over.
        if (m_pace->waitMs(name) > 0) {
            showWait(m_pace->waitText(name));
            return false;
        }
        const QString typed = m_passwordEdit->text();
        role = passedAs(name, typed);
        if (!role) {
            // Nothing typed tells nothing about the password, so it costs no try.
            if (!typed.isEmpty())
                m_pace->wrong(name);
            if (m_pace->waitMs(name) > 0)
                showWait(QStringLiteral("密碼不對。") + m_pace->waitText(name));
            else
                m_errorLabel->setText(QStringLiteral("密碼不對，請再輸入一次。"));
            m_passwordEdit->selectAll();
            m_passwordEdit->setFocus();
            return false;
        }
        m_pace->signedIn(name);
    } catch (const DataError& e) {
        m_errorLabel->setText(e.message());
        return false;
    }
    m_signedIn = {*role, name};
    m_waitTimer->stop();
    m_errorLabel->clear();
    accept();
    return true;
}

std::optional<office_access::Role> OfficeSignIn::passedAs(const QString& name, const QString& typed)
{
    if (name.isEmpty())
        return std::nullopt;
    // The settings person as the desk's settings sign-in checks them: the first row's name and stored hash, read
    // afresh (another desk may have changed them since the door opened).
    m_options->moveFirst();
    const QString settingsName = m_options->text(kNameColumn);
    if (name == settingsName &&
        staffPasswordCheck(*m_options, kNameColumn, {typed, m_options->text(kPasswordColumn), settingsName}))
        return office_access::Role::SettingsPerson;
    // A clerk as the desk's sign-in finds them: the first row of the name, its own stored hash.
    const auto clerk = m_db->store().find(options(), Criterion::equal(kClerkColumn, name), false);
    if (clerk && typedPasswordMatches(clerk->texts.value(options().indexOf(kClerkPasswordColumn)), typed))
        return office_access::Role::Clerk;
    return std::nullopt;
}

void OfficeSignIn::showWait(const QString& said)
{
    m_errorLabel->setText(said);
    m_signInButton->setEnabled(false);
    m_waitTimer->start();
}

void OfficeSignIn::waitTick()
{
    const QString name = m_nameCombo->currentText();
    if (m_pace->waitMs(name) > 0) {
        m_errorLabel->setText(m_pace->waitText(name));
        return;
    }
    m_waitTimer->stop();
    m_signInButton->setEnabled(true);
    m_errorLabel->setText(QStringLiteral("可以再輸入密碼了。"));
}

} // namespace osmira::office
