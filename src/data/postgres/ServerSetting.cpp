/*
 * Finds and checks the connection string the shop uses, from an environment variable first and
 * then from osmira.conf in the working folder. setting() and reportSetting() both go through
 * fromEnvironment or confLine, and each runs checkConnectionString on what it found before
 * returning it, so a caller gets back only a string that passed. describe names a server for
 * messages from its parsed parts, and the helpers at the end quote values for a connection string
 * or a .pgpass line and check typed boxes for control characters.
 */
#include "data/postgres/ServerSetting.h"

#include "data/DataError.h"
#include "data/ShopLocation.h"
#include "data/postgres/Pq.h"
#include "shop/ShopText.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>

namespace osmira::server {

bool isConnectionString(const QString& location)
{
    // A file of the shop is never named like this; "key=value" is how every libpq connection string begins.
    static const QRegularExpression keyValue(QStringLiteral("^\\s*[A-Za-z_]+\\s*="));
    // Both URI prefixes that libpq accepts count.
    return location.startsWith(QStringLiteral("postgresql://")) || location.startsWith(QStringLiteral("postgres://")) ||
           keyValue.match(location).hasMatch();
}

void checkConnectionString(const QString& conninfo, const QString& source)
{
    QString why;
    // parseTarget fills why only when it returns nullopt; that reason goes into the message.
    const auto target = pq::parseTarget(conninfo, &why);
    if (!target)
        throw DataError(DataError::Kind::Usage, QStringLiteral("%1 的資料庫伺服器設定無法解讀：%2").arg(source, why));
    // The password check comes first, so a string that holds a password and also reaches another
    // machine unverified is refused for its password.
    if (target->hasPassword)
        throw DataError(DataError::Kind::Usage,
                        QStringLiteral("%1 的資料庫伺服器設定含有密碼，為安全起見不予使用。請刪除其中的密碼，"
                                       "改把密碼存放在 ~/.pgpass 或 PostgreSQL 的服務檔（pg_service.conf）。")
                            .arg(source));
    if (!target->insecure && !target->onThisMachine() && !target->verified())
        throw DataError(DataError::Kind::Usage, unprotectedMessage(source));
}

QString unprotectedMessage(const QString& source)
{
    return QStringLiteral("%1 的資料庫伺服器設定會把密碼和會員資料送到另一台電腦，卻沒有要求加密並驗證伺服器，"
                          "為安全起見不予使用。請在伺服器開啟 SSL（postgresql.conf 中 ssl = on，pg_hba.conf 用 "
                          "hostssl … scram-sha-256），把本店憑證機構的憑證存放在 ~/.postgresql/root.crt（或在設定中以 "
                          "sslrootcert= 指定檔案），設定中不寫 sslmode 與 channel_binding（或寫 sslmode=verify-full "
                          "channel_binding=require）；做法見說明文件「第二家分店」一節。若確實要不加密連線，"
                          "請在設定中加上 %2=yes。")
        .arg(source, QString::fromLatin1(pq::kInsecureKey));
}

namespace {

// The first line of osmira.conf that is neither empty nor a comment and does (report) or does not (the desk's
// setting) start with the report prefix.
std::optional<QString> confLine(const QString& workingFolder, bool report)
{
    QFile conf(QDir(workingFolder).filePath(QString::fromLatin1(kConfFile)));
    // No osmira.conf means nullopt, which is the shop's file. A file that exists but cannot be
    // opened throws instead of falling back to the file.
    if (!conf.exists())
        return std::nullopt;
    if (!conf.open(QIODevice::ReadOnly | QIODevice::Text))
        throw DataError(QStringLiteral("無法讀取設定檔「%1」。").arg(QString::fromLatin1(kConfFile)));
    const QString prefix = QString::fromLatin1(kReportPrefix);
    while (!conf.atEnd()) {
        QString line = QString::fromUtf8(conf.readLine()).trimmed();
        // Report lines are kept only when report is true, and other lines only when it is false.
        // With report true, "report: host=b" becomes "host=b"; with report false it is skipped.
        if (line.isEmpty() || line.startsWith(u'#') || line.startsWith(prefix) != report)
            continue;
        if (report)
            line = line.mid(prefix.size()).trimmed();
        // Only the first matching line is checked and returned; when it fails to check, this
        // throws and later lines are never tried.
        checkConnectionString(line, QStringLiteral("設定檔 %1").arg(QString::fromLatin1(kConfFile)));
        return line;
    }
    return std::nullopt;
}

std::optional<QString> fromEnvironment(const char* variable)
{
    const QString value = qEnvironmentVariable(variable).trimmed();
    // A variable that is blank or holds only whitespace counts as unset, so the file is read
    // instead.
    if (value.isEmpty())
        return std::nullopt;
    checkConnectionString(value, QStringLiteral("環境變數 %1").arg(QString::fromLatin1(variable)));
    return value;
}

} // namespace

std::optional<QString> setting(const QString& workingFolder)
{
    // The environment wins over the file.
    if (auto value = fromEnvironment(kVariable))
        return value;
    return confLine(workingFolder, false);
}

std::optional<QString> reportSetting(const QString& workingFolder)
{
    if (auto value = fromEnvironment(kReportVariable))
        return value;
    // The desk's own server named in the environment wins over the file: then so does it for reports.
    if (!qEnvironmentVariable(kVariable).trimmed().isEmpty())
        return std::nullopt;
    return confLine(workingFolder, true);
}

QString describe(const QString& conninfo)
{
    const auto target = pq::parseTarget(conninfo, nullptr);
    if (!target)
        return QStringLiteral("資料庫伺服器");
    // A string that names only a service, such as "service=shop", is described by that service
    // name.
    if (!target->service.isEmpty() && target->host.isEmpty() && target->dbname.isEmpty())
        return QStringLiteral("服務「%1」的資料庫").arg(target->service);
    // For "host=db port=5433 dbname=shop" this gives 伺服器 db:5433 的資料庫「shop」; with neither host nor
    // hostaddr it names 本機.
    QString host = !target->host.isEmpty() ? target->host
                                           : (!target->hostaddr.isEmpty() ? target->hostaddr : QStringLiteral("本機"));
    if (!target->port.isEmpty())
        host += QLatin1Char(':') + target->port;
    if (target->dbname.isEmpty())
        return QStringLiteral("伺服器 %1 的資料庫").arg(host);
    return QStringLiteral("伺服器 %1 的資料庫「%2」").arg(host, target->dbname);
}

} // namespace osmira::server

namespace osmira {

QString conninfoValue(const QString& value)
{
    // libpq ends a plain value at any blank of its own (a tab, a line break as well as a space); anything Qt calls a
    // space is quoted too, which costs nothing.
    const bool plain = !value.isEmpty() && std::none_of(value.cbegin(), value.cend(), [](QChar c) {
        return c.isSpace() || c == u'\v' || c == u'\f' || c == u'\'' || c == u'\\';
    });
    // An empty value is never plain, so it comes out as '' rather than as nothing after the equals
    // sign.
    if (plain)
        return value;
    QString quoted = value;
    quoted.replace(QLatin1String("\\"), QLatin1String("\\\\")).replace(QLatin1String("'"), QLatin1String("\\'"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString pgpassField(const QString& value)
{
    QString escaped = value;
    // The order is the same as for conninfo values: a:b becomes a\:b, so a colon inside a field
    // does not split the .pgpass line.
    escaped.replace(QLatin1String("\\"), QLatin1String("\\\\")).replace(QLatin1String(":"), QLatin1String("\\:"));
    return escaped;
}

QString typedRefusal(const std::vector<std::pair<QString, QString>>& boxes)
{
    // Boxes are checked in order, and the first one with a control character is the one named; an
    // empty result means every box passed.
    for (const auto& [name, typed] : boxes) {
        if (text::hasControlCharacter(typed))
            return QStringLiteral("%1不可以含有換行、定位字元等控制字元。").arg(name);
    }
    return {};
}

} // namespace osmira
