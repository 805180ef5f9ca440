#pragma once

#include "widgets/Platform.h"

#include <QMainWindow>

class QTabWidget;

namespace osmira::office {

class FilmsPage;
class MembersPage;
class OverduePage;
class PrintSettingsPage;
class SafekeepingPage;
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
    PrintSettingsPage* printSettingsPage() const { return m_printSettings; }
    ReportsPage* reportsPage() const { return m_reports; }
    QTabWidget* tabs() const { return m_tabs; }

private:
    QTabWidget* m_tabs = nullptr;
    FilmsPage* m_films = nullptr;
    StaffPage* m_staff = nullptr;
    MembersPage* m_members = nullptr;
    OverduePage* m_overdue = nullptr;
    SafekeepingPage* m_safekeeping = nullptr;
    PrintSettingsPage* m_printSettings = nullptr;
    ReportsPage* m_reports = nullptr;
};

} // namespace osmira::office
