#include "jobs/DailyBackup.h"

#include "data/ShopLocation.h"
#include "jobs/JobError.h"
#include "jobs/Maintenance.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

#include <algorithm>
#include <utility>
#include <vector>

namespace osmira::jobs {

namespace {

const QString kSettingsFile = QStringLiteral("osmira-backup.conf");
const QString kOnKey = QStringLiteral("daily/on");
const QString kFolderKey = QStringLiteral("daily/folder");
const QString kKeepKey = QStringLiteral("daily/keep");
const QString kDayFormat = QStringLiteral("yyyy-MM-dd");

// Its own copies in the folder, newest first; files of any other name, and files of its name that hold no
// database, are not its own.
std::vector<std::pair<QDate, QString>> ownCopies(const QDir& folder)
{
    std::vector<std::pair<QDate, QString>> copies;
    for (const QString& name : folder.entryList(QDir::Files | QDir::NoSymLinks)) {
        const QDate day = dailyBackupDay(name);
        if (day.isValid() && isDatabaseFile(folder.filePath(name)))
            copies.emplace_back(day, folder.filePath(name));
    }
    std::sort(copies.begin(), copies.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    return copies;
}

} // namespace

QString dailyBackupSettingsFile(const QString& shopFolder)
{
    return QDir(shopFolder).filePath(kSettingsFile);
}

DailyBackupSettings readDailyBackupSettings(const QString& shopFolder)
{
    const QSettings stored(dailyBackupSettingsFile(shopFolder), QSettings::IniFormat);
    DailyBackupSettings settings;
    settings.on = stored.value(kOnKey, false).toBool();
    settings.folder = stored.value(kFolderKey).toString();
    bool number = false;
    const int keep = stored.value(kKeepKey).toInt(&number);
    if (number)
        settings.keep = std::clamp(keep, 1, DailyBackupSettings::kMostKept);
    return settings;
}

void writeDailyBackupSettings(const QString& shopFolder, const DailyBackupSettings& settings)
{
    QSettings stored(dailyBackupSettingsFile(shopFolder), QSettings::IniFormat);
    stored.setValue(kOnKey, settings.on);
    stored.setValue(kFolderKey, settings.folder);
    stored.setValue(kKeepKey, std::clamp(settings.keep, 1, DailyBackupSettings::kMostKept));
    stored.sync();
    if (stored.status() != QSettings::NoError)
        throw JobError(QStringLiteral("無法寫入設定檔「%1」。").arg(dailyBackupSettingsFile(shopFolder)));
}

QString dailyBackupName(const QDate& day)
{
    return QStringLiteral("Osmira備份-%1.mdb").arg(day.toString(kDayFormat));
}

QDate dailyBackupDay(const QString& fileName)
{
    static const QRegularExpression own(QStringLiteral("^Osmira備份-(\\d{4}-\\d{2}-\\d{2})\\.mdb$"));
    const QRegularExpressionMatch match = own.match(fileName);
    return match.hasMatch() ? QDate::fromString(match.captured(1), kDayFormat) : QDate();
}

DailyBackupResult runDailyBackup(const QString& shop, const DailyBackupSettings& settings, const QDate& today,
                                 JobListener& listener)
{
    DailyBackupResult result;
    if (!settings.on)
        return result;
    const QDir folder(settings.folder);
    if (settings.folder.isEmpty() || !folder.exists())
        throw JobError(
            QStringLiteral("每日自動備份的資料夾「%1」不存在，今天沒有備份。請在後台管理的「備份與保管」選一個資料夾。")
                .arg(settings.folder));
    result.file = folder.filePath(dailyBackupName(today));
    result.outcome = DailyBackupResult::Outcome::AlreadyDone;
    if (!QFileInfo::exists(result.file)) {
        try {
            backupShop({shop, result.file, false}, listener);
            result.outcome = DailyBackupResult::Outcome::Made;
        } catch (const DataError&) {
            // Another program started today too and made the same copy a moment earlier: that is today's copy.
            if (!QFileInfo::exists(result.file) || !isDatabaseFile(result.file))
                throw;
        }
    }
    const auto copies = ownCopies(folder);
    for (std::size_t i = static_cast<std::size_t>(std::max(settings.keep, 1)); i < copies.size(); ++i) {
        if (copies[i].first >= today)
            continue; // a copy dated later than today (the clock was set back) is no older copy
        if (QFile::remove(copies[i].second))
            result.removed << copies[i].second;
        else
            listener.warning(QStringLiteral("無法刪除舊的備份「%1」。").arg(QFileInfo(copies[i].second).fileName()));
    }
    return result;
}

} // namespace osmira::jobs
