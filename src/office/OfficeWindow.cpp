/*
 * Builds the back office's main window from the signed-in user's role. Each page is created only
 * when office_access lets that role into its room, and the pages that were created are added as
 * tabs in one fixed order. The title and status line name the shop's store and who signed in; the
 * shop name is read from the shop settings at start and again whenever the settings page saves.
 * When the safekeeping page exists, its signals lock every other tab during a restore, unlock them
 * all when the job ends, and close the window once the shop has been restored.
 */
#include "office/OfficeWindow.h"

#include "data/DataError.h"
#include "data/Shop.h"
#include "jobs/ShopSettings.h"
#include "office/pages/CashBookPage.h"
#include "office/pages/CopiesPage.h"
#include "office/pages/FilmsPage.h"
#include "office/pages/MembersPage.h"
#include "office/pages/OverduePage.h"
#include "office/pages/PrintSettingsPage.h"
#include "office/pages/ReportsPage.h"
#include "office/pages/SafekeepingPage.h"
#include "office/pages/ShopPage.h"
#include "office/pages/StaffPage.h"

#include <QStatusBar>
#include <QTabWidget>

namespace osmira::office {

OfficeWindow::OfficeWindow(const Services& services, const QString& shopFolder, const office_access::SignedIn& user,
                           QWidget* parent)
    : QMainWindow(parent), m_services(services), m_signedIn(office_access::signedInText(user.role, user.name))
{
    using office_access::Room;
    setObjectName(QStringLiteral("officeWindow"));
    try {
        // If the settings cannot be read, m_shopName stays empty and updateTitle leaves the shop
        // name out.
        m_shopName = jobs::readShopSettings(services.db.store()).value(jobs::setting::kShopName);
    } catch (const DataError&) {
        // The title goes without the name; the pages say what the shop refused.
    }
    updateTitle();
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("officeTabs"));
    // The lambda captures user by reference, which is fine because it is only called inside this
    // constructor.
    const auto may = [&](Room room) { return office_access::mayEnter(user.role, room); };
    if (may(Room::Films))
        m_films = new FilmsPage(services, m_tabs);
    if (may(Room::Staff))
        m_staff = new StaffPage(services, m_tabs);
    if (may(Room::Members)) {
        m_members = new MembersPage(services, m_tabs);
        // Removing members is a second, finer rule on the same role, beyond being let into the
        // page.
        m_members->setMayRemove(office_access::mayRemove(user.role));
    }
    if (may(Room::Overdue))
        m_overdue = new OverduePage(services, m_tabs);
    if (may(Room::Reports)) {
        m_reports = new ReportsPage(services, m_tabs);
        // Both the reports and cash book pages get the signed-in name. A role that does not see
        // every report is kept to today's day report.
        m_reports->setClerk(user.name);
        if (!office_access::seesEveryReport(user.role))
            m_reports->keepToTodaysDayReport();
    }
    if (may(Room::CashBook)) {
        m_cashBook = new CashBookPage(services, m_tabs);
        m_cashBook->setClerk(user.name);
    }
    if (may(Room::Copies))
        m_copies = new CopiesPage(services, m_tabs);
    if (may(Room::Safekeeping))
        m_safekeeping = new SafekeepingPage(services, shopFolder, m_tabs);
    if (may(Room::PrintSettings))
        m_printSettings = new PrintSettingsPage(services, m_tabs);
    if (may(Room::ShopSettings)) {
        m_shop = new ShopPage(services, m_tabs);
        // A save renames the title at once and makes the cash book read again. The null check
        // matters because a role without the cash book room never builds that page.
        connect(m_shop, &ShopPage::saved, this, [this](const jobs::ShopSettings& settings) {
            m_shopName = settings.value(jobs::setting::kShopName);
            updateTitle();
            if (m_cashBook)
                m_cashBook->reload();
        });
    }
    // Pages that were not built are null and skipped, so the tab order is fixed but the indexes
    // depend on the role. For example, a role let into only members, reports and overdue gets them
    // at indexes 0, 1 and 2.
    const auto addTab = [&](QWidget* page, const QString& label) {
        if (page)
            m_tabs->addTab(page, label);
    };
    addTab(m_films, QStringLiteral("影片"));
    addTab(m_staff, QStringLiteral("店員"));
    addTab(m_members, QStringLiteral("會員"));
    addTab(m_reports, QStringLiteral("報表"));
    addTab(m_overdue, QStringLiteral("逾期聯絡"));
    addTab(m_copies, QStringLiteral("影片去向"));
    addTab(m_cashBook, QStringLiteral("收支登記"));
    addTab(m_safekeeping, QStringLiteral("備份與保管"));
    addTab(m_shop, QStringLiteral("本店設定"));
    addTab(m_printSettings, QStringLiteral("列印設定"));
    setCentralWidget(m_tabs);
    statusBar()->showMessage(
        QStringLiteral("本店資料：%1　登入：%2").arg(services.db.store().description(), m_signedIn));
    resize(1100, 700);
    // While a backup takes the shop's place no other page writes; once it has, every page's connection reads the
    // shop as it was, so the back office closes and is started again.
    if (!m_safekeeping)
        return;
    connect(m_safekeeping, &SafekeepingPage::restoreStarting, this, [this] {
        // Widgets are compared rather than indexes, because the safekeeping tab's index depends on
        // which pages the role got.
        for (int i = 0; i < m_tabs->count(); ++i)
            m_tabs->setTabEnabled(i, m_tabs->widget(i) == m_safekeeping);
    });
    // Every tab is enabled again whatever job just finished, not only after a restore.
    connect(m_safekeeping, &SafekeepingPage::jobFinished, this, [this] {
        for (int i = 0; i < m_tabs->count(); ++i)
            m_tabs->setTabEnabled(i, true);
    });
    connect(m_safekeeping, &SafekeepingPage::shopRestored, this, &QWidget::close);
}

OfficeWindow::~OfficeWindow() = default;

void OfficeWindow::updateTitle()
{
    // For example, shop name 影音 and m_signedIn 設定人員：店長 give 「影音 — Osmira 後台管理 —
    // <description>（設定人員：店長）」. Either part is left out when its text is empty.
    QString title = QStringLiteral("Osmira 後台管理 — %1").arg(m_services.db.store().description());
    if (!m_shopName.isEmpty())
        title = QStringLiteral("%1 — %2").arg(m_shopName, title);
    if (!m_signedIn.isEmpty())
        title += QStringLiteral("（%1）").arg(m_signedIn);
    setWindowTitle(title);
}

} // namespace osmira::office
