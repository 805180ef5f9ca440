#include "data/postgres/PostgresStore.h"

#include "data/postgres/PgStore.h"
#include "data/postgres/ServerSetting.h"

#include <QDebug>

#include <limits>
#include <utility>

// The connection and the session over it: opening, what the clerk is told when the server cannot be reached or
// refuses, a connection made anew between two actions, and the transactions (a desk's sent with its commit).
namespace osmira::pgstore {

const std::vector<const schema::Table*>& storedTables()
{
    static const std::vector<const schema::Table*> all = [] {
        std::vector<const schema::Table*> out;
        for (const auto* tables : {&schema::tables(), &schema::ownTables()})
            for (const auto& t : *tables)
                out.push_back(&t);
        return out;
    }();
    return all;
}

int tableIndex(const schema::Table& table)
{
    const auto& all = storedTables();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i] == &table || all[i]->name == table.name)
            return static_cast<int>(i);
    throw DataError(Kind::Usage, QStringLiteral("沒有資料表「%1」").arg(table.name));
}

// No connection could be made: the server is down, unreachable or silent, or (the first time) refused the
// desk's role. libpq's reason goes to the log only.
QString unreachableMessage(const QString& description, const pq::Error& e, const pq::Connection::Limits& limits,
                           bool firstTime)
{
    qWarning().noquote() << QStringLiteral("osmira: %1: %2").arg(description, QString::fromUtf8(e.what()));
    const QString why =
        e.unanswered() ? QStringLiteral("%1在 %2 秒內沒有回應，無法連線").arg(description).arg(limits.connectSeconds)
                       : QStringLiteral("無法連線到%1").arg(description);
    if (firstTime)
        return why + QStringLiteral("。請確認伺服器已啟動、網路正常後再試一次。");
    return why + QStringLiteral("，這次的動作沒有完成。請確認伺服器已啟動、網路正常後再試一次。");
}

// The server (or the setting) would not let the desk in: nothing to wait for, something to mend. The
// message names the cause as far as the server tells it; libpq's words go to the log.
DataError refusedError(const QString& conninfo, const pq::Error& e)
{
    const QString description = server::describe(conninfo);
    const QString detail = QString::fromUtf8(e.what());
    qWarning().noquote() << QStringLiteral("osmira: %1: %2").arg(description, detail);
    const auto target = pq::parseTarget(conninfo, nullptr);
    const QString user = target && !target->user.isEmpty() ? QStringLiteral("「%1」").arg(target->user)
                                                           : QStringLiteral("（與系統使用者同名）");
    QString message;
    switch (e.refusal()) {
    case pq::Refusal::WrongPassword:
        message = QStringLiteral("%1拒絕了帳號%2的登入：密碼不符。請確認 ~/.pgpass（或服務檔）中這台伺服器那一行的密碼"
                                 "與伺服器上這個帳號的密碼相同。")
                      .arg(description, user);
        break;
    case pq::Refusal::NoPassword:
        message =
            QStringLiteral("%1要求帳號%2的密碼，但找不到可用的密碼。請在執行的使用者的 ~/.pgpass 加上一行"
                           "「主機:埠:資料庫:帳號:密碼」（主機與設定中的 host 相同；經由 Unix socket 連線時寫 socket "
                           "所在的資料夾，預設的 /var/run/postgresql 也可寫 localhost），並執行 chmod 600 "
                           "~/.pgpass。")
                .arg(description, user);
        break;
    case pq::Refusal::NoRule:
        message =
            QStringLiteral("%1的存取規則（pg_hba.conf）不允許帳號%2從這台電腦以這種方式連到這個資料庫。請在伺服器的 "
                           "pg_hba.conf 為這台電腦加上一行（例如 hostssl osmira osmira 網段 scram-sha-256），"
                           "再重新載入伺服器。")
                .arg(description, user);
        break;
    case pq::Refusal::PeerMismatch:
        message = QStringLiteral("%1只讓與帳號同名的系統使用者登入（本機的 peer 規則），而執行的系統使用者不是帳號%2。"
                                 "請以同名的系統使用者執行，或把 pg_hba.conf 中這個帳號的 local 規則改為 "
                                 "scram-sha-256，並把密碼存放在 ~/.pgpass。")
                      .arg(description, user);
        break;
    case pq::Refusal::NoRole:
        message = QStringLiteral("%1上沒有帳號%2。請確認設定中的 user=，或在伺服器上建立這個帳號"
                                 "（sudo -u postgres createuser --pwprompt 帳號）。")
                      .arg(description, user);
        break;
    case pq::Refusal::NotScram:
        message = QStringLiteral("%1沒有以 scram-sha-256 在加密連線上核對帳號%2的密碼，為安全起見不予連線。請把伺服器 "
                                 "pg_hba.conf 中這台電腦的那一行改為 hostssl … scram-sha-256，並重設這個帳號的密碼。")
                      .arg(description, user);
        break;
    case pq::Refusal::Certificate:
        message = QStringLiteral("無法驗證%1的身分：伺服器的憑證不是本店的憑證機構簽發的，或憑證上的名稱與設定中的主機"
                                 "名稱不符，為安全起見不予連線。請確認 ~/.postgresql/root.crt（或設定中 sslrootcert= "
                                 "指定的檔案）是本店憑證機構的憑證，且設定中的 host 與伺服器憑證上的名稱相同。")
                      .arg(description);
        break;
    case pq::Refusal::NoRootCert:
        message = QStringLiteral("找不到本店憑證機構的憑證，無法驗證%1的身分。請把憑證機構的憑證存放在 "
                                 "~/.postgresql/root.crt，或在設定中以 sslrootcert= 指定檔案。")
                      .arg(description);
        break;
    case pq::Refusal::NoServerTls:
        message = QStringLiteral("%1沒有提供加密連線（SSL），為安全起見不予連線。請在伺服器的 postgresql.conf 設定 "
                                 "ssl = on 與伺服器的憑證，再重新啟動伺服器。")
                      .arg(description);
        break;
    case pq::Refusal::Unprotected:
        return DataError(Kind::Usage, server::unprotectedMessage(QStringLiteral("資料庫伺服器設定")), detail);
    case pq::Refusal::None:
        message = QStringLiteral("%1拒絕了連線。").arg(description);
        break;
    }
    return DataError(Kind::Refused, message, detail);
}
PostgresStore::PostgresStore(std::unique_ptr<pq::Connection> conn, QString conninfo, bool readOnly)
    : m_conn(std::move(conn)), m_conninfo(std::move(conninfo)), m_description(server::describe(m_conninfo)),
      m_readOnly(readOnly)
{
    prepareTexts();
}

PostgresStore::~PostgresStore() = default;

// The busy wait is how long a statement waits for a row another desk is writing (the server's lock
// timeout); with the server gone it is kept for the next connection.
void PostgresStore::setBusyWait(std::chrono::milliseconds wait)
{
    guarded([&] {
        m_conn->setLockWait(static_cast<int>(std::min<qint64>(wait.count(), std::numeric_limits<int>::max())));
        return 0;
    });
}

void PostgresStore::setWaitObserver(WaitObserver observer)
{
    m_conn->setWaitObserver(std::move(observer));
}

void PostgresStore::begin()
{
    finishBulk();
    if (m_depth == 0) {
        // A store opened read-only reads as of one moment (export, backup, copy); a desk's transaction
        // waits for a row another desk is writing and then sees the row as that desk left it.
        if (m_readOnly) {
            beginOutermost(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
            return;
        }
        // Sent when the first statement that needs an answer comes, or with the commit: a scan that only
        // writes reaches the server once, writes and commit together.
        m_depth = 1;
        m_begun = false;
        m_broken = false;
        m_ownAdding.clear();
        m_pending.clear();
        return;
    }
    control([&] { return m_conn->exec(QStringLiteral("SAVEPOINT osmira_%1").arg(m_depth)); });
    ++m_depth;
}

void PostgresStore::commit()
{
    finishBulk();
    if (m_depth == 0)
        return;
    if (m_depth > 1) {
        control([&] { return m_conn->exec(QStringLiteral("RELEASE SAVEPOINT osmira_%1").arg(m_depth - 1)); });
        --m_depth;
        return;
    }
    if (m_broken) {
        rollback();
        throw lostInsideTransaction();
    }
    m_depth = 0;
    const auto added = std::exchange(m_ownAdding, {});
    if (!m_begun) {
        auto waiting = std::move(m_pending);
        m_pending.clear();
        commitTogether(std::move(waiting));
    } else {
        // Never on a connection made anew: the transaction would be gone, and COMMIT would say nothing of it.
        settling([&] { return m_conn->exec(QStringLiteral("COMMIT")); });
    }
    m_ownThere.insert(added.begin(), added.end());
}

void PostgresStore::rollback() noexcept
{
    if (m_bulk)
        m_bulk->discard(); // its rows go with the transaction
    if (m_depth == 0)
        return;
    --m_depth;
    if (m_depth == 0) {
        m_broken = false;
        m_ownAdding.clear();
        m_pending.clear();
        if (!m_begun)
            return; // nothing of it reached the server
    }
    if (m_conn->isBroken())
        return; // the server rolled it back when the connection ended
    try {
        if (m_depth == 0)
            m_conn->exec(QStringLiteral("ROLLBACK"));
        else
            m_conn->exec(QStringLiteral("ROLLBACK TO SAVEPOINT osmira_%1; RELEASE SAVEPOINT osmira_%1").arg(m_depth));
    } catch (...) {
    }
}

// The server's own words go to the log for whoever looks after the shop, never to the clerk.
DataError PostgresStore::translate(const pq::Error& e) const
{
    const QString detail = QString::fromUtf8(e.what());
    qWarning().noquote() << QStringLiteral("osmira: %1: %2").arg(m_description, detail);
    if (e.connectionLost())
        return lostMessage(e);
    if (e.lockWaitOver() || e.timedOut() || e.conflict()) {
        // A row another desk is writing (or a statement that ran out of its time): the same as a file held
        // by another program.
        const QString waited =
            e.lockWaitOver()
                ? QStringLiteral("（已等候 %1）").arg(seconds(m_conn->limits().lockMs))
                : (e.timedOut() ? QStringLiteral("（已等候 %1）").arg(seconds(m_conn->answerWaitMs())) : QString());
        return DataError(
            Kind::Busy,
            QStringLiteral("%1的資料正被其他櫃台使用中%2，這次的動作沒有寫入。請稍後再試。").arg(m_description, waited),
            detail);
    }
    if (e.sqlState() == "25006")
        return DataError(Kind::ReadOnly, QStringLiteral("%1以唯讀方式開啟，無法寫入。").arg(m_description), detail);
    return DataError(Kind::Other, QStringLiteral("%1回報錯誤，這次的動作沒有寫入。").arg(m_description), detail);
}

// A wait as the clerk reads it: whole seconds, or tenths below ten.
QString PostgresStore::seconds(int ms)
{
    if (ms % 1000 == 0 || ms >= 10000)
        return QStringLiteral("%1 秒").arg((ms + 500) / 1000);
    return QStringLiteral("%1 秒").arg(ms / 1000.0, 0, 'f', 1);
}

// The connection went away in the middle of an action, or the server fell silent. What the action wrote
// went with the server's transaction; the clerk may simply try again.
DataError PostgresStore::lostMessage(const pq::Error& e) const
{
    const QString again = QStringLiteral("請稍候再試一次，") + reconnectNote();
    if (e.unanswered())
        return DataError(Kind::Unreachable,
                         QStringLiteral("%1在 %2內沒有回應（伺服器或網路可能出了問題），這次的動作沒有寫入。%3")
                             .arg(m_description, seconds(m_conn->answerWaitMs()), again),
                         QString::fromUtf8(e.what()));
    return DataError(
        Kind::Unreachable,
        QStringLiteral("與%1的連線中斷（伺服器可能正在重新啟動），這次的動作沒有寫入。%2").arg(m_description, again),
        QString::fromUtf8(e.what()));
}

QString PostgresStore::reconnectNote() const
{
    return QStringLiteral("下次動作時會重新連線（最多等候 %1）。").arg(seconds(m_conn->limits().connectSeconds * 1000));
}

DataError PostgresStore::lostInsideTransaction() const
{
    return lostMessage(pq::Error("the connection was lost inside the transaction", "08006", true));
}

// Before an action outside a transaction: a connection lost earlier is made anew.
void PostgresStore::reconnectIfNeeded()
{
    if (!m_conn->isBroken() || m_depth > 0)
        return;
    try {
        m_conn->reconnect();
        m_broken = false;
    } catch (const pq::Error& e) {
        if (e.refusal() != pq::Refusal::None)
            throw refusedError(m_conninfo, e);
        throw DataError(Kind::Unreachable, unreachableMessage(m_description, e, m_conn->limits(), false),
                        QString::fromUtf8(e.what()));
    }
}

void PostgresStore::throwPendingBulkFailure()
{
    if (m_bulkFailure) {
        const DataError e = *m_bulkFailure;
        m_bulkFailure.reset();
        throw e;
    }
}

// Rows a bulk insert still holds reach the server before anything else happens on the connection.
void PostgresStore::finishBulk()
{
    throwPendingBulkFailure();
    if (m_bulk)
        m_bulk->flush();
}

DataError PostgresStore::unsettled(const QString& detail) const
{
    DataError e(Kind::Unreachable,
                QStringLiteral("與%1的連線在寫入時中斷，無法確定這次的動作是否已經寫入。%2")
                    .arg(m_description, reconnectNote()),
                detail);
    e.setMayHaveLanded();
    return e;
}

void PostgresStore::beginOutermost(const QString& statement)
{
    reconnectIfNeeded();
    // Nothing has happened yet, so a connection found lost here is made anew and the BEGIN tried again.
    try {
        m_conn->exec(statement);
    } catch (const pq::Error& e) {
        if (!e.connectionLost() || e.unanswered())
            throw translate(e);
        reconnectIfNeeded();
        guarded([&] { return m_conn->exec(statement); });
    }
    m_depth = 1;
    m_begun = true;
    m_broken = false;
}

} // namespace osmira::pgstore

namespace osmira {

using pgstore::Kind;
using pgstore::PostgresStore;

std::unique_ptr<Store> openPostgresStore(const QString& conninfo, Store::OpenMode mode)
{
    server::checkConnectionString(conninfo, QStringLiteral("資料庫伺服器設定"));
    const QString description = server::describe(conninfo);
    std::unique_ptr<pq::Connection> conn;
    try {
        conn = pq::Connection::open(conninfo);
    } catch (const pq::Error& e) {
        const QString detail = QString::fromUtf8(e.what());
        if (detail.contains(QStringLiteral("does not exist")) && detail.contains(QStringLiteral("database")))
            throw DataError(Kind::Missing, QStringLiteral("找不到%1。請確認設定中的資料庫名稱。").arg(description),
                            detail);
        if (e.refusal() != pq::Refusal::None)
            throw pgstore::refusedError(conninfo, e);
        throw DataError(Kind::Unreachable,
                        pgstore::unreachableMessage(description, e, pq::Connection::limitsFor(conninfo, {}), true),
                        detail);
    }
    const bool readOnly = mode == Store::OpenMode::ReadOnly;
    auto store = std::make_unique<PostgresStore>(std::move(conn), conninfo, readOnly);
    try {
        switch (mode) {
        case Store::OpenMode::Create:
            store->create();
            break;
        case Store::OpenMode::Desk:
            store->checkForDesk();
            break;
        case Store::OpenMode::Owner:
        case Store::OpenMode::ReadOnly:
            break;
        }
    } catch (const pq::Error& e) {
        throw store->translate(e);
    }
    return store;
}

} // namespace osmira
