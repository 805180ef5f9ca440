#pragma once

#include "access/PasswordDialog.h"
#include "account/Form33.h"
#include "data/RecordCursor.h"
#include "desk/DeskControls.h"
#include "shop/CounterRules.h"
#include "widgets/Platform.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

namespace osmira {

class CursorAction;
struct ControlDesign;
struct PointsMemory;

// The rental desk window: the current customer, film and daily-sheet entry on one fixed layout, the
// buttons of every desk action, and the left margin print column where lookups list whom they found.
class Form22 : public QWidget {
    Q_OBJECT

public:
    explicit Form22(const Services& services, QWidget* parent = nullptr);
    ~Form22() override;

    // After a clerk signs in: the day count and the four list combos take input. The clerk's name goes into the copy
    // record of every scan from now on.
    void unlockAfterSignIn(const QString& clerk = QString());
    // After the settings person signs in: the rental-period settings and the overdue deduction.
    void unlockSettings();
    // The shop's own settings as the back office saved them: its name in the title, and the rental periods the three
    // boxes start with (an empty one keeps the desk's own).
    void useShopSettings(const QString& shopName, const counter::RentalPeriods& periods);

    // The left margin print column: each print writes one line and moves down a line.
    void printLine(const QString& text);
    const QStringList& printedLines() const { return m_printed; }

    // The controls the handlers use, named for what they hold (tests check them against the design names).
    const DeskControls& controls() const { return m_ui; }

    // The dialogs the desk has open, if any (tests look at them).
    PasswordDialog* form44() const { return m_form44; }
    PasswordDialog* form55() const { return m_form55; }
    Form33* form33() const { return m_form33; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The window as designed: every control of its design table, bound to its cursor.
    void buildLayout();
    QWidget* makeControl(const ControlDesign& design, const QHash<QString, RecordCursor*>& cursors);
    void wireHandlers();
    // Runs one handler; a failure of the data store ends it with a message instead of ending the program.
    void guarded(const std::function<void()>& handler);
    // A write the server never confirmed is settled before anything else: false when the clerk was told how it
    // ended (or that it is still unknown) and the press must go no further.
    bool settleFirst();

    // What the desk's actions write together: a scan (and the day count) its film and member, an account entry
    // its daily-sheet row and the member's remark.
    CursorAction scanWrites() const;
    CursorAction entryWrites() const;

    // Customer lookup and save.
    void lookUpByNumber();    // Command2 Click
    void lookUpByTelephone(); // Command3 Click
    void saveCustomer();      // Command5 Click
    void clearSaveMark();     // Command5 LostFocus

    // Scans and the day count.
    void rentalScan();      // Command1 Click
    void returnScan();      // Command6 Click
    void stampReturnDate(); // Option1 MouseDown
    void deductDays();      // Command4 Click

    // Account entry and points.
    void askNewEntry();                                               // Command7 Click
    void startAccountEntry(const QString&);                           // the re-verification passed
    void saveEntryWithPoints();                                       // Command8 Click
    void applyPlan(const QString& points, const QString& planRemark); // the points calculator confirmed

    void openSettingsSignIn(); // Command10 Click

    Services m_services;
    DeskControls m_ui;
    counter::RentalPeriods m_periods; // as the three setting boxes show them; the scans' rules take it whole
    QString m_clerk;                  // who signed in, and this computer's name: the copy record's witnesses
    QString m_deskName;
    QStringList m_printed;
    QPointer<PasswordDialog> m_form44;
    QPointer<PasswordDialog> m_form55;
    QPointer<Form33> m_form33;
    std::unique_ptr<PointsMemory> m_points; // the calculator's result outlives its window
    quint64 m_writes = 0;                   // writes of the desk's cursors committed so far
};

} // namespace osmira
