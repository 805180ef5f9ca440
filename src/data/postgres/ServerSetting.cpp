#include "data/postgres/ServerSetting.h"

#include "data/DataError.h"
#include "data/postgres/Pq.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace osmira::server {

bool isConnectionString(const QString& location)
{
    // A file of the shop is never named like this; "key=value" is how every libpq connection string begins.
    static const QRegularExpression keyValue(QStringLiteral("^\\s*[A-Za-z_]+\\s*="));
    return location.startsWith(QStringLiteral("postgresql://")) || location.startsWith(QStringLiteral("postgres://")) ||
           keyValue.match(location).hasMatch();
}

void checkConnectionString(const QString& conninfo, const QString& source)
{
    QString why;
    const auto target = pq::parseTarget(conninfo, &why);
    if (!target)
        throw DataError(DataError::Kind::Usage, QStringLiteral("%1 的資料庫伺服器設定無法解讀：%2").arg(source, why));
    if (target->hasPassword)
        throw DataError(DataError::Kind::Usage,
                        QStringLiteral("%1 的資料庫伺服器設定含有密碼，為安全起見不予使用。請刪除其中的密碼，"
                                       "改把密碼存放在 ~/.pgpass 或 PostgreSQL 的服務檔（pg_service.conf）。")
                            .arg(source));
}

std::optional<QString> setting(const QString& workingFolder)
{
    const QString fromEnvironment = qEnvironmentVariable(kVariable).trimmed();
    if (!fromEnvironment.isEmpty()) {
        checkConnectionString(fromEnvironment, QStringLiteral("環境變數 %1").arg(QString::fromLatin1(kVariable)));
        return fromEnvironment;
    }
    QFile conf(QDir(workingFolder).filePath(QString::fromLatin1(kConfFile)));
    if (!conf.exists())
        return std::nullopt;
    if (!conf.open(QIODevice::ReadOnly | QIODevice::Text))
        throw DataError(QStringLiteral("無法讀取設定檔「%1」。").arg(QString::fromLatin1(kConfFile)));
    while (!conf.atEnd()) {
        const QString line = QString::fromUtf8(conf.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        checkConnectionString(line, QStringLiteral("設定檔 %1").arg(QString::fromLatin1(kConfFile)));
        return line;
    }
    return std::nullopt;
}

QString describe(const QString& conninfo)
{
    const auto target = pq::parseTarget(conninfo, nullptr);
    if (!target)
        return QStringLiteral("資料庫伺服器");
    if (!target->service.isEmpty() && target->host.isEmpty() && target->dbname.isEmpty())
        return QStringLiteral("服務「%1」的資料庫").arg(target->service);
    QString host = target->host.isEmpty() ? QStringLiteral("本機") : target->host;
    if (!target->port.isEmpty())
        host += QLatin1Char(':') + target->port;
    if (target->dbname.isEmpty())
        return QStringLiteral("伺服器 %1 的資料庫").arg(host);
    return QStringLiteral("伺服器 %1 的資料庫「%2」").arg(host, target->dbname);
}

} // namespace osmira::server
