#include "data/BuildAside.h"
#include "data/DeskMark.h"
#include "data/sqlite/SqliteFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace osmira::sqlite {

namespace {

using Kind = DataError::Kind;

// The purpose in a new shop file's temporary name; a backup's temporaries had a name of their own once, and a
// run killed while making one may have left one behind.
const QString kBuilding = QStringLiteral("建立中");
const QString kOldBackup = QStringLiteral("備份中");
// The purpose in the temporary name of a backup's copy that is to take the shop's place.
const QString kRestoring = QStringLiteral("還原中");

// Tells the watcher about the temporary for as long as it may be lying there.
class Temporary {
public:
    Temporary(const QString& path, const NewShopHooks& hooks) : m_path(path), m_hooks(hooks)
    {
        if (m_hooks.temporary)
            m_hooks.temporary(m_path);
    }
    ~Temporary()
    {
        if (!m_placed)
            removeWithSideFiles(m_path);
        if (m_hooks.temporary)
            m_hooks.temporary(QString());
    }
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;

    const QString& path() const { return m_path; }
    void placed() { m_placed = true; }

private:
    QString m_path;
    const NewShopHooks& m_hooks;
    bool m_placed = false;
};

void markFile(const QString& path, quint32 mark)
{
    try {
        SQLite::Database file(QFile::encodeName(path).toStdString(), SQLite::OPEN_READWRITE);
        file.exec("PRAGMA application_id = " + std::to_string(static_cast<qint32>(mark)));
    } catch (const SQLite::Exception& e) {
        throw DataError(Kind::Other, QStringLiteral("無法寫入「%1」。").arg(QFileInfo(path).fileName()),
                        QString::fromUtf8(e.what()));
    }
}

// A folder held open, named through /proc/self/fd while the system offers that (else by its path).
class Folder {
public:
    explicit Folder(const QString& path)
        : m_path(path), m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
    }
    ~Folder()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    QString pinned(const QString& name) const
    {
        const QString held = QStringLiteral("/proc/self/fd/%1").arg(m_fd);
        return QDir(m_fd >= 0 && QFileInfo(held).isDir() ? held : m_path).filePath(name);
    }

private:
    QString m_path;
    int m_fd = -1;
};

bool occupied(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

void refuseOccupied(const QString& path, const NewShopHooks& hooks)
{
    if (!occupied(path))
        return;
    if (!hooks.replaceCheck)
        throw alreadyThere(QFileInfo(path).fileName());
    hooks.replaceCheck(path);
}

// What the new file holds, after the same full check as `check`: a shop that fails it never takes the name.
TableCounts checked(const QString& temporary, const QString& target, const Store::Progress& progress)
{
    auto store = openFile(temporary, Store::OpenMode::Owner);
    QStringList problems = store->integrityProblems(Store::Check::Full, progress);
    problems += store->schemaProblems();
    if (!problems.isEmpty())
        throw DataError(
            Kind::Damaged,
            QStringLiteral("新建的「%1」沒有通過檢查，沒有留下任何檔案。").arg(QFileInfo(target).fileName()),
            problems.join(QLatin1Char('\n')));
    TableCounts counts;
    for (const auto& t : schema::tables()) {
        qint64 rows = 0;
        store->forEachRow(t, {}, [&](Store::RowId, const Store::Values&) {
            ++rows;
            return true;
        });
        counts.push_back(rows);
    }
    return counts;
}

TableCounts buildAside(const QString& named, const NewShopHooks& hooks, const std::function<void(const QString&)>& make)
{
    const QFileInfo target(named);
    if (!target.dir().exists())
        throw DataError(Kind::Missing, QStringLiteral("資料夾「%1」不存在。").arg(target.dir().path()));
    // The folder is opened once and every step after goes through that handle (the system's name of it, which
    // names the folder itself, not whatever its path leads to later): a folder swapped meanwhile for a link to
    // another one, the shop's, does not turn the last rename onto the shop.
    const Folder folder(target.absolutePath());
    const QString path = folder.pinned(target.fileName());
    refuseOccupied(path, hooks);
    aside::clearStaleBeside(path, kBuilding);
    aside::clearStaleBeside(path, kOldBackup);

    // Said before anything is tried there, naming the folder: SQLite would only say the new file cannot be made.
    if (::access(QFile::encodeName(target.absolutePath()).constData(), W_OK | X_OK) != 0)
        throw DataError(Kind::ReadOnly, QStringLiteral("資料夾「%1」不能寫入，無法在那裡建立「%2」。")
                                            .arg(target.absolutePath(), target.fileName()));

    Temporary temporary(aside::temporaryBeside(path, kBuilding), hooks);
    make(temporary.path());
    // A shop file holds the members' telephones and addresses and the staff's password hashes: whatever the umask,
    // only the owner's account reads it (a backup and a copy alike).
    ::chmod(QFile::encodeName(temporary.path()).constData(), 0600);
    if (hooks.fileMark != 0)
        markFile(temporary.path(), hooks.fileMark);
    const TableCounts counts = checked(temporary.path(), path, hooks.checking);
    if (!aside::syncFile(temporary.path()))
        throw DataError(Kind::Other, QStringLiteral("無法把「%1」寫到磁碟上。").arg(target.fileName()));
    bool placed = false;
    if (occupied(path)) {
        refuseOccupied(path, hooks); // again: the file may have changed while the new one was built
        placed = aside::placeReplacing(temporary.path(), path);
    } else {
        placed = aside::placeWithoutReplacing(temporary.path(), path);
        if (!placed && errno == EEXIST) {
            // Made by someone else meanwhile: theirs stays unless it may go.
            refuseOccupied(path, hooks);
            placed = aside::placeReplacing(temporary.path(), path);
        }
    }
    if (!placed)
        throw DataError(Kind::Other, QStringLiteral("無法建立檔案「%1」。").arg(target.fileName()));
    temporary.placed();
    aside::syncFolderOf(path);
    return counts;
}

// Holds the shop file against every other reader and writer (SQLite's exclusive lock), after putting back what a
// write cut short left in its journal: while it is held the file is whole and nobody is halfway through a save.
class HeldShop {
public:
    explicit HeldShop(const QString& path) : m_name(QFileInfo(path).fileName())
    {
        try {
            m_db = std::make_unique<SQLite::Database>(QFile::encodeName(path).toStdString(), SQLite::OPEN_READWRITE);
            m_db->setBusyTimeout(kHoldWaitMs);
            m_db->exec("BEGIN EXCLUSIVE");
        } catch (const SQLite::Exception& e) {
            const int code = e.getErrorCode() & 0xff;
            if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
                throw DataError(Kind::Busy,
                                QStringLiteral("「%1」正在被其他程式使用，等不到它存完；請稍後再試。").arg(m_name),
                                QString::fromUtf8(e.what()));
            throw DataError(Kind::Other, QStringLiteral("無法開啟「%1」。").arg(m_name), QString::fromUtf8(e.what()));
        }
    }
    ~HeldShop()
    {
        try {
            m_db->exec("ROLLBACK"); // nothing was written: the lock goes, and no journal is left
        } catch (const SQLite::Exception&) {
        }
    }
    HeldShop(const HeldShop&) = delete;
    HeldShop& operator=(const HeldShop&) = delete;

private:
    static constexpr int kHoldWaitMs = 10000; // a desk's save takes a fraction of a second
    QString m_name;
    std::unique_ptr<SQLite::Database> m_db;
};

} // namespace

TableCounts restoreShopFile(Store& from, const QString& named, const RestoreHooks& hooks)
{
    const QFileInfo target(named);
    if (!target.isFile())
        throw DataError(Kind::Missing, QStringLiteral("找不到資料庫檔案「%1」。").arg(target.fileName()));
    const Folder folder(target.absolutePath());
    const QString path = folder.pinned(target.fileName());
    const QString kept = folder.pinned(QFileInfo(hooks.keptAside).fileName());
    aside::clearStaleBeside(path, kRestoring);
    if (::access(QFile::encodeName(target.absolutePath()).constData(), W_OK | X_OK) != 0)
        throw DataError(
            Kind::ReadOnly,
            QStringLiteral("資料夾「%1」不能寫入，無法還原「%2」。").arg(target.absolutePath(), target.fileName()));
    if (occupied(kept))
        throw alreadyThere(QFileInfo(kept).fileName());

    NewShopHooks building;
    building.temporary = hooks.temporary;
    Temporary temporary(aside::temporaryBeside(path, kRestoring), building);
    from.backupTo(temporary.path(), hooks.copying);
    // The restored file is as private as the one it replaces: whoever could not read the shop cannot read it now.
    QFile::setPermissions(temporary.path(), QFileInfo(path).permissions());
    const TableCounts counts = checked(temporary.path(), target.filePath(), hooks.checking);
    if (!aside::syncFile(temporary.path()))
        throw DataError(Kind::Other, QStringLiteral("無法把「%1」寫到磁碟上。").arg(target.fileName()));

    const HeldShop held(path);
    if (hooks.nobodyElse) {
        std::vector<ShopUser> others;
        for (const FileHolder& holder : otherHoldersOf(path))
            others.push_back({holder.pid, holder.program, QString()});
        hooks.nobodyElse(others);
    }
    // Two steps, each whole: the shop gets its second name, then the copy takes its first. Killed between them, the
    // shop is still the shop, under both names; nothing is written in the file itself, which stays as it was.
    if (::link(QFile::encodeName(path).constData(), QFile::encodeName(kept).constData()) != 0) {
        if (errno == EEXIST)
            throw alreadyThere(QFileInfo(kept).fileName());
        throw DataError(
            Kind::Other,
            QStringLiteral("無法把目前的「%1」留存為「%2」。").arg(target.fileName(), QFileInfo(kept).fileName()));
    }
    if (!aside::placeReplacing(temporary.path(), path)) {
        ::unlink(QFile::encodeName(kept).constData()); // the shop keeps its own name: the second one goes
        throw DataError(Kind::Other, QStringLiteral("無法把備份放回「%1」。").arg(target.fileName()));
    }
    temporary.placed();
    aside::syncFolderOf(path);
    return counts;
}

void createShopFile(const QString& path, const std::function<void(Store&)>& fill, const NewShopHooks& hooks)
{
    buildAside(path, hooks, [&](const QString& temporary) {
        auto store = openFile(temporary, Store::OpenMode::Create);
        fill(*store);
    });
}

TableCounts copyShopToFile(Store& from, const QString& path, const NewShopHooks& hooks)
{
    return buildAside(path, hooks, [&](const QString& temporary) { from.backupTo(temporary, hooks.copying); });
}

} // namespace osmira::sqlite

namespace osmira {

quint32 fileMark(const QByteArray& head)
{
    // The application id is the header's four bytes from offset 68, most significant first.
    if (head.size() < 72 || !head.startsWith(QByteArray("SQLite format 3\0", 16)))
        return 0;
    return qFromBigEndian<quint32>(head.constData() + 68);
}

} // namespace osmira
