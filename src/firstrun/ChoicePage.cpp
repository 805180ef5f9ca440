/*
 * Offers four ways to start as radio buttons and sends the wizard on according to which one is
 * checked. Before it leaves, it clears the shared target's server, so a server set on an earlier
 * pass does not carry over into a folder shop.
 */
#include "firstrun/ChoicePage.h"

#include "firstrun/FirstRunWizard.h"
#include "firstrun/ShopTarget.h"

#include <QDir>
#include <QRadioButton>
#include <QVBoxLayout>

namespace osmira::firstrun {

ChoicePage::ChoicePage(const QString& folder, std::shared_ptr<ShopTarget> target) : m_target(std::move(target))
{
    setTitle(QStringLiteral("歡迎使用 Osmira"));
    setSubTitle(QStringLiteral("資料夾「%1」中還沒有本店的資料。要怎麼開始？").arg(QDir::toNativeSeparators(folder)));
    m_newShop = new QRadioButton(QStringLiteral("開一家新店（設定人員和第一位員工）"));
    m_newShop->setObjectName(QStringLiteral("newShopChoice"));
    // New shop is checked from the start, so without a click nextId leads to the new-shop page.
    m_newShop->setChecked(true);
    m_demo = new QRadioButton(QStringLiteral("先看看示範店（有影片、會員和帳號的示範資料）"));
    m_demo->setObjectName(QStringLiteral("demoChoice"));
    m_access = new QRadioButton(QStringLiteral("把舊程式的 Access 檔轉過來"));
    m_access->setObjectName(QStringLiteral("accessChoice"));
    m_server = new QRadioButton(QStringLiteral("連到本店的資料庫伺服器"));
    m_server->setObjectName(QStringLiteral("serverChoice"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_newShop);
    layout->addWidget(m_demo);
    layout->addWidget(m_access);
    layout->addWidget(m_server);
    layout->addStretch();
}

int ChoicePage::nextId() const
{
    // The radios share one parent and so only one can be checked; the new-shop page is what
    // remains when none of the other three is.
    if (m_demo->isChecked())
        return FirstRunWizard::DemoPage;
    if (m_server->isChecked())
        return FirstRunWizard::ServerPage;
    if (m_access->isChecked())
        return FirstRunWizard::AccessPage;
    return FirstRunWizard::NewShopPage;
}

bool ChoicePage::validatePage()
{
    // From here the shop goes into the folder, unless the server page finds an empty server again.
    m_target->server.reset();
    return true;
}

} // namespace osmira::firstrun
