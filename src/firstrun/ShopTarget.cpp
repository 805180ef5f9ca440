/*
 * Plain helpers shared by the wizard pages for making a shop and recording where it lives. Each
 * one returns a refusal text that is empty on success, so a page can show it directly. refusalOf
 * turns jobs that throw DataError into that text, and withServer gives server work a throwaway
 * password file.
 */
#include "firstrun/ShopTarget.h"

#include "data/DataError.h"
#include "data/Schema.h"
#include "jobs/ShopFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace osmira::firstrun {

QString shopFilePath(const QString& folder)
{
    return QDir(folder).filePath(QString::fromUtf8(schema::kFileName));
}

QString refusalOf(const std::function<void()>& job)
{
    // Only DataError is caught; any other exception reaches the caller.
    try {
        job();
    } catch (const DataError& e) {
        return e.message();
    }
    return {};
}

QString makeInFolder(const QString& folder, const std::function<QString(const QString&)>& make)
{
    const bool existed = QDir(folder).exists();
    if (!existed && !QDir().mkpath(folder))
        return QStringLiteral("無法建立資料夾「%1」。").arg(QDir::toNativeSeparators(folder));
    if (!existed) // the members' telephones and addresses: for the owner's account alone
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString refusal = make(shopFilePath(folder));
    // Only a folder this call created is removed, and QDir::rmdir removes a directory only when it
    // is empty.
    if (!refusal.isEmpty() && !existed)
        QDir().rmdir(folder);
    return refusal;
}

QString withServer(const ServerLogin& login, const std::function<QString(const QString& conninfo)>& work)
{
    QString conninfo = login.conninfo();
    // The temporary folder and the password file in it are removed when this function returns,
    // after work has finished with them.
    QTemporaryDir aside;
    // With no password, the connection string is used as it is, with no passfile.
    if (!login.password.isEmpty()) {
        const QString refusal =
            aside.isValid() ? writePgpass(aside.path(), login) : QStringLiteral("無法建立暫存資料夾。");
        if (!refusal.isEmpty())
            return refusal;
        conninfo +=
            QStringLiteral(" passfile=") + conninfoValue(QDir(aside.path()).filePath(QStringLiteral(".pgpass")));
    }
    return work(conninfo);
}

QString writeServerSetting(const ShopTarget& target, const ServerLogin& login)
{
    // The setting is written only after the password file was, so a refusal from the first leaves
    // no setting behind.
    QString refusal = writePgpass(target.home, login);
    if (refusal.isEmpty())
        refusal = osmira::writeServerSetting(target.folder, login);
    return refusal;
}

QString settingWrittenText(const ShopTarget& target, const ServerLogin& login)
{
    return QStringLiteral("已寫入設定「%1」：%2\n密碼存放在「%3」。")
        .arg(QDir::toNativeSeparators(QDir(target.folder).filePath(serverSettingFile())),
             describeLocation(login.conninfo()),
             QDir::toNativeSeparators(QDir(target.home).filePath(QStringLiteral(".pgpass"))));
}

QString makeShop(const QString& location, const QString& settingsName, const QString& settingsPassword,
                 const QString& clerkName, const QString& clerkPassword)
{
    return refusalOf([&] {
        jobs::initShopFile(location, {settingsName, settingsPassword}, {clerkName, clerkPassword});
    });
}

QString makeDemoShop(const QString& path, const QDate& today)
{
    return refusalOf([&] { jobs::createDemoFile(path, today); });
}

QStringList demoAccountLines()
{
    const jobs::Account boss = jobs::demoSettingsPerson();
    QStringList lines{QStringLiteral("設定人員：%1，密碼：%2").arg(boss.name, boss.password)};
    // Settings person first, then one line for each demo clerk in the order demoClerks gives.
    for (const jobs::Account& clerk : jobs::demoClerks())
        lines << QStringLiteral("員工：%1，密碼：%2").arg(clerk.name, clerk.password);
    return lines;
}

} // namespace osmira::firstrun
