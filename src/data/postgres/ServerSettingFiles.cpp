#include "data/ShopLocation.h"
#include "data/postgres/ServerSetting.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringList>

// The writers of what ServerSetting.cpp reads: the setting file, and the password where libpq finds it.
namespace osmira {

namespace {

// The first four fields of this server's ~/.pgpass line. libpq looks a Unix socket up by its folder, and a missing
// port as the default one.
QString pgpassKey(const ServerLogin& login)
{
    return QStringList{pgpassField(login.host), pgpassField(login.port.isEmpty() ? QStringLiteral("5432") : login.port),
                       pgpassField(login.database), pgpassField(login.user)}
               .join(QLatin1Char(':')) +
           QLatin1Char(':');
}

} // namespace

QString ServerLogin::refusal() const
{
    return typedRefusal({{QStringLiteral("主機"), host},
                         {QStringLiteral("埠"), port},
                         {QStringLiteral("資料庫"), database},
                         {QStringLiteral("帳號"), user},
                         {QStringLiteral("密碼"), password}});
}

QString ServerLogin::conninfo() const
{
    QStringList pairs;
    pairs << QStringLiteral("host=") + conninfoValue(host);
    if (!port.isEmpty())
        pairs << QStringLiteral("port=") + conninfoValue(port);
    pairs << QStringLiteral("dbname=") + conninfoValue(database);
    pairs << QStringLiteral("user=") + conninfoValue(user);
    return pairs.join(QLatin1Char(' '));
}

QString writePgpass(const QString& home, const ServerLogin& login)
{
    if (const QString refused = login.refusal(); !refused.isEmpty())
        return refused;
    const QString path = QDir(home).filePath(QStringLiteral(".pgpass"));
    QStringList lines;
    QFile old(path);
    if (old.exists()) {
        if (!old.open(QIODevice::ReadOnly))
            return QStringLiteral("無法讀取「%1」。").arg(QDir::toNativeSeparators(path));
        lines = QString::fromUtf8(old.readAll()).split(QLatin1Char('\n'));
        while (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
    }
    const QString key = pgpassKey(login);
    const QString line = key + pgpassField(login.password);
    bool replaced = false;
    for (QString& existing : lines) {
        if (existing.startsWith(key)) {
            existing = line;
            replaced = true;
            break;
        }
    }
    if (!replaced)
        lines << line;
    QSaveFile file(path);
    // Closed to everybody else before the password is written; libpq ignores a file others can read.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
        return QStringLiteral("無法寫入「%1」。").arg(QDir::toNativeSeparators(path));
    file.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    if (!file.commit())
        return QStringLiteral("無法寫入「%1」。").arg(QDir::toNativeSeparators(path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return {};
}

QString writeServerSetting(const QString& folder, const ServerLogin& login)
{
    const bool existed = QDir(folder).exists();
    if (!QDir().mkpath(folder))
        return QStringLiteral("無法建立資料夾「%1」。").arg(QDir::toNativeSeparators(folder));
    if (!existed) // where the shop's server is and who signs in to it: for the owner's account alone
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString path = QDir(folder).filePath(QString::fromLatin1(server::kConfFile));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("無法寫入「%1」。").arg(QDir::toNativeSeparators(path));
    file.write(
        QStringLiteral("# 本店資料庫伺服器（密碼在 ~/.pgpass，不寫在這裡）\n%1\n").arg(login.conninfo()).toUtf8());
    if (!file.commit())
        return QStringLiteral("無法寫入「%1」。").arg(QDir::toNativeSeparators(path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return {};
}

} // namespace osmira
