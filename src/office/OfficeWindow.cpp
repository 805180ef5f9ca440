#include "office/OfficeWindow.h"

#include "data/Shop.h"
#include "office/pages/FilmsPage.h"
#include "office/pages/MembersPage.h"
#include "office/pages/OverduePage.h"
#include "office/pages/PrintSettingsPage.h"
#include "office/pages/ReportsPage.h"
#include "office/pages/SafekeepingPage.h"
#include "office/pages/StaffPage.h"

#include <QStatusBar>
#include <QTabWidget>

namespace osmira::office {

OfficeWindow::OfficeWindow(const Services& services, const QString& shopFolder, QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("officeWindow"));
    setWindowTitle(QStringLiteral("Osmira 後台管理 — %1").arg(services.db.store().description()));
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("officeTabs"));
    m_films = new FilmsPage(services, m_tabs);
    m_staff = new StaffPage(services, m_tabs);
    m_members = new MembersPage(services, m_tabs);
    m_overdue = new OverduePage(services, m_tabs);
    m_reports = new ReportsPage(services, m_tabs);
    m_safekeeping = new SafekeepingPage(services, shopFolder, m_tabs);
    m_printSettings = new PrintSettingsPage(services, m_tabs);
    m_tabs->addTab(m_films, QStringLiteral("影片"));
    m_tabs->addTab(m_staff, QStringLiteral("店員"));
    m_tabs->addTab(m_members, QStringLiteral("會員"));
    m_tabs->addTab(m_reports, QStringLiteral("報表"));
    m_tabs->addTab(m_overdue, QStringLiteral("逾期聯絡"));
    m_tabs->addTab(m_safekeeping, QStringLiteral("備份與保管"));
    m_tabs->addTab(m_printSettings, QStringLiteral("列印設定"));
    setCentralWidget(m_tabs);
    statusBar()->showMessage(QStringLiteral("本店資料：%1").arg(services.db.store().description()));
    resize(1100, 700);
}

OfficeWindow::~OfficeWindow() = default;

} // namespace osmira::office
