/*
 * A wizard page takes a database server's login and tries it on a background WizardJob. The wizard
 * may go on only with the exact values last tried successfully. tryServer clears the previous
 * result and opens the shop through withServer on the job. tried then records the login and
 * whether the server has no shop tables yet. validatePage either writes the server setting and
 * password file at once or, for a server without a shop, hands the login to the shared ShopTarget
 * so that nextId can route to the new-shop or Access page by the radio choice.
 */
#include "firstrun/ServerPage.h"

#include "data/DataError.h"
#include "data/Shop.h"
#include "firstrun/FirstRunWizard.h"
#include "firstrun/ShopTarget.h"
#include "firstrun/WizardJob.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace osmira::firstrun {

ServerPage::ServerPage(std::shared_ptr<ShopTarget> target) : m_target(std::move(target))
{
    setTitle(QStringLiteral("本店的資料庫伺服器"));
    setSubTitle(QStringLiteral("填上伺服器的連線資料，按「測試連線」。連得上才能繼續；密碼存放在家目錄的 "
                               ".pgpass（只有您能讀），不寫在設定中。"));
    auto* form = new QWidget;
    auto* rows = new QFormLayout(form);
    m_host = addBox(rows, QStringLiteral("serverHost"), QStringLiteral("主機："), QString());
    // Port and database start filled in; host, user and password start empty, and tryServer
    // insists on host, database and user but not on port.
    m_port = addBox(rows, QStringLiteral("serverPort"), QStringLiteral("埠："), QStringLiteral("5432"));
    m_database = addBox(rows, QStringLiteral("serverDatabase"), QStringLiteral("資料庫："), QStringLiteral("osmira"));
    m_user = addBox(rows, QStringLiteral("serverUser"), QStringLiteral("帳號："), QString());
    m_password = addBox(rows, QStringLiteral("serverPassword"), QStringLiteral("密碼："), QString());
    m_password->setEchoMode(QLineEdit::Password);
    auto* test = new QPushButton(QStringLiteral("測試連線"));
    test->setObjectName(QStringLiteral("testConnection"));
    rows->addRow(QString(), test);
    connect(test, &QPushButton::clicked, this, [this] { tryServer(); });
    // A server without a shop yet: the shop can be made there, as the command line makes it.
    m_makeHere = new QWidget;
    m_makeHere->setObjectName(QStringLiteral("serverMakeShop"));
    m_newShopHere = new QRadioButton(QStringLiteral("在伺服器上開一家新店（設定人員和第一位員工）"));
    m_newShopHere->setObjectName(QStringLiteral("serverNewShopChoice"));
    // Checked by default, so nextId goes to NewShopPage unless the Access choice is picked.
    m_newShopHere->setChecked(true);
    m_accessHere = new QRadioButton(QStringLiteral("把舊程式的 Access 檔轉到伺服器上"));
    m_accessHere->setObjectName(QStringLiteral("serverAccessChoice"));
    auto* choices = new QVBoxLayout(m_makeHere);
    choices->setContentsMargins(0, 0, 0, 0);
    choices->addWidget(m_newShopHere);
    choices->addWidget(m_accessHere);
    // Shown only once tried finds a server without the shop; tryServer hides it again on every new
    // try.
    m_makeHere->hide();
    rows->addRow(QString(), m_makeHere);
    m_job = std::make_unique<WizardJob>(this, form);
    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("serverStatus"));
    m_status->setWordWrap(true);
    layOutJobPage(this, form, m_status, *m_job);
}

ServerPage::~ServerPage() = default;

bool ServerPage::isComplete() const
{
    // Comparing with details() means any edit after a good try undoes completeness: testing host a
    // and then typing host b leaves m_tested at a, so the page stays incomplete until it is tested
    // again.
    return !m_job->running() && m_tested && *m_tested == details();
}

int ServerPage::nextId() const
{
    if (!m_emptyServer)
        return FirstRunWizard::DonePage;
    // m_emptyServer is true only after a successful try that found no shop tables; any other
    // success ends the wizard at DonePage.
    return m_accessHere->isChecked() ? FirstRunWizard::AccessPage : FirstRunWizard::NewShopPage;
}

bool ServerPage::validatePage()
{
    // Only a server just tried with these very values is written.
    if (!isComplete())
        return false;
    // Read afresh rather than taken from m_tested; isComplete just proved the two equal.
    const ServerLogin tested = details();
    if (m_emptyServer) {
        // The setting is written once the shop is there, by the page that makes it.
        m_target->server = tested;
        return true;
    }
    // The shared helper writes the password file in target.home first and the setting in
    // target.folder only if that worked; a refusal keeps the user on this page with the reason
    // shown.
    const QString refusal = writeServerSetting(*m_target, tested);
    if (!refusal.isEmpty()) {
        showStatus(refusal, false);
        return false;
    }
    static_cast<FirstRunWizard*>(wizard())->setSummary(settingWrittenText(*m_target, tested) +
                                                       QStringLiteral("\n\n按「完成」後開啟伺服器上本店的資料。"));
    return true;
}

QLineEdit* ServerPage::addBox(QFormLayout* rows, const QString& name, const QString& label, const QString& value)
{
    auto* box = new QLineEdit(value);
    box->setObjectName(name);
    rows->addRow(label, box);
    // Another value is another server: it has to be tried again.
    connect(box, &QLineEdit::textChanged, this, [this] { emit completeChanged(); });
    return box;
}

ServerLogin ServerPage::details() const
{
    // Every value except the password is trimmed, so spaces around a password are kept.
    return {m_host->text().trimmed(), m_port->text().trimmed(), m_database->text().trimmed(), m_user->text().trimmed(),
            m_password->text()};
}

void ServerPage::showStatus(const QString& text, bool good)
{
    m_status->setStyleSheet(good ? QStringLiteral("color: #1b5e20;") : QStringLiteral("color: #b00020;"));
    m_status->setText(text);
}

void ServerPage::tryServer()
{
    const ServerLogin login = details();
    // Port is not required here; login.refusal() is the next gate and can still reject the login.
    if (login.host.isEmpty() || login.database.isEmpty() || login.user.isEmpty()) {
        showStatus(QStringLiteral("請填上主機、資料庫和帳號。"), false);
        return;
    }
    if (const QString refused = login.refusal(); !refused.isEmpty()) {
        showStatus(refused, false);
        return;
    }
    // Forgetting the last result first keeps the page incomplete while the job runs and after a
    // failed try, and it hides choices that a previous try may have shown.
    m_tested.reset();
    m_emptyServer = false;
    m_makeHere->hide();
    showStatus(QString(), true);
    // The shop opened as the desk opens it (a connection over a network must be verified), with the password given
    // for this try only. A database the login reaches but without the shop's tables is a server on which the shop
    // can be made.
    auto noShop = std::make_shared<bool>(false);
    m_job->start(
        wizard(), QStringLiteral("正在連線到%1…").arg(describeLocation(login.conninfo())),
        [login, noShop] {
            return withServer(login, [&](const QString& conninfo) {
                try {
                    Shop::openExisting(conninfo);
                } catch (const DataError& e) {
                    // Only NotShopFile counts as a success with no shop; any other DataError's
                    // message becomes the refusal shown in red.
                    if (e.kind() != DataError::Kind::NotShopFile)
                        return e.message();
                    *noShop = true;
                }
                return QString();
            });
        },
        [this, login, noShop](const QString& refusal) {
            if (!refusal.isEmpty()) {
                showStatus(refusal, false);
                return;
            }
            // A refusal leaves m_tested empty from the reset above, so Next stays off.
            tried(login, *noShop);
        });
}

void ServerPage::tried(const ServerLogin& login, bool noShop)
{
    // The stored login is the one tried; the form was disabled during the job, so it still matches
    // details() until the user edits again.
    m_tested = login;
    m_emptyServer = noShop;
    if (m_emptyServer) {
        showStatus(QStringLiteral("連線成功，但%1上還沒有本店的資料。可以在那裡開一家新店，或把舊程式的 "
                                  "Access 檔轉過去：選好後按「下一步」。")
                       .arg(describeLocation(login.conninfo())),
                   true);
        m_makeHere->show();
    } else {
        showStatus(QStringLiteral("連線成功：%1上有本店的資料。").arg(describeLocation(login.conninfo())), true);
    }
    // WizardJob emits completeChanged before calling its done callback, while m_tested was still
    // empty, so the page must announce the change again for Next to light up.
    emit completeChanged();
}

} // namespace osmira::firstrun
