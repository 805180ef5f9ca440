#include "office/OfficeSignIn.h"

#include "access/PasswordCheck.h"
#include "data/DataError.h"
#include "data/RecordCursor.h"
#include "data/Schema.h"
#include "shop/SignInPace.h"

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
    setWindowTitle(QStringLiteral("Osmira 後台管理：設定人員登入"));

    m_options = new RecordCursor(db, QString::fromUtf8(schema::kOptions), this);
    m_options->open(); // stands on the first row, the settings person's

    m_nameLabel = new QLabel(m_options->text(kNameColumn), this);
    m_nameLabel->setObjectName(QStringLiteral("signInNameLabel"));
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

    auto* intro = new QLabel(QStringLiteral("後台管理只有設定人員能使用，請輸入設定登入的密碼。"), this);
    intro->setWordWrap(true);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("設定人員"), m_nameLabel);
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

    if (m_options->text(kNameColumn).trimmed().isEmpty()) {
        m_errorLabel->setText(QStringLiteral("本店還沒有設定人員，無法登入後台。"));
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

QString OfficeSignIn::signedInName() const
{
    return m_nameLabel->text();
}

bool OfficeSignIn::signIn()
{
    try {
        // What the dialog showed is what is checked, as at the desk: the first row's name and stored hash.
        m_options->moveFirst();
        const QString name = m_options->text(kNameColumn);
        m_nameLabel->setText(name);
        // While the name waits after wrong passwords, nothing typed is checked, the right one neither: a guess
        // learns nothing before the wait is over.
        if (m_pace->waitMs(name) > 0) {
            showWait(m_pace->waitText(name));
            return false;
        }
        const QString typed = m_passwordEdit->text();
        const bool passed =
            staffPasswordCheck(*m_options, kNameColumn, {typed, m_options->text(kPasswordColumn), name});
        if (!passed) {
            // Nothing typed tells nothing about the password, so it costs no try.
            if (!typed.isEmpty())
                m_pace->wrong(name);
            if (m_pace->waitMs(name) > 0)
                showWait(QStringLiteral("密碼不對。") + m_pace->waitText(name));
            else
                m_errorLabel->setText(QStringLiteral("密碼不對。只有設定人員能登入後台管理。"));
            m_passwordEdit->selectAll();
            m_passwordEdit->setFocus();
            return false;
        }
        m_pace->signedIn(name);
    } catch (const DataError& e) {
        m_errorLabel->setText(e.message());
        return false;
    }
    m_waitTimer->stop();
    m_errorLabel->clear();
    accept();
    return true;
}

void OfficeSignIn::showWait(const QString& said)
{
    m_errorLabel->setText(said);
    m_signInButton->setEnabled(false);
    m_waitTimer->start();
}

void OfficeSignIn::waitTick()
{
    const QString name = m_nameLabel->text();
    if (m_pace->waitMs(name) > 0) {
        m_errorLabel->setText(m_pace->waitText(name));
        return;
    }
    m_waitTimer->stop();
    m_signInButton->setEnabled(true);
    m_errorLabel->setText(QStringLiteral("可以再輸入密碼了。"));
}

} // namespace osmira::office
