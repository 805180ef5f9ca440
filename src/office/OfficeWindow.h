#pragma once

#include "shop/OfficeAccess.h"
#include "widgets/Platform.h"

#include <QMainWindow>

class QTabWidget;

namespace osmira::office {

class CashBookPage;
class CopiesPage;
class FilmsPage;
class MembersPage;
class OverduePage;
class PrintSettingsPage;
class SafekeepingPage;
class ShopPage;
class ReportsPage;
class StaffPage;

// The back office: one page for each of the owner's tasks, over the shop the desk uses; a clerk signed in sees only
// the pages a clerk may use (office_access), and the window says who is signed in.
class OfficeWindow : public QMainWindow {
    Q_OBJECT

public:
    // shopFolder: the folder the back office started in (the daily backup's settings are kept there). user: who
    // signed in at the door.
    OfficeWindow(const Services& services, const QString& shopFolder, const office_access::SignedIn& user,
                 QWidget* parent = nullptr);
    ~OfficeWindow() override;

    // The pages the user may not enter are not made: nullptr then.
    FilmsPage* filmsPage() const { return m_films; }
    StaffPage* staffPage() const { return m_staff; }
    MembersPage* membersPage() const { return m_members; }
    OverduePage* overduePage() const { return m_overdue; }
    SafekeepingPage* safekeepingPage() const { return m_safekeeping; }
    PrintSettingsPage* printSettingsPage() const { return m_printSettings; }
    ReportsPage* reportsPage() const { return m_reports; }
    ShopPage* shopPage() const { return m_shop; }
    CashBookPage* cashBookPage() const { return m_cashBook; }
    CopiesPage* copiesPage() const { return m_copies; }
    QTabWidget* tabs() const { return m_tabs; }

private:
    // The title names the shop (when it has a name), the back office and who signed in.
    void updateTitle();

    Services m_services;
    QString m_shopName;
    QString m_signedIn; // 「設定人員：店長」: named in the title and the status line
    QTabWidget* m_tabs = nullptr;
    FilmsPage* m_films = nullptr;
    StaffPage* m_staff = nullptr;
    MembersPage* m_members = nullptr;
    OverduePage* m_overdue = nullptr;
    SafekeepingPage* m_safekeeping = nullptr;
    PrintSettingsPage* m_printSettings = nullptr;
    ReportsPage* m_reports = nullptr;
    ShopPage* m_shop = nullptr;
    CashBookPage* m_cashBook = nullptr;
    CopiesPage* m_copies = nullptr;
};

} // namespace osmira::office
