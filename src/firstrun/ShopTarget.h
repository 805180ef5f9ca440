#pragma once

#include "data/ShopLocation.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace osmira::firstrun {

// Where the shop is made: the wizard's folder, or a server that has no shop yet (its setting written for the desk
// once the shop is there). The pages share it; the choice page clears it.
struct ShopTarget {
    QString folder;
    QString home;
    std::optional<ServerLogin> server;
};

// The shop's file in folder.
QString shopFilePath(const QString& folder);

// Any refusal of a job of the owner's, in the shop's language.
QString refusalOf(const std::function<void()>& job);

// Makes folder's shop through make(), creating the folder when it is not there; a folder made here goes again
// when the shop could not be made, so that a refusal leaves nothing behind.
QString makeInFolder(const QString& folder, const std::function<QString(const QString&)>& make);

// Runs work with the server's connection string, the password given for this run only: a connection string never
// holds one (the data layer refuses it), so it goes to a password file of the run's own, closed to others and gone
// after.
QString withServer(const ServerLogin& login, const std::function<QString(const QString& conninfo)>& work);

// The setting for the desk, and the password where libpq finds it: written once the server holds the shop.
QString writeServerSetting(const ShopTarget& target, const ServerLogin& login);

// What the summary adds after a shop was made on a server, or after its setting was written.
QString settingWrittenText(const ShopTarget& target, const ServerLogin& login);

// A new shop at location, as `osmira-admin init` makes it; the refusal, or the empty text when made. Hashes both
// passwords: seconds of work, for a job off the window's thread.
QString makeShop(const QString& location, const QString& settingsName, const QString& settingsPassword,
                 const QString& clerkName, const QString& clerkPassword);

// The demo shop at path, as `osmira-admin demo` makes it; the refusal, or the empty text when made.
QString makeDemoShop(const QString& path, const QDate& today);

// The demo shop's accounts, one line each, as the command line prints them after making it.
QStringList demoAccountLines();

} // namespace osmira::firstrun
