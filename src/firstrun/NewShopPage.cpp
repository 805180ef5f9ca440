/*
 * Collects a name and a password for a settings person and for a first clerk, and checks each one
 * beside its box. It then makes the shop in the folder or on the target's server through a
 * WizardJob. As on the other job pages, validatePage starts the job and returns false; made() sets
 * m_made and calls next(), and the repeat validatePage returns true. For a server target the
 * server setting is written only after the shop exists, and a failure there shows as the page's
 * refusal.
 */
#include "firstrun/NewShopPage.h"

#include "firstrun/FirstRunWizard.h"
#include "firstrun/ShopTarget.h"
#include "firstrun/WizardJob.h"
#include "jobs/ShopOptions.h"

#include <QDir>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

namespace osmira::firstrun {

NewShopPage::NewShopPage(std::shared_ptr<ShopTarget> target) : m_target(std::move(target))
{
    setTitle(QStringLiteral("開一家新店"));
    setSubTitle(QStringLiteral("設定人員登入「設定」修改本店的設定；第一位員工在櫃台登入。密碼都要輸入兩次。"));
    auto* form = new QWidget;
    auto* rows = new QFormLayout(form);
    m_settingsName = addBox(rows, QStringLiteral("settingsName"), QStringLiteral("設定人員姓名："), false);
    m_settingsNameError = addRefusal(rows, QStringLiteral("settingsNameError"));
    m_settingsPassword = addBox(rows, QStringLiteral("settingsPassword"), QStringLiteral("設定人員的密碼："), true);
    m_settingsAgain =
        addBox(rows, QStringLiteral("settingsPasswordAgain"), QStringLiteral("再輸入一次設定人員的密碼："), true);
    m_settingsPasswordError = addRefusal(rows, QStringLiteral("settingsPasswordError"));
    m_clerkName = addBox(rows, QStringLiteral("clerkName"), QStringLiteral("員工姓名："), false);
    m_clerkNameError = addRefusal(rows, QStringLiteral("clerkNameError"));
    m_clerkPassword = addBox(rows, QStringLiteral("clerkPassword"), QStringLiteral("員工的密碼："), true);
    m_clerkAgain = addBox(rows, QStringLiteral("clerkPasswordAgain"), QStringLiteral("再輸入一次員工的密碼："), true);
    m_clerkPasswordError = addRefusal(rows, QStringLiteral("clerkPasswordError"));
    m_job = std::make_unique<WizardJob>(this, form);
    m_refusal = refusalLabel(QStringLiteral("newShopError"));
    layOutJobPage(this, form, m_refusal, *m_job);
}

NewShopPage::~NewShopPage() = default;

bool NewShopPage::isComplete() const
{
    return !m_job->running();
}

int NewShopPage::nextId() const
{
    return FirstRunWizard::DonePage;
}

void NewShopPage::initializePage()
{
    // The title follows the target on every entry, since the target's server can change between
    // visits.
    setTitle(m_target->server ? QStringLiteral("在伺服器上開一家新店") : QStringLiteral("開一家新店"));
}

bool NewShopPage::validatePage()
{
    if (m_made)
        return true;
    // The command line's rules, said beside the box they are about: a name is not empty, a password is not empty
    // and is typed the same twice.
    bool ok = checkName(m_settingsName, m_settingsNameError);
    // Each check comes before && ok so that all of them run and mark their boxes; with ok first,
    // one failure would hide the messages for the rest.
    ok = checkPassword(m_settingsPassword, m_settingsAgain, m_settingsPasswordError) && ok;
    ok = checkName(m_clerkName, m_clerkNameError) && ok;
    ok = checkPassword(m_clerkPassword, m_clerkAgain, m_clerkPasswordError) && ok;
    // Any page-level refusal from an earlier attempt is cleared whether or not the boxes pass.
    say(m_refusal, QString());
    if (!ok)
        return false;
    const ShopTarget target = *m_target;
    // Names are trimmed and passwords are kept exactly as typed; all of them are copied so the
    // running job never reads the boxes.
    const QString settingsName = m_settingsName->text().trimmed();
    const QString settingsPassword = m_settingsPassword->text();
    const QString clerkName = m_clerkName->text().trimmed();
    const QString clerkPassword = m_clerkPassword->text();
    m_job->start(
        wizard(), QStringLiteral("正在建立本店的資料（密碼加密要幾秒鐘）…"),
        [=] {
            const auto make = [&](const QString& location) {
                return makeShop(location, settingsName, settingsPassword, clerkName, clerkPassword);
            };
            if (target.server)
                return withServer(*target.server, make);
            return makeInFolder(target.folder, make);
        },
        [this, target, settingsName, clerkName](const QString& refusal) {
            if (!refusal.isEmpty()) {
                say(m_refusal, refusal);
                return;
            }
            made(target, settingsName, clerkName);
        });
    return false;
}

void NewShopPage::made(const ShopTarget& target, const QString& settingsName, const QString& clerkName)
{
    QString made;
    if (target.server) {
        // The shop is on the server now: only then is the desk pointed at it.
        const QString unwritten = writeServerSetting(target, *target.server);
        if (!unwritten.isEmpty()) {
            say(m_refusal, unwritten);
            return;
        }
        made = QStringLiteral("已在%1上建立本店的資料：設定人員「%2」，員工「%3」。\n%4")
                   .arg(describeLocation(target.server->conninfo()), settingsName, clerkName,
                        settingWrittenText(target, *target.server));
    } else {
        made = QStringLiteral("已建立本店的資料檔「%1」：設定人員「%2」，員工「%3」。")
                   .arg(QDir::toNativeSeparators(shopFilePath(target.folder)), settingsName, clerkName);
    }
    // This is set before next(), whose repeat validatePage returns true at the top.
    m_made = true;
    static_cast<FirstRunWizard*>(wizard())->setSummary(
        made + QStringLiteral("\n\n") + jobs::starterSetText() +
        QStringLiteral("\n\n按「完成」後，員工就可以登入。影片和其他員工可以在「Osmira 後台管理」中新增。"));
    wizard()->next();
}

// A password box hides its text; the label goes into the form's left column.
QLineEdit* NewShopPage::addBox(QFormLayout* rows, const QString& name, const QString& label, bool password)
{
    auto* box = new QLineEdit;
    box->setObjectName(name);
    if (password)
        box->setEchoMode(QLineEdit::Password);
    rows->addRow(label, box);
    return box;
}

QLabel* NewShopPage::addRefusal(QFormLayout* rows, const QString& name)
{
    QLabel* label = refusalLabel(name);
    // The empty label puts the refusal in the field column, directly under the box it is about.
    rows->addRow(QString(), label);
    return label;
}

bool NewShopPage::checkName(QLineEdit* box, QLabel* refusal)
{
    // A name made only of spaces counts as empty.
    const bool ok = !box->text().trimmed().isEmpty();
    say(refusal, ok ? QString() : QStringLiteral("姓名不可以是空的。"));
    return ok;
}

bool NewShopPage::checkPassword(QLineEdit* first, QLineEdit* again, QLabel* refusal)
{
    QString problem;
    // An empty first password is reported rather than a mismatch, even when the repeat box
    // differs.
    if (first->text().isEmpty())
        problem = QStringLiteral("密碼不可以是空的。");
    else if (first->text() != again->text())
        problem = QStringLiteral("兩次輸入的密碼不一樣，請重新輸入。");
    say(refusal, problem);
    // On either problem the repeat box is emptied and focus goes to the first box, so both are
    // typed again.
    if (!problem.isEmpty()) {
        again->clear();
        first->setFocus();
    }
    return problem.isEmpty();
}

} // namespace osmira::firstrun
