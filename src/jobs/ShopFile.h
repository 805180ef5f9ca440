#pragma once

#include <QDate>
#include <QString>

#include <functional>
#include <vector>

namespace osmira {
class Shop;
}

// Making a shop file and keeping its staff: the rows of the options table that the desk signs in with.
namespace osmira::jobs {

struct Account {
    QString name;
    QString password; // in the clear only while the tool holds it; stored hashed
};

// Builds a new shop, on a file or a server: the four tables, then whatever fill() writes, published only when
// complete (data/NewShop.h), so a failure or an interrupt never leaves a half-made shop. Throws JobError when
// a file is there already, whatever it is (admin/Targets.h).
void createShopFile(const QString& location, const std::function<void(Shop&)>& fill);

// A new shop whose options table's first row holds the settings person and the first clerk: the sign-in and the
// settings sign-in both open on that row. Its lists are the starter set (jobs/ShopOptions.h).
void initShopFile(const QString& path, const Account& settings, const Account& clerk);

// The accounts of the demo file, printed for whoever tries the desk.
Account demoSettingsPerson();
std::vector<Account> demoClerks();

// A demo file: accounts, card types, all seven lists, films, customers and a few daily-sheet rows.
// Release dates are counted back from today, so some films are always new.
void createDemoFile(const QString& path, const QDate& today);

// Whether a staff row has that name (names compare without ASCII letter case, as the desk's sign-in does).
bool staffExists(Shop& db, const QString& name);

// A new staff row. Throws JobError when the name is empty or a clerk of that name exists.
void addStaff(Shop& db, const Account& clerk);

// A new password for the first staff row of that name (the one the desk's sign-in finds first).
// Throws JobError when no row has the name.
void changeStaffPassword(Shop& db, const Account& clerk);

// The settings person on the options table's first row, the only row the settings sign-in reads;
// the row is made when the table is empty.
void setSettingsPerson(Shop& db, const Account& person);

} // namespace osmira::jobs
