#include "office/OfficeWindow.h"

#include "data/DataError.h"
#include "data/Shop.h"
#include "jobs/ShopSettings.h"
#include "office/pages/CashBookPage.h"
#include "office/pages/FilmsPage.h"
#include "office/pages/MembersPage.h"
#include "office/pages/OverduePage.h"
#include "office/pages/ReportsPage.h"
#include "office/pages/SafekeepingPage.h"
#include "office/pages/ShopPage.h"
#include "office/pages/StaffPage.h"

#include <QStatusBar>
#include <QTabWidget>

namespace osmira::office {

OfficeWindow::OfficeWindow(const Services& services, const QString& shopFolder, QWidget* parent)
    : QMainWindow(parent), m_services(services)
{
    setObjectName(QStringLiteral("officeWindow"));
    try {
        m_shopName = jobs::readShopSettings(services.db.store()).value(jobs::setting::kShopName);
    } catch (const DataError&) {
        // The title goes without the name; the pages say what the shop refused.
    }
    updateTitle();
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("officeTabs"));
    m_films = new FilmsPage(services, m_tabs);
    m_staff = new StaffPage(services, m_tabs);
    m_members = new MembersPage(services, m_tabs);
    m_overdue = new OverduePage(services, m_tabs);
    m_reports = new ReportsPage(services, m_tabs);
    m_safekeeping = new SafekeepingPage(services, shopFolder, m_tabs);
    m_shop = new ShopPage(services, m_tabs);
    m_cashBook = new CashBookPage(services, m_tabs);
    m_tabs->addTab(m_films, QStringLiteral("影片"));
    m_tabs->addTab(m_staff, QStringLiteral("店員"));
    m_tabs->addTab(m_members, QStringLiteral("會員"));
    m_tabs->addTab(m_reports, QStringLiteral("報表"));
    m_tabs->addTab(m_overdue, QStringLiteral("逾期聯絡"));
    m_tabs->addTab(m_cashBook, QStringLiteral("收支登記"));
    m_tabs->addTab(m_safekeeping, QStringLiteral("備份與保管"));
    m_tabs->addTab(m_shop, QStringLiteral("本店設定"));
    connect(m_shop, &ShopPage::saved, this, [this](const jobs::ShopSettings& settings) {
        m_shopName = settings.value(jobs::setting::kShopName);
        updateTitle();
        m_cashBook->reload();
    });
    setCentralWidget(m_tabs);
    statusBar()->showMessage(QStringLiteral("本店資料：%1").arg(services.db.store().description()));
    resize(1100, 700);
}

OfficeWindow::~OfficeWindow() = default;

void OfficeWindow::setSignedIn(const QString& name)
{
    m_signedIn = name;
    m_cashBook->setClerk(name);
    m_reports->setClerk(name);
    updateTitle();
}

void OfficeWindow::updateTitle()
{
    QString title = QStringLiteral("Osmira 後台管理 — %1").arg(m_services.db.store().description());
    if (!m_shopName.isEmpty())
        title = QStringLiteral("%1 — %2").arg(m_shopName, title);
    if (!m_signedIn.isEmpty())
        title += QStringLiteral("（%1 登入）").arg(m_signedIn);
    setWindowTitle(title);
}

} // namespace osmira::office
