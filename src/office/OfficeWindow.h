#pragma once

#include "widgets/Platform.h"

#include <QMainWindow>

class QTabWidget;

namespace osmira::office {

class CashBookPage;
class FilmsPage;
class MembersPage;
class OverduePage;
class SafekeepingPage;
class ShopPage;
class ReportsPage;
class StaffPage;

// The back office: one page for each of the owner's tasks, over the shop the desk uses.
class OfficeWindow : public QMainWindow {
    Q_OBJECT

public:
    // shopFolder: the folder the back office started in (the daily backup's settings are kept there).
    OfficeWindow(const Services& services, const QString& shopFolder, QWidget* parent = nullptr);
    ~OfficeWindow() override;

    FilmsPage* filmsPage() const { return m_films; }
    StaffPage* staffPage() const { return m_staff; }
    MembersPage* membersPage() const { return m_members; }
    OverduePage* overduePage() const { return m_overdue; }
    SafekeepingPage* safekeepingPage() const { return m_safekeeping; }
    ReportsPage* reportsPage() const { return m_reports; }
    ShopPage* shopPage() const { return m_shop; }
    CashBookPage* cashBookPage() const { return m_cashBook; }
    QTabWidget* tabs() const { return m_tabs; }

    // Who signed in: named in the title, and the one under whose name entries are booked and days closed.
    void setSignedIn(const QString& name);

private:
    // The title names the shop (when it has a name), the back office and who signed in.
    void updateTitle();

    Services m_services;
    QString m_shopName;
    QString m_signedIn;
    QTabWidget* m_tabs = nullptr;
    FilmsPage* m_films = nullptr;
    StaffPage* m_staff = nullptr;
    MembersPage* m_members = nullptr;
    OverduePage* m_overdue = nullptr;
    SafekeepingPage* m_safekeeping = nullptr;
    ReportsPage* m_reports = nullptr;
    ShopPage* m_shop = nullptr;
    CashBookPage* m_cashBook = nullptr;
};

} // namespace osmira::office
