#include "data/postgres/PostgresStore.h"

#include "data/ShopCopy.h"
#include "data/postgres/PgSchema.h"
#include "data/postgres/Pq.h"
#include "data/postgres/ServerSetting.h"

#include <QDebug>
#include <QFile>

#include <limits>
#include <map>

namespace osmira {

namespace {

using Kind = DataError::Kind;

// Empty texts in number and date columns are stored as no value, as on the file.
pq::Value stored(const schema::Column& column, const std::optional<QString>& value)
{
    if (!value)
        return std::nullopt;
    if (value->isEmpty() && (column.kind == schema::Kind::Number || column.kind == schema::Kind::Date))
        return std::nullopt;
    return pq::text(*value);
}

// The four tables, then the program's own: the order the store's statements are prepared in.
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

// One line of COPY's text format: tab between columns, \N for no value, and the four characters that
// mean something in that format escaped.
void appendCopyField(QByteArray& line, const pq::Value& value)
{
    if (!value) {
        line += "\\N";
        return;
    }
    for (const char c : *value) {
        switch (c) {
        case '\\':
            line += "\\\\";
            break;
        case '\t':
            line += "\\t";
            break;
        case '\n':
            line += "\\n";
            break;
        case '\r':
            line += "\\r";
            break;
        default:
            line += c;
        }
    }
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

class PostgresStore final : public Store {
public:
    PostgresStore(std::unique_ptr<pq::Connection> conn, QString conninfo, bool readOnly)
        : m_conn(std::move(conn)), m_conninfo(std::move(conninfo)), m_description(server::describe(m_conninfo)),
          m_readOnly(readOnly)
    {
        prepareTexts();
    }

    QString description() const override { return m_description; }

    std::optional<Row> row(const schema::Table& table, RowId id) override
    {
        return read([&] { return firstRow(table, m_texts[tableIndex(table)].byId, {QByteArray::number(id)}); });
    }

    std::optional<Row> move(const schema::Table& table, Move move, RowId from) override
    {
        const auto& t = m_texts[tableIndex(table)];
        return read([&]() -> std::optional<Row> {
            switch (move) {
            case Move::First:
                return firstRow(table, t.first, {});
            case Move::Last:
                return firstRow(table, t.last, {});
            case Move::Next:
                return firstRow(table, t.next, {QByteArray::number(from)});
            case Move::Previous:
                return firstRow(table, t.previous, {QByteArray::number(from)});
            }
            return std::nullopt;
        });
    }

    std::optional<Row> find(const schema::Table& table, const Criterion& criterion, bool fromLast) override
    {
        const int t = tableIndex(table);
        const int column = table.indexOf(criterion.column);
        if (column < 0)
            throw DataError(Kind::Usage,
                            QStringLiteral("資料表「%1」沒有欄位「%2」").arg(table.name, criterion.column));
        // A text with a NUL character cannot be stored on the server, so no row holds it.
        if (criterion.value.contains(QChar(0)))
            return std::nullopt;
        // A pattern without pattern characters compares exactly as equality does, and takes the index.
        const bool pattern = criterion.op == Criterion::Op::Like && hasWildcards(criterion.value);
        QString bound = criterion.value;
        if (pattern) {
            const auto regex = pgschema::likeRegex(criterion.value);
            if (!regex)
                return std::nullopt;
            bound = *regex;
        }
        // Finds are the desk's most frequent reads: their statement is looked up by a small key, not by its text.
        const int key = ((t * 64 + column) * 2 + (pattern ? 1 : 0)) * 2 + (fromLast ? 1 : 0);
        auto it = m_findStatements.find(key);
        if (it == m_findStatements.end())
            it = m_findStatements
                     .emplace(key, &statement(QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY id %4 LIMIT 1")
                                                  .arg(m_texts[t].selectList, schema::quoted(table.name),
                                                       pgschema::findCondition(criterion.column, pattern),
                                                       fromLast ? QStringLiteral("DESC") : QStringLiteral("ASC"))))
                     .first;
        const pq::Statement& st = *it->second;
        return read([&] { return firstRow(table, st, {pq::text(bound)}); });
    }

    QStringList listColumn(const schema::Table& table, int column) override
    {
        checkColumn(table, column);
        const QString c = schema::quoted(table.columns[column].name);
        const auto& st = statement(
            QStringLiteral("SELECT %1 FROM %2 WHERE %1 <> '' ORDER BY id").arg(c, schema::quoted(table.name)));
        return read([&] {
            const auto r = m_conn->run(st, {});
            QStringList out;
            out.reserve(r.rows());
            for (int i = 0; i < r.rows(); ++i)
                out << r.text(i, 0);
            return out;
        });
    }

    void forEachRow(const schema::Table& table, const std::vector<int>& columns,
                    const std::function<bool(RowId, const Values&)>& visit, RowId after) override
    {
        QStringList names;
        for (const int c : columns) {
            checkColumn(table, c);
            names << schema::quoted(table.columns[c].name);
        }
        // Pages of rows by id, all seen as of one moment: a whole table is never held at once, and a desk
        // writing meanwhile does not tear the picture.
        const auto& page = statement(QStringLiteral("SELECT id%1%2 FROM %3 WHERE id > $1 ORDER BY id LIMIT 1000")
                                         .arg(names.isEmpty() ? QString() : QStringLiteral(", "), names.join(u", "),
                                              schema::quoted(table.name)));
        inSnapshot(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ"), [&] {
            RowId last = after;
            Values values(columns.size());
            for (;;) {
                const auto r = guarded([&] { return m_conn->run(page, {QByteArray::number(last)}); });
                for (int i = 0; i < r.rows(); ++i) {
                    for (int c = 1; c < r.columns(); ++c) {
                        auto& value = values[static_cast<std::size_t>(c - 1)];
                        if (r.isNull(i, c))
                            value.reset();
                        else
                            value = r.text(i, c);
                    }
                    last = r.toInt64(i, 0);
                    if (!visit(last, values))
                        return;
                }
                if (r.rows() < 1000)
                    return;
            }
        });
    }

    RowId lastRowId(const schema::Table& table) override
    {
        const auto& st =
            statement(QStringLiteral("SELECT coalesce(max(id), 0) FROM %1").arg(schema::quoted(table.name)));
        return read([&] { return m_conn->run(st, {}).toInt64(0, 0); });
    }

    RowId insert(const schema::Table& table, const NewRow& values) override
    {
        checkValues(table, values);
        pq::Values bound;
        for (std::size_t i = 0; i < table.columns.size(); ++i)
            bound.push_back(stored(table.columns[i], values[i]));
        const auto& st = m_texts[tableIndex(table)].insert;
        return write([&] { return m_conn->run(st, bound).toInt64(0, 0); });
    }

    void update(const schema::Table& table, RowId id, const std::vector<Change>& changes) override
    {
        if (changes.empty())
            return;
        Pending change = compareAndSet(table, id, changes);
        // Inside a transaction nothing has been sent yet: the write waits for the commit, which sends every write
        // of the action and the commit together (see commit()).
        if (m_depth > 0 && !m_begun && !m_readOnly) {
            m_pending.push_back(std::move(change));
            return;
        }
        apply(change);
    }

    class Bulk final : public BulkInsert {
    public:
        Bulk(PostgresStore& store, const schema::Table& table) : m_store(store), m_table(table)
        {
            QStringList names{QStringLiteral("id")};
            for (const auto& c : table.columns)
                names << schema::quoted(c.name);
            m_copy = QStringLiteral("COPY %1 (%2) FROM STDIN").arg(schema::quoted(table.name), names.join(u", "));
            m_store.m_bulk = this;
        }
        ~Bulk() override
        {
            if (m_store.m_bulk == this) {
                try {
                    flush();
                } catch (const DataError& e) {
                    m_store.m_bulkFailure = e; // told at the next call on the store, before commit
                }
                m_store.m_bulk = nullptr;
            }
        }

        RowId add(const NewRow& values) override
        {
            m_store.checkValues(m_table, values);
            if (m_ids.empty())
                reserveIds();
            const RowId id = m_ids.back();
            m_ids.pop_back();
            QByteArray line = QByteArray::number(id);
            for (std::size_t i = 0; i < m_table.columns.size(); ++i) {
                line += '\t';
                appendCopyField(line, stored(m_table.columns[i], values[i]));
            }
            line += '\n';
            m_buffer += line;
            if (++m_pending >= kBatch)
                flush();
            return id;
        }

        // The rows of a rolled-back transaction are not sent.
        void discard()
        {
            m_buffer.clear();
            m_pending = 0;
        }

        void flush()
        {
            if (m_pending == 0)
                return;
            const QByteArray data = std::move(m_buffer);
            m_buffer.clear();
            m_pending = 0;
            m_store.rawWrite([&] {
                m_store.m_conn->copyIn(m_copy, data);
                return 0;
            });
        }

    private:
        static constexpr int kBatch = 2000;

        void reserveIds()
        {
            // The identity's own sequence hands out the ids, so the rows take their place at the end of the
            // table exactly as single inserts would, and ids stay unique with other desks adding rows.
            const auto r = m_store.rawWrite([&] {
                return m_store.m_conn->exec(
                    QStringLiteral("SELECT nextval(pg_get_serial_sequence($1, 'id')) FROM generate_series(1, $2::int)"),
                    {pq::text(schema::quoted(m_table.name)), QByteArray::number(kBatch)});
            });
            for (int i = r.rows() - 1; i >= 0; --i)
                m_ids.push_back(r.toInt64(i, 0));
        }

        PostgresStore& m_store;
        const schema::Table& m_table;
        QString m_copy;
        QByteArray m_buffer;
        int m_pending = 0;
        std::vector<RowId> m_ids; // reserved, smallest last
    };

    std::unique_ptr<BulkInsert> bulkInsert(const schema::Table& table) override
    {
        tableIndex(table);
        finishBulk();
        if (m_bulk) { // one bulk insert at a time: the earlier one is done
            m_bulk->flush();
            m_bulk = nullptr;
        }
        return std::make_unique<Bulk>(*this, table);
    }

    bool hasTable(const schema::Table& table) override
    {
        tableIndex(table);
        const auto& st = statement(QStringLiteral("SELECT 1 FROM information_schema.tables "
                                                  "WHERE table_schema = current_schema() AND table_name = $1"));
        return read([&] { return m_conn->run(st, {pq::text(table.name)}).rows() > 0; });
    }

    void addOwnTable(const schema::Table& table) override
    {
        if (!schema::isOwnTable(table))
            throw DataError(Kind::Usage, QStringLiteral("資料表「%1」不是本程式自己的資料表").arg(table.name));
        if (hasTable(table))
            return;
        // Part of the caller's transaction when there is one; else one of its own, so the table and its indexes
        // come together. Two back offices adding it at once take turns: the second finds it made.
        Transaction tx(*this);
        write([&] {
            m_conn->exec(QStringLiteral("SELECT pg_advisory_xact_lock(hashtext($1))"), {pq::text(table.name)});
            for (const QString& sql : pgschema::addTableStatements(table))
                m_conn->exec(sql);
            return 0;
        });
        tx.commit();
    }

    QStringList integrityProblems(Check depth, const Progress& progress) override
    {
        QStringList found;
        const auto& tables = storedTables();
        for (std::size_t i = 0; i < tables.size(); ++i) {
            const schema::Table& t = *tables[i];
            if (progress && !progress(static_cast<qint64>(i), static_cast<qint64>(tables.size())))
                throw cancelledError();
            if (schema::isOwnTable(t) && !hasTable(t))
                continue; // a shop made by an earlier version: nothing to read

            // Reading every row (and, for the full check, every value) makes the server read every page of
            // the table; a damaged page ends the statement with an error naming it. The whole row is read as one
            // text, whatever columns the table has: a missing column is the schema check's to name, once.
            QString sql = QStringLiteral("SELECT count(*) FROM %1").arg(schema::quoted(t.name));
            if (depth == Check::Full)
                sql = QStringLiteral("SELECT count(*), sum(length(r::text)) FROM %1 AS r").arg(schema::quoted(t.name));
            try {
                read([&] { return m_conn->exec(sql, {}); });
            } catch (const DataError& e) {
                if (e.kind() == Kind::Other && !m_conn->isBroken())
                    found << QStringLiteral("資料表「%1」無法完整讀取：%2").arg(t.name, e.detail());
                else
                    throw;
            }
        }
        if (progress && !progress(static_cast<qint64>(tables.size()), static_cast<qint64>(tables.size())))
            throw cancelledError();
        return found;
    }

    QStringList schemaProblems() override
    {
        return read([&] {
            QStringList found;
            const QString missing = pgschema::problems(*m_conn);
            if (!missing.isEmpty())
                found = missing.split(QStringLiteral("；"));
            found += foreignObjects();
            return found;
        });
    }

    void backupTo(const QString& path, const Progress& progress) override
    {
        auto file = openStore(path, OpenMode::Create);
        try {
            // One moment of the shop: a read-only snapshot over all four tables.
            inSnapshot(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"),
                       [&] { copyShop(*this, *file, progress); });
        } catch (...) {
            file.reset();
            QFile::remove(path);
            throw;
        }
    }

    // Runs work in a snapshot of its own, unless a transaction is open already: then it shares that one's.
    template <typename Work> void inSnapshot(const QString& begin, Work work)
    {
        const bool own = m_depth == 0;
        if (own)
            beginOutermost(begin);
        try {
            work();
        } catch (...) {
            if (own)
                rollback();
            throw;
        }
        if (own)
            commit();
    }

    // The busy wait is how long a statement waits for a row another desk is writing (the server's lock
    // timeout); with the server gone it is kept for the next connection.
    void setBusyWait(std::chrono::milliseconds wait) override
    {
        guarded([&] {
            m_conn->setLockWait(static_cast<int>(std::min<qint64>(wait.count(), std::numeric_limits<int>::max())));
            return 0;
        });
    }

    void setWaitObserver(WaitObserver observer) override { m_conn->setWaitObserver(std::move(observer)); }

    void begin() override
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
            m_pending.clear();
            return;
        }
        control([&] { return m_conn->exec(QStringLiteral("SAVEPOINT osmira_%1").arg(m_depth)); });
        ++m_depth;
    }

    void commit() override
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
        if (!m_begun) {
            auto waiting = std::move(m_pending);
            m_pending.clear();
            commitTogether(std::move(waiting));
            return;
        }
        // Never on a connection made anew: the transaction would be gone, and COMMIT would say nothing of it.
        settling([&] { return m_conn->exec(QStringLiteral("COMMIT")); });
    }

    void rollback() noexcept override
    {
        if (m_bulk)
            m_bulk->discard(); // its rows go with the transaction
        if (m_depth == 0)
            return;
        --m_depth;
        if (m_depth == 0) {
            m_broken = false;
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
                m_conn->exec(
                    QStringLiteral("ROLLBACK TO SAVEPOINT osmira_%1; RELEASE SAVEPOINT osmira_%1").arg(m_depth));
        } catch (...) {
        }
    }

    // Checks done when a store opens.
    void create()
    {
        if (pgschema::hasAnyTable(*m_conn))
            throw DataError(Kind::Exists, QStringLiteral("%1已有本店的資料表，不會覆寫。").arg(m_description));
        pq::Transaction tx(*m_conn);
        for (const QString& statement : pgschema::createStatements())
            m_conn->exec(statement);
        tx.commit();
    }

    // The tables and the rows in one transaction: nobody sees a shop with empty tables, and a client killed
    // half-way leaves nothing, since the server rolls back what a lost connection began.
    void createFilled(const std::function<void(Store&)>& fill)
    {
        Transaction tx(*this);
        control([&] {
            if (pgschema::hasAnyTable(*m_conn))
                throw DataError(Kind::Exists, QStringLiteral("%1已有本店的資料表，不會覆寫。").arg(m_description));
            for (const QString& statement : pgschema::createStatements())
                m_conn->exec(statement);
            return 0;
        });
        fill(*this);
        const QString missing = control([&] { return pgschema::problems(*m_conn); });
        if (!missing.isEmpty())
            throw DataError(Kind::Damaged, QStringLiteral("%1上新建的資料表不完整：%2。").arg(m_description, missing));
        tx.commit();
    }

    void checkForDesk()
    {
        const QString missing = pgschema::problems(*m_conn);
        if (!missing.isEmpty())
            throw DataError(Kind::NotShopFile, QStringLiteral("%1的格式不符：%2。").arg(m_description, missing));
        const QStringList foreign = foreignObjects();
        if (!foreign.isEmpty())
            throw DataError(Kind::Unsafe,
                            QStringLiteral("%1含有本店資料表以外的觸發程序或檢視表（%2），為安全起見不予開啟。")
                                .arg(m_description, foreign.join(QStringLiteral("、"))));
    }

    // The server's own words go to the log for whoever looks after the shop, never to the clerk.
    DataError translate(const pq::Error& e) const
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
            return DataError(Kind::Busy,
                             QStringLiteral("%1的資料正被其他櫃台使用中%2，這次的動作沒有寫入。請稍後再試。")
                                 .arg(m_description, waited),
                             detail);
        }
        if (e.sqlState() == "25006")
            return DataError(Kind::ReadOnly, QStringLiteral("%1以唯讀方式開啟，無法寫入。").arg(m_description), detail);
        return DataError(Kind::Other, QStringLiteral("%1回報錯誤，這次的動作沒有寫入。").arg(m_description), detail);
    }

private:
    // One compare-and-set write of a row: the statement that changes nothing when a column no longer holds what
    // was read, and the one that stops its transaction then (for writes sent together with their commit).
    struct Pending {
        const schema::Table* table;
        RowId id;
        const pq::Statement* checked;
        const pq::Statement* stopping;
        pq::Values bound;
    };

    Pending compareAndSet(const schema::Table& table, RowId id, const std::vector<Change>& changes)
    {
        // Each changed column is set only where every changed column still holds what the writer read. Under the
        // server's row lock a desk that wrote first wins; the later one finds its condition false.
        QStringList sets, tests;
        pq::Values bound{QByteArray::number(id)};
        for (const auto& change : changes) {
            checkColumn(table, change.column);
            const auto& column = table.columns[change.column];
            const QString c = schema::quoted(column.name);
            sets << QStringLiteral("%1 = $%2").arg(c).arg(bound.size() + 1);
            bound.push_back(stored(column, change.value));
            const int k = static_cast<int>(bound.size()) + 1;
            if (column.kind == schema::Kind::Number)
                // A number still holds what was read when it is the same number in another form (6.5, 6.50).
                tests << QStringLiteral("(coalesce(%1, '') = $%2::text OR CASE WHEN %1 ~ %3 AND $%2::text ~ %3 "
                                        "THEN %1::numeric = $%2::text::numeric ELSE false END)")
                             .arg(c)
                             .arg(k)
                             .arg(QStringLiteral("'^\\s*[-+]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][-+]?[0-9]+)?\\s*$'"));
            else
                tests << QStringLiteral("coalesce(%1, '') = $%2").arg(c).arg(k);
            bound.push_back(pq::text(change.read));
        }
        const QString update = QStringLiteral("UPDATE %1 SET %2 WHERE id = $1 AND %3")
                                   .arg(schema::quoted(table.name), sets.join(u", "), tests.join(u" AND "));
        // Sent ahead of its commit, a write that finds its row changed must stop the whole transaction on the
        // server, since nobody looks at its count before the commit: dividing by the rows written (none) is
        // the error that does it, told apart by its state (22012).
        const QString stopping =
            QStringLiteral("WITH written AS (%1 RETURNING 1) SELECT 1 / count(*) FROM written").arg(update);
        return {&table, id, &statement(update), &statement(stopping), std::move(bound)};
    }

    // A compare-and-set write sent on its own.
    void apply(const Pending& change)
    {
        const qint64 written = write([&] { return m_conn->run(*change.checked, change.bound).affected(); });
        if (written != 1)
            throw notWritten(*change.table, change.id);
    }

    // Why a compare-and-set write found nothing to write: the row was deleted, or changed elsewhere.
    DataError notWritten(const schema::Table& table, RowId id)
    {
        const int t = tableIndex(table);
        const bool there = read([&] { return m_conn->run(m_texts[t].exists, {QByteArray::number(id)}).rows() > 0; });
        if (!there)
            return DataError(
                Kind::Gone,
                QStringLiteral("這筆資料已不在資料表「%1」中（可能已在別的櫃台刪除），變更沒有寫入。").arg(table.name));
        return DataError(Kind::ChangedElsewhere,
                         QStringLiteral("這筆資料已在別處變更（可能是另一個櫃台，資料表「%1」），剛才的變更沒有寫入。"
                                        "畫面已顯示最新的資料，請再做一次。")
                             .arg(table.name));
    }

    // The transaction begun by begin() reaches the server when something in it must be answered before the
    // commit (a read, an insert, a savepoint): then BEGIN goes, and the writes waiting so far, one by one.
    void beginOnServer()
    {
        if (m_depth == 0 || m_begun)
            return;
        // As at the start of an action: a connection found lost is made anew and the BEGIN tried again.
        const int depth = m_depth;
        m_depth = 0;
        beginOutermost(QStringLiteral("BEGIN"));
        m_depth = depth;
        const auto waiting = std::move(m_pending);
        m_pending.clear();
        for (const auto& change : waiting)
            apply(change);
    }

    // The commit of a transaction that sent nothing before: its writes and the commit in one round trip.
    void commitTogether(std::vector<Pending> waiting)
    {
        if (waiting.empty())
            return;
        // Nothing of this transaction has left the desk: a connection the server closed since the last action
        // (a restart) is made anew first. One that cannot be made means that nothing was written.
        // A connection found lost at an earlier action says so as any action does; one the server closed
        // during this action (between its steps) is the action's connection lost: nothing written.
        const bool lostEarlier = m_conn->isBroken();
        if (m_conn->closedByServer()) {
            try {
                reconnectIfNeeded();
            } catch (const DataError&) {
                if (lostEarlier)
                    throw;
                throw lostInsideTransaction();
            }
        }
        std::vector<pq::Connection::Step> steps;
        steps.reserve(waiting.size());
        for (const auto& change : waiting)
            steps.push_back({change.stopping, change.bound});
        std::optional<pq::Error> failure;
        int failed = -1;
        for (int attempt = 0;; ++attempt) {
            try {
                failed = m_conn->runTogether(steps, &failure);
                break;
            } catch (const pq::Error& e) {
                // The server said goodbye before it reached the end: nothing landed, and the action may go again
                // once on a connection made anew (a server restarted since the last action).
                if (e.rolledBack() && attempt == 0) {
                    try {
                        reconnectIfNeeded();
                        continue;
                    } catch (const DataError&) {
                    }
                }
                if (e.rolledBack() || !e.connectionLost())
                    throw translate(e);
                // Sent together with its commit: when the reply is lost, whether it landed is not known.
                throw unsettled(QString::fromUtf8(e.what()));
            }
        }
        if (failed < 0)
            return;
        if (failure->sqlState() == "22012")
            throw notWritten(*waiting[static_cast<std::size_t>(failed)].table,
                             waiting[static_cast<std::size_t>(failed)].id);
        throw translate(*failure);
    }

    struct Texts {
        QString selectList;
        pq::Statement byId, first, last, next, previous, insert, exists;
    };

    void prepareTexts()
    {
        const auto& all = storedTables();
        m_texts.resize(all.size());
        for (std::size_t i = 0; i < all.size(); ++i) {
            const auto& t = *all[i];
            QStringList columns, holes;
            for (std::size_t c = 0; c < t.columns.size(); ++c) {
                columns << schema::quoted(t.columns[c].name);
                holes << QStringLiteral("$%1").arg(c + 1);
            }
            const QString table = schema::quoted(t.name);
            const QString select = QStringLiteral("SELECT id, %1 FROM %2 ").arg(columns.join(u", "), table);
            const std::string n = std::to_string(i);
            Texts& x = m_texts[i];
            x.selectList = QStringLiteral("id, ") + columns.join(u", ");
            x.byId = {"row_" + n, select + QStringLiteral("WHERE id = $1")};
            x.first = {"first_" + n, select + QStringLiteral("ORDER BY id ASC LIMIT 1")};
            x.last = {"last_" + n, select + QStringLiteral("ORDER BY id DESC LIMIT 1")};
            x.next = {"next_" + n, select + QStringLiteral("WHERE id > $1 ORDER BY id ASC LIMIT 1")};
            x.previous = {"previous_" + n, select + QStringLiteral("WHERE id < $1 ORDER BY id DESC LIMIT 1")};
            x.insert = {"insert_" + n, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING id")
                                           .arg(table, columns.join(u", "), holes.join(u", "))};
            x.exists = {"exists_" + n, QStringLiteral("SELECT 1 FROM %1 WHERE id = $1").arg(table)};
        }
    }

    // A statement prepared once per text; its name is short (the server cuts names at 63 bytes).
    const pq::Statement& statement(const QString& sql)
    {
        auto it = m_statements.find(sql);
        if (it == m_statements.end())
            it = m_statements.emplace(sql, pq::Statement{"s" + std::to_string(m_statements.size()), sql}).first;
        return it->second;
    }

    std::optional<Row> firstRow(const schema::Table& table, const pq::Statement& st, const pq::Values& values)
    {
        const auto r = m_conn->run(st, values);
        if (r.rows() == 0)
            return std::nullopt;
        Row row;
        row.id = r.toInt64(0, 0);
        row.texts.reserve(static_cast<int>(table.columns.size()));
        for (int c = 1; c < r.columns(); ++c)
            row.texts << r.text(0, c);
        return row;
    }

    QStringList foreignObjects()
    {
        QStringList names;
        for (const auto* t : storedTables()) {
            const auto r = m_conn->exec(QStringLiteral("SELECT tgname FROM pg_trigger WHERE NOT tgisinternal AND "
                                                       "tgrelid = to_regclass(quote_ident($1))"),
                                        {pq::text(t->name)});
            for (int i = 0; i < r.rows(); ++i)
                names << r.text(i, 0);
        }
        const auto views = m_conn->exec(
            QStringLiteral("SELECT table_name FROM information_schema.views WHERE table_schema = current_schema()"));
        for (int i = 0; i < views.rows(); ++i)
            names << views.text(i, 0);
        return names;
    }

    void checkColumn(const schema::Table& table, int column) const
    {
        if (column < 0 || column >= static_cast<int>(table.columns.size()))
            throw DataError(Kind::Usage, QStringLiteral("資料表「%1」沒有第 %2 欄").arg(table.name).arg(column));
    }

    void checkValues(const schema::Table& table, const NewRow& values) const
    {
        if (values.size() != table.columns.size())
            throw DataError(Kind::Usage,
                            QStringLiteral("資料表「%1」的一列應有 %2 欄").arg(table.name).arg(table.columns.size()));
    }

    // A wait as the clerk reads it: whole seconds, or tenths below ten.
    static QString seconds(int ms)
    {
        if (ms % 1000 == 0 || ms >= 10000)
            return QStringLiteral("%1 秒").arg((ms + 500) / 1000);
        return QStringLiteral("%1 秒").arg(ms / 1000.0, 0, 'f', 1);
    }

    // The connection went away in the middle of an action, or the server fell silent. What the action wrote
    // went with the server's transaction; the clerk may simply try again.
    DataError lostMessage(const pq::Error& e) const
    {
        const QString again = QStringLiteral("請稍候再試一次，") + reconnectNote();
        if (e.unanswered())
            return DataError(Kind::Unreachable,
                             QStringLiteral("%1在 %2內沒有回應（伺服器或網路可能出了問題），這次的動作沒有寫入。%3")
                                 .arg(m_description, seconds(m_conn->answerWaitMs()), again),
                             QString::fromUtf8(e.what()));
        return DataError(Kind::Unreachable,
                         QStringLiteral("與%1的連線中斷（伺服器可能正在重新啟動），這次的動作沒有寫入。%2")
                             .arg(m_description, again),
                         QString::fromUtf8(e.what()));
    }

    QString reconnectNote() const
    {
        return QStringLiteral("下次動作時會重新連線（最多等候 %1）。")
            .arg(seconds(m_conn->limits().connectSeconds * 1000));
    }

    DataError lostInsideTransaction() const
    {
        return lostMessage(pq::Error("the connection was lost inside the transaction", "08006", true));
    }

    // Before an action outside a transaction: a connection lost earlier is made anew.
    void reconnectIfNeeded()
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

    void throwPendingBulkFailure()
    {
        if (m_bulkFailure) {
            const DataError e = *m_bulkFailure;
            m_bulkFailure.reset();
            throw e;
        }
    }

    // Rows a bulk insert still holds reach the server before anything else happens on the connection.
    void finishBulk()
    {
        throwPendingBulkFailure();
        if (m_bulk)
            m_bulk->flush();
    }

    template <typename F> auto guarded(F f) -> decltype(f())
    {
        try {
            return f();
        } catch (const pq::Error& e) {
            if (m_conn->isBroken() && m_depth > 0)
                m_broken = true;
            throw translate(e);
        }
    }

    // A read outside a transaction may be tried once more on a fresh connection: a server restarted since the
    // last action costs the clerk nothing.
    template <typename F> auto read(F f) -> decltype(f())
    {
        finishBulk();
        beginOnServer();
        reconnectIfNeeded();
        try {
            return f();
        } catch (const pq::Error& e) {
            // A server that said nothing for the whole wait is not asked again: the clerk has waited enough.
            if (!e.connectionLost() || e.unanswered() || m_depth > 0) {
                if (m_conn->isBroken() && m_depth > 0)
                    m_broken = true;
                throw translate(e);
            }
        }
        reconnectIfNeeded();
        return guarded(f);
    }

    // A write is never tried twice: whether the first one reached the server is not known.
    template <typename F> auto write(F f) -> decltype(f())
    {
        finishBulk();
        return rawWrite(f);
    }

    // A write that leaves the pending bulk rows alone (the bulk insert's own writes).
    template <typename F> auto rawWrite(F f) -> decltype(f())
    {
        if (m_readOnly)
            throw DataError(Kind::ReadOnly, QStringLiteral("%1以唯讀方式開啟，無法寫入。").arg(m_description));
        if (m_depth > 0)
            return control(f);
        // On its own a write is final as soon as the server has it.
        reconnectIfNeeded();
        return settling(f);
    }

    // A statement that makes writes final (COMMIT, or a write outside a transaction). When the connection goes
    // or the server falls silent while it runs, the server may have made the write final before the reply was
    // lost: the clerk must not be told that nothing was written.
    template <typename F> auto settling(F f) -> decltype(f())
    {
        try {
            return guarded(f);
        } catch (const DataError& e) {
            // Lost, whether or not libpq has noticed the end of the connection yet: a server shutting down
            // answers the COMMIT with an error of its own (57P01) before the socket closes, and may have made the
            // commit final first.
            if (e.kind() != Kind::Unreachable)
                throw;
            throw unsettled(e.detail());
        }
    }

    DataError unsettled(const QString& detail) const
    {
        DataError e(Kind::Unreachable,
                    QStringLiteral("與%1的連線在寫入時中斷，無法確定這次的動作是否已經寫入。%2")
                        .arg(m_description, reconnectNote()),
                    detail);
        e.setMayHaveLanded();
        return e;
    }

    // Transaction control: allowed on a read-only store too, never tried twice.
    template <typename F> auto control(F f) -> decltype(f())
    {
        beginOnServer();
        if (m_broken)
            throw lostInsideTransaction();
        reconnectIfNeeded();
        return guarded(f);
    }

    void beginOutermost(const QString& statement)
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

    friend class Bulk;

    std::unique_ptr<pq::Connection> m_conn;
    QString m_conninfo;
    QString m_description;
    bool m_readOnly = false;
    int m_depth = 0;
    bool m_broken = false;          // the connection was lost inside the open transaction
    bool m_begun = false;           // the open transaction's BEGIN has been sent
    std::vector<Pending> m_pending; // writes of the open transaction waiting for its commit
    std::vector<Texts> m_texts;
    std::map<QString, pq::Statement> m_statements; // by statement text
    std::map<int, const pq::Statement*> m_findStatements;
    Bulk* m_bulk = nullptr;
    std::optional<DataError> m_bulkFailure;
};

} // namespace

void createPostgresShop(const QString& conninfo, const std::function<void(Store&)>& fill)
{
    auto store = openPostgresStore(conninfo, Store::OpenMode::Owner);
    static_cast<PostgresStore&>(*store).createFilled(fill);
}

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
            throw refusedError(conninfo, e);
        throw DataError(Kind::Unreachable,
                        unreachableMessage(description, e, pq::Connection::limitsFor(conninfo, {}), true), detail);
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
