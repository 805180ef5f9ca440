#include "jobs/DailyBackup.h"

#include "data/ShopLocation.h"
#include "jobs/JobError.h"
#include "jobs/Maintenance.h"

#include "data/DeskMark.h"
#include "data/NewShop.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QThread>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace osmira::jobs {

namespace {

const QString kSettingsFile = QStringLiteral("osmira-backup.conf");
const QString kOnKey = QStringLiteral("daily/on");
const QString kFolderKey = QStringLiteral("daily/folder");
const QString kKeepKey = QStringLiteral("daily/keep");
const QString kDayFormat = QStringLiteral("yyyy-MM-dd");
// The mark's upper half says "Osmira's daily backup"; the lower half holds the day, counted from kFirstDay.
constexpr quint32 kMarkTag = 0x4F420000;
const QDate kFirstDay(2000, 1, 1);
// Names tried for the day's copy when the day's own name is taken.
constexpr int kMostNamesADay = 20;

// The line of the settings file that sets key ("第 3 行「keep=0」"), for a refusal.
QString lineOf(const QString& file, const QString& key)
{
    QFile f(file);
    if (f.open(QIODevice::ReadOnly)) {
        QString section;
        for (int number = 1; !f.atEnd(); ++number) {
            const QString line = QString::fromUtf8(f.readLine()).trimmed();
            if (line.startsWith(QLatin1Char('[')) && line.contains(QLatin1Char(']')))
                section = line.mid(1, line.indexOf(QLatin1Char(']')) - 1).trimmed();
            else if (section + QLatin1Char('/') + line.section(QLatin1Char('='), 0, 0).trimmed() == key)
                return QStringLiteral("第 %1 行「%2」").arg(number).arg(line);
        }
    }
    return QStringLiteral("「%1」").arg(key);
}

// A value as the file holds it: a text, or (read back in the program that wrote it) a switch or a number. A
// line with a comma comes back as a list, which is no value of these settings.
QString textOf(const QVariant& value)
{
    return value.typeId() == QMetaType::QStringList ? QStringLiteral(",") : value.toString().trimmed();
}

QString refusal(const QString& file, const QString& key, const QString& why)
{
    return QStringLiteral("設定檔「%1」%2不能用：%3。每日自動備份暫停，請在後台管理的「備份與保管」重新儲存設定。")
        .arg(file, lineOf(file, key), why);
}

// What a name of the daily backup's holds in its folder.
struct Examined {
    enum class Kind { Free, Own, Other };
    Kind kind = Kind::Free;
    QString what; // for Other: what the file is, as the owner is told
    dev_t device = 0;
    ino_t inode = 0;
};

class Folder {
public:
    explicit Folder(const QString& path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
    }
    ~Folder()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    bool isOpen() const { return m_fd >= 0; }

    // Looked at through the folder's handle and never through a link: a link named like a copy is not followed
    // to what it names, and the folder swapped for another meanwhile changes nothing.
    Examined examine(const QString& name, const struct stat& shop, const QDate& day) const
    {
        Examined found;
        const QByteArray native = QFile::encodeName(name);
        struct stat entry {};
        if (::fstatat(m_fd, native.constData(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
            return found; // nothing there
        found.kind = Examined::Kind::Other;
        found.device = entry.st_dev;
        found.inode = entry.st_ino;
        if (S_ISLNK(entry.st_mode)) {
            found.what = QStringLiteral("一個捷徑（符號連結）");
            return found;
        }
        if (S_ISDIR(entry.st_mode)) {
            found.what = QStringLiteral("一個資料夾");
            return found;
        }
        if (!S_ISREG(entry.st_mode)) {
            found.what = QStringLiteral("一個特殊檔案");
            return found;
        }
        if (entry.st_dev == shop.st_dev && entry.st_ino == shop.st_ino) {
            found.what = QStringLiteral("本店的資料庫檔案本身");
            return found;
        }
        if (entry.st_nlink > 1) {
            found.what = QStringLiteral("一個另有其他名稱的檔案（硬連結）");
            return found;
        }
        const int fd = ::openat(m_fd, native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            found.what = QStringLiteral("一個無法讀取的檔案");
            return found;
        }
        QByteArray head(100, '\0');
        const ssize_t read = ::pread(fd, head.data(), static_cast<size_t>(head.size()), 0);
        struct stat opened {};
        const bool same = ::fstat(fd, &opened) == 0 && opened.st_dev == entry.st_dev && opened.st_ino == entry.st_ino;
        const bool inUse = markedOpenByADesk(fd);
        ::close(fd);
        if (!same) {
            found.what = QStringLiteral("一個剛被換掉的檔案");
        } else if (read != head.size() || fileMark(head) != dailyBackupMark(day)) {
            found.what = QStringLiteral("不是每日自動備份做的檔案（別的檔案，或是較早的版本做的備份）");
        } else if (inUse) {
            found.what = QStringLiteral("正被櫃台或後台開著的檔案");
        } else {
            found.kind = Examined::Kind::Own;
        }
        return found;
    }

    // Removes the name only when it still holds what was examined.
    bool remove(const QString& name, const Examined& examined) const
    {
        const QByteArray native = QFile::encodeName(name);
        struct stat entry {};
        if (::fstatat(m_fd, native.constData(), &entry, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(entry.st_mode) ||
            entry.st_dev != examined.device || entry.st_ino != examined.inode)
            return false;
        return ::unlinkat(m_fd, native.constData(), 0) == 0;
    }

private:
    int m_fd = -1;
};

int nameNumber(const QString& fileName)
{
    static const QRegularExpression numbered(QStringLiteral("-(\\d+)\\.mdb$"));
    const QRegularExpressionMatch match = numbered.match(fileName);
    return fileName.size() > QStringLiteral("Osmira備份-2026-12-13.mdb").size() && match.hasMatch()
               ? match.captured(1).toInt()
               : 1;
}

// Waits until the shop file has gone quietMs without a save (its time of change and its size stay as they are,
// and no journal says a save is under way), or patienceMs have passed. A server's shop is copied at once.
void waitForQuiet(const QString& shop, const DailyBackupStart& start, JobListener& listener)
{
    if (start.quietMs <= 0 || !inFileSystem(shop))
        return;
    const auto look = [&shop] {
        const QFileInfo info(shop);
        return std::make_pair(info.lastModified(), info.size());
    };
    const auto busy = [&shop] { return QFileInfo::exists(shop + QStringLiteral("-journal")); };
    auto seen = look();
    // Changed long enough ago by the computer's own clock: no need to watch it first.
    if (!busy() && seen.first.msecsTo(QDateTime::currentDateTime()) >= start.quietMs)
        return;
    const QDeadlineTimer patience(start.patienceMs);
    QElapsedTimer still;
    still.start();
    while (!patience.hasExpired()) {
        if (listener.cancelled())
            throw cancelledError();
        QThread::msleep(100);
        const auto now = look();
        if (now != seen || busy()) {
            seen = now;
            still.restart();
        } else if (still.elapsed() >= start.quietMs) {
            return;
        }
    }
}

} // namespace

QString dailyBackupSettingsFile(const QString& shopFolder)
{
    return QDir(shopFolder).filePath(kSettingsFile);
}

namespace {

DailyBackupSettings parseSettings(const QString& shopFolder, QString& refused)
{
    const QString file = dailyBackupSettingsFile(shopFolder);
    const QSettings stored(file, QSettings::IniFormat);
    DailyBackupSettings settings;
    settings.folder = stored.value(kFolderKey).toString();
    if (stored.contains(kOnKey)) {
        const QVariant on = stored.value(kOnKey);
        const QString word = textOf(on).toLower();
        if (word == QLatin1String("true") || word == QLatin1String("1"))
            settings.on = true;
        else if (word != QLatin1String("false") && word != QLatin1String("0"))
            refused = refusal(file, kOnKey, QStringLiteral("開關只能是 true（開）或 false（關）"));
    }
    if (stored.contains(kKeepKey)) {
        const QVariant keep = stored.value(kKeepKey);
        bool number = false;
        const int copies = textOf(keep).toInt(&number);
        if (number && copies >= 1 && copies <= DailyBackupSettings::kMostKept)
            settings.keep = copies;
        else if (refused.isEmpty())
            refused = refusal(file, kKeepKey,
                              QStringLiteral("保留的份數要是 1 到 %1 之間的整數").arg(DailyBackupSettings::kMostKept));
    }
    if (!refused.isEmpty())
        settings.on = false;
    return settings;
}

} // namespace

DailyBackupSettings readDailyBackupSettings(const QString& shopFolder)
{
    QString refused;
    return parseSettings(shopFolder, refused);
}

QString refusedDailyBackupSetting(const QString& shopFolder)
{
    QString refused;
    parseSettings(shopFolder, refused);
    return refused;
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

QString dailyBackupName(const QDate& day, int number)
{
    const QString date = day.toString(kDayFormat);
    return number <= 1 ? QStringLiteral("Osmira備份-%1.mdb").arg(date)
                       : QStringLiteral("Osmira備份-%1-%2.mdb").arg(date).arg(number);
}

QDate dailyBackupDay(const QString& fileName)
{
    static const QRegularExpression own(
        QStringLiteral("^Osmira備份-(\\d{4}-\\d{2}-\\d{2})(?:-([1-9]\\d{0,2}))?\\.mdb$"));
    const QRegularExpressionMatch match = own.match(fileName);
    return match.hasMatch() ? QDate::fromString(match.captured(1), kDayFormat) : QDate();
}

quint32 dailyBackupMark(const QDate& day)
{
    const qint64 days = kFirstDay.daysTo(day);
    return days >= 0 && days <= 0xFFFF ? kMarkTag | static_cast<quint32>(days) : kMarkTag;
}

DailyBackupResult runDailyBackup(const QString& shop, const DailyBackupSettings& settings, const QDate& today,
                                 JobListener& listener, const DailyBackupStart& start)
{
    DailyBackupResult result;
    if (!settings.on)
        return result;
    const QDir folder(settings.folder);
    if (settings.folder.isEmpty() || !folder.exists())
        throw JobError(
            QStringLiteral("每日自動備份的資料夾「%1」不存在，今天沒有備份。請在後台管理的「備份與保管」選一個資料夾。")
                .arg(settings.folder));
    const Folder handle(folder.absolutePath());
    if (!handle.isOpen())
        throw JobError(QStringLiteral("無法開啟每日自動備份的資料夾「%1」，今天沒有備份。").arg(folder.absolutePath()));
    // The shop as a file, to tell it from its copies whatever name or link reaches it; a server's shop has none.
    struct stat shopFile {};
    if (!inFileSystem(shop) || ::stat(QFile::encodeName(shop).constData(), &shopFile) != 0)
        shopFile = {};

    // Today's copy, or the first of today's names that nothing holds.
    QStringList taken;
    for (int number = 1; result.file.isEmpty(); ++number) {
        if (number > kMostNamesADay)
            throw JobError(QStringLiteral("資料夾「%1」裡今天的備份名稱都被其他檔案佔用了，今天沒有備份：%2")
                               .arg(folder.absolutePath(), taken.join(QStringLiteral("；"))));
        const QString name = dailyBackupName(today, number);
        const Examined there = handle.examine(name, shopFile, today);
        if (there.kind == Examined::Kind::Own) {
            result.file = folder.filePath(name);
            result.outcome = DailyBackupResult::Outcome::AlreadyDone;
            break;
        }
        if (there.kind == Examined::Kind::Other) {
            taken << QStringLiteral("「%1」是%2").arg(name, there.what);
            continue;
        }
        waitForQuiet(shop, start, listener);
        try {
            backupShop({shop, folder.filePath(name), false, dailyBackupMark(today)}, listener);
        } catch (const DataError& e) {
            // Another program started today too and made a copy under this name a moment earlier: it is looked at
            // again, as today's copy or as a name taken.
            if (handle.examine(name, shopFile, today).kind == Examined::Kind::Free)
                throw;
            --number;
            continue;
        }
        result.file = folder.filePath(name);
        result.outcome = DailyBackupResult::Outcome::Made;
        if (!taken.isEmpty())
            result.notes << QStringLiteral("今天的備份名稱已被佔用（%1），這次的備份存為「%2」。")
                                .arg(taken.join(QStringLiteral("；")), name);
    }

    // Every name of the daily backup's in the folder, newest first; its own copies beyond the last `keep` go.
    struct Named {
        QDate day;
        int number;
        QString name;
        Examined examined;
    };
    std::vector<Named> named;
    const QStringList names =
        folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        const QDate day = dailyBackupDay(name);
        if (day.isValid())
            named.push_back({day, nameNumber(name), name, handle.examine(name, shopFile, day)});
    }
    std::sort(named.begin(), named.end(),
              [](const Named& a, const Named& b) { return a.day != b.day ? a.day > b.day : a.number > b.number; });
    int kept = 0;
    int byName = 0; // counted as the names alone would count them
    for (const Named& n : named) {
        if (n.day > today) {
            if (n.examined.kind == Examined::Kind::Own)
                result.notes
                    << QStringLiteral("「%1」的日期在今天之後（電腦的日期可能曾經設錯），沒有刪除。").arg(n.name);
            continue;
        }
        const bool beyond = byName++ >= settings.keep;
        if (n.examined.kind != Examined::Kind::Own) {
            if (beyond && n.examined.kind == Examined::Kind::Other)
                result.notes << QStringLiteral("「%1」沒有刪除：它是%2。").arg(n.name, n.examined.what);
            continue;
        }
        if (kept++ < settings.keep || n.day >= today)
            continue;
        if (handle.remove(n.name, n.examined))
            result.removed << folder.filePath(n.name);
        else
            listener.warning(QStringLiteral("無法刪除舊的備份「%1」。").arg(n.name));
    }
    return result;
}

} // namespace osmira::jobs
