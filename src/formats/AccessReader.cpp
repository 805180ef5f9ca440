/*
 * Reads Access .mdb files through the mdbtools library in a forked child, so a file that crashes
 * or hangs the library takes down only the child. The parent first checks the header itself. An
 * AccessReader then forks a child to list user tables with row counts and column types, and each
 * AccessRows forks another to stream one table's rows. The child writes tagged records to a pipe
 * through Writer; the parent reads them with Child and Reply, turns failure records into messages,
 * decodes text and dates, and treats silence, short reads or an unclean exit as a damaged file.
 */
#include "formats/AccessReader.h"

#include "formats/Csv.h"
#include "formats/EngineWords.h"
#include "formats/FormatError.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <mdbtools.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace osmira::formats {

namespace {

// --- What passes from the child to the tool: tagged records on a pipe. ---

enum Record : char { kTable = 'T', kRow = 'R', kEnd = 'E', kFailure = 'X' };
// Type tags of one value inside a row record, shared by the child's sendValue and the parent's
// AccessRows::next.
enum Tag : char { kNull = 0, kBytes = 1, kInteger = 2, kReal = 3, kFlag = 4, kDate = 5 };
// Sent as the byte after kFailure; failureText turns it into the user's message.
enum Failure : char { kCannotOpen = 1, kNoCatalog = 2, kBadTable = 3, kNoSuchTable = 4, kBadRow = 5 };

constexpr int kMaxColumns = 255;             // the library cracks a row into 256 fields on its stack
constexpr int kSilenceSeconds = 60;          // a child that says nothing this long is stuck
constexpr std::uint32_t kMaxMemo = 1u << 30; // Access's own ceiling on a long value

// --- The child's side: plain C and the library, no Qt (the process is a fork of the tool). ---

class Writer {
public:
    // Buffers the child's output; numbers go out as their raw host-order bytes, which Reply reads
    // back the same way on the same machine.
    explicit Writer(int fd) : m_fd(fd) {}
    void byte(char c) { m_buffer.push_back(c); }
    void u32(std::uint32_t v) { m_buffer.append(reinterpret_cast<const char*>(&v), 4); }
    void i64(std::int64_t v) { m_buffer.append(reinterpret_cast<const char*>(&v), 8); }
    void f64(double v) { m_buffer.append(reinterpret_cast<const char*>(&v), 8); }
    // A four-byte length prefix, then the bytes; the buffer is written out once it passes 64 KiB,
    // and the rest waits for an explicit flush.
    void bytes(const char* data, std::size_t size)
    {
        u32(static_cast<std::uint32_t>(size));
        m_buffer.append(data, size);
        if (m_buffer.size() > (1u << 16))
            flush();
    }
    void text(const char* s) { bytes(s, std::strlen(s)); }
    void flush()
    {
        std::size_t done = 0;
        while (done < m_buffer.size()) {
            // A partial write is continued from where it stopped, and an interrupted one is
            // retried.
            const ssize_t n = ::write(m_fd, m_buffer.data() + done, m_buffer.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            // _exit ends only the child and skips the destructors and exit handlers inherited from
            // the parent.
            if (n <= 0)
                _exit(3); // the tool has gone away
            done += static_cast<std::size_t>(n);
        }
        m_buffer.clear();
    }
    // Tells the tool why the reading stops, and stops it.
    [[noreturn]] void fail(Failure why)
    {
        // The failure code follows the kFailure byte; the child still exits with 0 afterwards, so
        // only this record tells the parent why it stopped.
        byte(kFailure);
        byte(why);
        flush();
        throw Stopped{};
    }
    struct Stopped {};

private:
    int m_fd;
    std::string m_buffer;
};

// Every library type not listed becomes Other, whose values the child sends as kNull.
AccessType typeOf(int mdbType)
{
    switch (mdbType) {
    case MDB_BOOL:
        return AccessType::Boolean;
    case MDB_BYTE:
        return AccessType::Byte;
    case MDB_INT:
        return AccessType::Integer;
    case MDB_LONGINT:
        return AccessType::Long;
    case MDB_MONEY:
        return AccessType::Currency;
    case MDB_FLOAT:
        return AccessType::Single;
    case MDB_DOUBLE:
        return AccessType::Double;
    case MDB_DATETIME:
        return AccessType::DateTime;
    case MDB_TEXT:
        return AccessType::Text;
    case MDB_MEMO:
        return AccessType::Memo;
    default:
        break;
    }
    return AccessType::Other;
}

// Deleters so that each library handle is freed by a unique_ptr, even when Writer::fail throws
// Stopped halfway.
struct CloseFile {
    void operator()(MdbHandle* mdb) const { mdb_close(mdb); }
};
struct FreeTable {
    void operator()(MdbTableDef* table) const { mdb_free_tabledef(table); }
};
using MdbFile = std::unique_ptr<MdbHandle, CloseFile>;
using MdbTable = std::unique_ptr<MdbTableDef, FreeTable>;

MdbTable openTable(MdbCatalogEntry* entry, Writer& out)
{
    MdbTable table(mdb_read_table(entry));
    if (!table)
        out.fail(kBadTable);
    // Without its page map the library walks a null pointer when asked for rows (found by fuzzing).
    if (!table->usage_map || table->map_sz == 0)
        out.fail(kBadTable);
    // The column count is checked before the columns are read, and the columns read must match it,
    // because rows are cracked into a fixed array of 256 fields.
    if (table->num_cols > kMaxColumns || !mdb_read_columns(table.get()) || table->columns->len != table->num_cols)
        out.fail(kBadTable);
    // Every failed check throws through Writer::fail, so a table returned here is never null.
    return table;
}

// The bytes of a long value, wherever they are kept: in the row, on one long-value page, or on a chain of them.
void sendMemo(MdbHandle* mdb, const MdbField& field, Writer& out)
{
    // The header holds a 32-bit word, whose low 30 bits give the length and whose top bits choose
    // inline or single-page storage, and then at offset 4 the row pointer.
    if (field.siz < MDB_MEMO_OVERHEAD)
        out.fail(kBadRow);
    const unsigned char* head = mdb->pg_buf + field.start;
    const std::uint32_t word = static_cast<std::uint32_t>(mdb_get_int32(const_cast<unsigned char*>(head), 0));
    const std::uint32_t length = word & 0x3fffffffu;
    if (word & 0x80000000u) {
        // Inline: the rest of the field after the header.
        out.bytes(reinterpret_cast<const char*>(head) + MDB_MEMO_OVERHEAD, field.siz - MDB_MEMO_OVERHEAD);
        return;
    }
    std::int32_t where = static_cast<std::int32_t>(mdb_get_int32(const_cast<unsigned char*>(head), 4));
    void* buf = nullptr;
    int start = 0;
    size_t size = 0;
    if (word & 0x40000000u) {
        if (mdb_find_pg_row(mdb, where, &buf, &start, &size) != 0)
            out.fail(kBadRow);
        // One page: the row's bytes, cut to the stated length when the row is longer.
        out.bytes(static_cast<const char*>(buf) + start, std::min<size_t>(size, length));
        return;
    }
    // The 1 GiB cap also bounds the chain below, which may take at most length + 1 hops.
    if (length > kMaxMemo)
        out.fail(kBadRow);
    std::string value;
    // Every page carries at least one byte, so a chain longer than the value loops.
    for (std::uint32_t hops = 0; where != 0; ++hops) {
        if (hops > length || mdb_find_pg_row(mdb, where, &buf, &start, &size) != 0 || size < 4)
            out.fail(kBadRow);
        const char* row = static_cast<const char*>(buf) + start;
        // Each chained row starts with the 32-bit pointer to the next row, zero at the end; its
        // data follows.
        value.append(row + 4, size - 4);
        if (value.size() > length)
            out.fail(kBadRow);
        where = static_cast<std::int32_t>(mdb_get_int32(const_cast<char*>(row), 0));
    }
    // With a length of 5000, pages giving 2000, 2000 and 1000 bytes end with a zero pointer and
    // pass; a chain that stops after 4000 bytes fails here.
    if (value.size() != length)
        out.fail(kBadRow);
    out.bytes(value.data(), value.size());
}

void sendValue(MdbHandle* mdb, const MdbColumn* column, const MdbField& field, Writer& out)
{
    // Handled before the null check, so a yes/no column always sends kFlag and never kNull.
    if (column->col_type == MDB_BOOL) {
        out.byte(kFlag);
        out.byte(field.is_null ? 0 : 1); // a yes/no value lives in the null mask
        return;
    }
    if (field.is_null) {
        out.byte(kNull);
        return;
    }
    unsigned char* pg = mdb->pg_buf;
    // Checks that the field holds the type's width and that those bytes lie within the page buffer
    // before anything is read.
    auto need = [&](int bytes) {
        if (field.siz < bytes || field.start < 0 || field.start + bytes > mdb->fmt->pg_size)
            out.fail(kBadRow);
    };
    switch (column->col_type) {
    case MDB_BYTE:
        need(1);
        out.byte(kInteger);
        out.i64(pg[field.start]);
        return;
    // Sign-extended to 64 bits, so the 16-bit value 0xFFFF arrives as -1.
    case MDB_INT:
        need(2);
        out.byte(kInteger);
        out.i64(static_cast<std::int16_t>(mdb_get_int16(pg, field.start)));
        return;
    case MDB_LONGINT:
        need(4);
        out.byte(kInteger);
        out.i64(static_cast<std::int32_t>(mdb_get_int32(pg, field.start)));
        return;
    case MDB_MONEY: {
        need(8);
        // Currency is a 64-bit count of ten-thousandths: 123456 becomes 12.3456.
        std::int64_t scaled = 0;
        std::memcpy(&scaled, pg + field.start, 8);
        out.byte(kReal);
        out.f64(double(scaled) / 10000.0);
        return;
    }
    case MDB_FLOAT:
        need(4);
        out.byte(kReal);
        out.f64(mdb_get_single(pg, field.start));
        return;
    case MDB_DOUBLE:
    case MDB_DATETIME:
        need(8);
        // Doubles and date-times have the same width and differ only in tag; the parent turns
        // kDate into a date.
        out.byte(column->col_type == MDB_DOUBLE ? kReal : kDate);
        out.f64(mdb_get_double(pg, field.start));
        return;
    case MDB_TEXT:
        need(0);
        out.byte(kBytes);
        out.bytes(reinterpret_cast<const char*>(pg) + field.start, static_cast<std::size_t>(field.siz));
        return;
    case MDB_MEMO:
        out.byte(kBytes);
        sendMemo(mdb, field, out);
        return;
    default:
        // Types mapped to Other carry no value.
        out.byte(kNull);
        return;
    }
}

MdbFile openForChild(const char* path, Writer& out)
{
    MdbFile mdb(mdb_open(path, MDB_NOFLAGS));
    if (!mdb)
        out.fail(kCannotOpen);
    if (!mdb_read_catalog(mdb.get(), MDB_TABLE))
        out.fail(kNoCatalog);
    return mdb;
}

void childListTables(const char* path, Writer& out)
{
    const MdbFile mdb = openForChild(path, out);
    // The format version comes first, as a 32-bit word: 3 for Jet 3 and 4 otherwise.
    out.u32(mdb->f->jet_version == MDB_VER_JET3 ? 3 : 4);
    for (unsigned int i = 0; i < mdb->num_catalog; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        // System and other non-user objects in the catalog are skipped.
        if (!mdb_is_user_table(entry))
            continue;
        const MdbTable table = openTable(entry, out);
        out.byte(kTable);
        out.text(entry->object_name);
        // The row count from the table's definition; AccessRows later compares the rows actually
        // delivered against it.
        out.u32(table->num_rows);
        out.u32(table->num_cols);
        for (unsigned int c = 0; c < table->num_cols; ++c) {
            auto* column = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, c));
            out.text(column->name);
            out.byte(static_cast<char>(typeOf(column->col_type)));
        }
    }
    out.byte(kEnd);
    out.flush();
}

void childReadRows(const char* path, const char* tableName, Writer& out)
{
    const MdbFile file = openForChild(path, out);
    MdbHandle* mdb = file.get();
    MdbCatalogEntry* entry = nullptr;
    // The first user table whose name matches byte for byte; the parent sends the name as UTF-8.
    for (unsigned int i = 0; i < mdb->num_catalog && !entry; ++i) {
        auto* e = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (mdb_is_user_table(e) && std::strcmp(e->object_name, tableName) == 0)
            entry = e;
    }
    if (!entry)
        out.fail(kNoSuchTable);
    const MdbTable owned = openTable(entry, out);
    MdbTableDef* table = owned.get();
    mdb_rewind_table(table);
    MdbField fields[256];
    std::uint32_t rows = 0;
    while (mdb_fetch_row(table)) {
        int start = 0;
        size_t size = 0;
        // The row just fetched is looked up again as cur_row - 1 and cracked into this function's
        // own fields array.
        if (mdb_find_row(mdb, static_cast<int>(table->cur_row) - 1, &start, &size) != 0)
            out.fail(kBadRow);
        if (mdb_crack_row(table, start & 0x1fff, size, fields) < 0)
            out.fail(kBadRow);
        out.byte(kRow);
        for (unsigned int c = 0; c < table->num_cols; ++c)
            sendValue(mdb, static_cast<MdbColumn*>(g_ptr_array_index(table->columns, c)), fields[c], out);
        ++rows;
    }
    out.byte(kEnd);
    // The count follows kEnd so that the parent can check it against the rows it received.
    out.u32(rows);
    out.flush();
}

// --- The tool's side. ---

// A forked reader and the pipe it writes to; killed and reaped however the reading ends.
class Child {
public:
    // Forks at once and runs body in the child; the parent keeps only the pipe's read end.
    Child(const std::function<void(Writer&)>& body)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            throw FormatError(QStringLiteral("無法啟動讀取程序：%1")
                                  .arg(systemErrorText(QString::fromLocal8Bit(std::strerror(errno)))));
        m_pid = ::fork();
        if (m_pid < 0) {
            ::close(fds[0]);
            ::close(fds[1]);
            throw FormatError(QStringLiteral("無法啟動讀取程序：%1")
                                  .arg(systemErrorText(QString::fromLocal8Bit(std::strerror(errno)))));
        }
        // In the child, body runs right away, so references it captured from the caller's frame
        // are still valid.
        if (m_pid == 0) {
            ::close(fds[0]);
            // The library reports what it dislikes on the terminal, in English; the tool says it better.
            const int quiet = ::open("/dev/null", O_WRONLY);
            if (quiet >= 0) {
                ::dup2(quiet, STDOUT_FILENO);
                ::dup2(quiet, STDERR_FILENO);
            }
            Writer out(fds[1]);
            try {
                body(out);
            } catch (const Writer::Stopped&) {
            }
            // The child exits with 0 after body whether it finished or stopped with a failure
            // record.
            _exit(0);
        }
        ::close(fds[1]);
        // The parent closed its own copy of the write end just above, so a read sees end-of-file
        // once the child exits.
        m_fd = fds[0];
    }
    ~Child()
    {
        // Runs however the reading ended; a child that finishedCleanly has not reaped is killed
        // and reaped, so none is left running or as a zombie.
        if (m_fd >= 0)
            ::close(m_fd);
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // False when the child stops writing, dies or says nothing for too long.
    bool read(char* into, std::size_t size)
    {
        while (size > 0) {
            if (m_pos == m_end) {
                pollfd p{m_fd, POLLIN, 0};
                // Waits up to 60 seconds for data; a timeout, an error or end-of-file ends the
                // read with false, and interrupted calls are retried.
                const int ready = ::poll(&p, 1, kSilenceSeconds * 1000);
                if (ready < 0 && errno == EINTR)
                    continue;
                if (ready <= 0)
                    return false;
                const ssize_t n = ::read(m_fd, m_buffer, sizeof m_buffer);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    return false;
                m_pos = 0;
                m_end = static_cast<std::size_t>(n);
            }
            // Serves from the 64 KiB buffer first and refills only when it is empty.
            const std::size_t take = std::min(size, m_end - m_pos);
            std::memcpy(into, m_buffer + m_pos, take);
            m_pos += take;
            into += take;
            size -= take;
        }
        return true;
    }

    // Whether the child ended on its own with success, once it has said everything.
    bool finishedCleanly()
    {
        int status = 0;
        const pid_t pid = m_pid;
        // Cleared before waiting, so the destructor neither kills nor waits again.
        m_pid = -1;
        // Success needs a normal exit with status 0; a kill, a crash or the _exit(3) after a
        // failed write all fail here.
        return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    pid_t m_pid = -1;
    int m_fd = -1;
    char m_buffer[1 << 16];
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
};

class Reply {
public:
    // Typed reads from a child; any short read or silence becomes a FormatError carrying the given
    // damaged-file message.
    Reply(Child& child, QString damaged) : m_child(child), m_damaged(std::move(damaged)) {}

    char byte() { return take<char>(); }
    std::uint32_t u32() { return take<std::uint32_t>(); }
    std::int64_t i64() { return take<std::int64_t>(); }
    double f64() { return take<double>(); }
    QByteArray bytes()
    {
        const std::uint32_t size = u32();
        // A length over 1 GiB is refused before allocating, so a garbled length cannot ask for a
        // huge buffer.
        if (size > kMaxMemo)
            throw FormatError(m_damaged);
        QByteArray out(qsizetype(size), Qt::Uninitialized);
        if (!m_child.read(out.data(), size))
            throw FormatError(m_damaged);
        return out;
    }

private:
    // Reads the raw bytes of T in host order, as Writer wrote them.
    template <typename T> T take()
    {
        T value{};
        if (!m_child.read(reinterpret_cast<char*>(&value), sizeof value))
            throw FormatError(m_damaged);
        return value;
    }

    Child& m_child;
    QString m_damaged;
};

QString damagedFile(const QString& fileName)
{
    return QStringLiteral("檔案「%1」已損壞，無法讀取。請用 Access 的「壓縮及修復資料庫」修復後再試。").arg(fileName);
}

QString failureText(char why, const QString& fileName, const QString& table)
{
    // kNoCatalog, an unknown code, and a bad table or row with no table named all fall back to the
    // whole-file damaged message.
    switch (why) {
    case kCannotOpen:
        return QStringLiteral("檔案「%1」不是可以讀取的 Access 資料庫檔案（可能已損壞）。").arg(fileName);
    case kNoSuchTable:
        return QStringLiteral("檔案「%1」沒有資料表「%2」。").arg(fileName, table);
    case kBadTable:
    case kBadRow:
        if (!table.isEmpty())
            return QStringLiteral(
                       "檔案「%1」的資料表「%2」已損壞，無法讀取。請用 Access 的「壓縮及修復資料庫」修復後再試。")
                .arg(fileName, table);
        break;
    default:
        break;
    }
    return damagedFile(fileName);
}

// Jet 4 keeps text as UCS-2, or in a compressed form that starts FF FE and switches between one byte
// per character (high byte zero) and two at every zero byte.
QString jet4Text(const QByteArray& raw)
{
    QString out;
    // With bytes FF FE 41 42 00 2D 4E, A and B come out as single bytes, the zero switches to
    // pairs, and 2D 4E becomes U+4E2D.
    if (raw.size() >= 2 && std::uint8_t(raw[0]) == 0xff && std::uint8_t(raw[1]) == 0xfe) {
        bool compressed = true;
        out.reserve(raw.size());
        for (qsizetype i = 2; i < raw.size();) {
            if (raw[i] == 0) {
                compressed = !compressed;
                ++i;
            } else if (compressed) {
                out.append(QChar(char16_t(std::uint8_t(raw[i]))));
                ++i;
            } else {
                // A lone last byte in two-byte mode is dropped.
                if (i + 1 >= raw.size())
                    break;
                out.append(QChar(char16_t(std::uint8_t(raw[i]) | (std::uint8_t(raw[i + 1]) << 8))));
                i += 2;
            }
        }
        return out;
    }
    // Plain UCS-2 as little-endian pairs; an odd final byte falls outside the halved size.
    out.resize(raw.size() / 2);
    for (qsizetype i = 0; i + 1 < raw.size(); i += 2)
        out[i / 2] = QChar(char16_t(std::uint8_t(raw[i]) | (std::uint8_t(raw[i + 1]) << 8)));
    return out;
}

// Days since 1899-12-30 with the time of day as the fraction, which counts back before that day. Access keeps the
// day and the time as the clock on the wall showed them, in no zone: they are given as a UTC date and time, which
// keeps both as they are. A local time would be turned into an instant through the system's zone on every value
// (glibc looks at /etc/localtime again each time), and a time in a daylight-saving gap would move.
QVariant jetDate(double value)
{
    // Non-finite values, and values more than three million days from the epoch, give a null
    // value.
    if (!std::isfinite(value) || std::fabs(value) > 3.0e6)
        return QVariant();
    const double day = std::trunc(value);
    // The fraction is taken by absolute value, so -1.25 is 1899-12-29 at 06:00 and 1.5 is
    // 1899-12-31 at 12:00.
    const qint64 ms = std::llround(std::fabs(value - day) * 86400000.0);
    const QDate date = QDate(1899, 12, 30).addDays(static_cast<qint64>(day));
    // Clamped to 23:59:59.999 so that a fraction rounding up to a whole day does not roll over.
    return QDateTime(date, QTime(0, 0).addMSecs(static_cast<int>(std::min<qint64>(ms, 86399999))), Qt::UTC);
}

QByteArray iconvName(const QString& encoding)
{
    const QString lower = encoding.toLower();
    // The Big5 spellings all become CP950, and any other name is passed upper-cased; the child
    // hands the result to the library through MDB_JET3_CHARSET.
    if (lower == QLatin1String("big5") || lower == QLatin1String("big-5") || lower == QLatin1String("cp950"))
        return "CP950";
    return encoding.toUpper().toLatin1();
}

QStringDecoder decoderFor(const QString& encoding)
{
    // The same CP950 test picks big5Decoder, so the parent's decoding agrees with the name given
    // to the child.
    if (iconvName(encoding) == "CP950")
        return big5Decoder();
    return QStringDecoder(encoding.toLatin1().constData());
}

} // namespace

int AccessTable::indexOf(const QString& column) const
{
    // First column with exactly this name, case-sensitive; -1 when there is none.
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name == column)
            return static_cast<int>(i);
    return -1;
}

QString accessFileProblem(const QByteArray& page, qint64 fileSize, const QString& fileName)
{
    // Works only from the first page and the file size, before any child is forked; an empty
    // result means no problem was found.
    const QString notAccess = QStringLiteral("檔案「%1」不是 Access 資料庫檔案（.mdb）。").arg(fileName);
    // Needs at least 256 bytes and a zero first byte, and the 15 bytes at offset 4 must then name
    // the Jet or ACE format.
    if (page.size() < 0x100 || page[0] != 0)
        return notAccess;
    const QByteArray magic = page.mid(4, 15);
    if (magic == "Standard ACE DB")
        return QStringLiteral("檔案「%1」是 Access 2007 以後的 .accdb 格式，無法直接讀取。請在 Access 中另存成"
                              "「Access 2002-2003 資料庫（.mdb）」後再轉入。")
            .arg(fileName);
    if (magic != "Standard Jet DB")
        return notAccess;
    const std::uint8_t version = std::uint8_t(page[0x14]);
    // Version 1 is Jet 4 and anything lower is treated as Jet 3; anything higher is refused.
    if (version > 1)
        return QStringLiteral("檔案「%1」是較新版 Access 的格式，無法直接讀取。請在 Access 中另存成"
                              "「Access 2002-2003 資料庫（.mdb）」後再轉入。")
            .arg(fileName);
    const bool jet4 = version == 1;
    const int pageSize = jet4 ? 4096 : 2048;
    // At least three pages and a whole number of them: a Jet 4 file of 12288 bytes passes, one of
    // 12000 does not.
    if (fileSize < 3 * pageSize || fileSize % pageSize != 0)
        return damagedFile(fileName);

    // The rest of the header is an RC4 stream under a fixed key.
    QByteArray head = page.mid(0x18, jet4 ? 128 : 126);
    {
        unsigned char s[256];
        const unsigned char key[4] = {0xC7, 0xDA, 0x39, 0x6B};
        // Key schedule, then the keystream XORed over the copied header bytes.
        for (int i = 0; i < 256; ++i)
            s[i] = static_cast<unsigned char>(i);
        for (int i = 0, j = 0; i < 256; ++i) {
            j = (j + s[i] + key[i % 4]) & 0xff;
            std::swap(s[i], s[j]);
        }
        for (int n = 0, i = 0, j = 0; n < head.size(); ++n) {
            i = (i + 1) & 0xff;
            j = (j + s[i]) & 0xff;
            std::swap(s[i], s[j]);
            head[n] = char(std::uint8_t(head[n]) ^ s[(s[i] + s[j]) & 0xff]);
        }
    }
    // Maps an offset in the file's first page to its place in the decrypted copy, which starts at
    // 0x18.
    auto at = [&](int offset) { return std::uint8_t(head[offset - 0x18]); };
    // Four bytes read little-endian; any nonzero value is refused as an encrypted file.
    const std::uint32_t key = at(0x3e) | (at(0x3f) << 8) | (at(0x40) << 16) | (std::uint32_t(at(0x41)) << 24);
    if (key != 0)
        return QStringLiteral("檔案「%1」已加密，無法讀取。請在 Access 中解除加密（「工具」→「安全性」→"
                              "「將資料庫加密/解密」）後再轉入。")
            .arg(fileName);
    // Jet 4 masks the password with the creation date as well.
    std::uint8_t mask[4] = {0, 0, 0, 0};
    if (jet4) {
        double created = 0;
        const QByteArray date = head.mid(0x72 - 0x18, 8);
        std::memcpy(&created, date.constData(), 8);
        // The whole part of the stored creation value, limited to what fits in 32 bits, gives the
        // four mask bytes, lowest first; Jet 3 keeps a zero mask.
        const auto whole = std::isfinite(created) && std::fabs(created) < 2.0e9 ? std::int32_t(created) : 0;
        for (int i = 0; i < 4; ++i)
            mask[i] = std::uint8_t((std::uint32_t(whole) >> (8 * i)) & 0xff);
    }
    // Every masked password byte must be zero: 40 of them for Jet 4, 20 for Jet 3.
    for (int i = 0; i < (jet4 ? 40 : 20); ++i)
        if ((at(0x42 + i) ^ mask[i % 4]) != 0)
            return QStringLiteral("檔案「%1」設有資料庫密碼，無法讀取。請在 Access 中取消資料庫密碼"
                                  "（「工具」→「安全性」→「取消設定資料庫密碼」）後再轉入。")
                .arg(fileName);
    return QString();
}

AccessReader::AccessReader(const QString& path, const QString& jet3Encoding)
    : m_path(path), m_fileName(QFileInfo(path).fileName()), m_encoding(jet3Encoding)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FormatError(
            QStringLiteral("無法開啟檔案「%1」：%2").arg(m_fileName, systemErrorText(file.errorString())));
    // The header check reads at most the first 4096 bytes, so a file with a problem found there is
    // refused without forking.
    const QString problem = accessFileProblem(file.read(4096), file.size(), m_fileName);
    if (!problem.isEmpty())
        throw FormatError(problem);
    // An unknown encoding is refused before any child is started.
    if (!decoderFor(m_encoding).isValid())
        throw FormatError(QStringLiteral("不認識的文字編碼「%1」。").arg(m_encoding));

    const QByteArray native = QFile::encodeName(path);
    const QByteArray charset = iconvName(m_encoding);
    // setenv runs only in the forked child, so the parent's environment is untouched.
    Child child([&](Writer& out) {
        ::setenv("MDB_JET3_CHARSET", charset.constData(), 1);
        childListTables(native.constData(), out);
    });
    Reply reply(child, damagedFile(m_fileName));
    const char first = reply.byte();
    if (first == kFailure)
        throw FormatError(failureText(reply.byte(), m_fileName, QString()));
    // The version word came first; kFailure cannot start it since versions are 3 or 4.
    char rest[3];
    // The three remaining bytes of the version word are read and dropped.
    if (!child.read(rest, 3))
        throw FormatError(damagedFile(m_fileName));
    m_jetVersion = std::uint8_t(first);
    for (char next = reply.byte(); next != kEnd; next = reply.byte()) {
        if (next == kFailure)
            throw FormatError(failureText(reply.byte(), m_fileName, QString()));
        // Anything other than a table record or the end marks a garbled stream.
        if (next != kTable)
            throw FormatError(damagedFile(m_fileName));
        AccessTable table;
        table.name = QString::fromUtf8(reply.bytes());
        table.rows = reply.u32();
        const std::uint32_t columns = reply.u32();
        // Capped before the loop, matching the child's own limit, so a garbled count cannot drive
        // a long loop.
        if (columns > kMaxColumns)
            throw FormatError(damagedFile(m_fileName));
        for (std::uint32_t c = 0; c < columns; ++c) {
            AccessColumn column;
            column.name = QString::fromUtf8(reply.bytes());
            const auto type = static_cast<std::uint8_t>(reply.byte());
            // A type byte beyond Other is read as Other.
            column.type = type <= std::uint8_t(AccessType::Other) ? AccessType(type) : AccessType::Other;
            table.columns.push_back(column);
        }
        m_tables.push_back(std::move(table));
    }
    // The table list counts only if the child also exits cleanly after kEnd.
    if (!child.finishedCleanly())
        throw FormatError(damagedFile(m_fileName));
}

const AccessTable* AccessReader::table(const QString& name) const
{
    // Linear search by exact name; nullptr when the table is absent.
    for (const AccessTable& t : m_tables)
        if (t.name == name)
            return &t;
    return nullptr;
}

void AccessReader::readRows(const QString& tableName, const std::function<void(const AccessRow&)>& row) const
{
    // Each call forks its own child for the table; values is one buffer overwritten for every row,
    // so row must copy anything it keeps.
    AccessRows rows(*this, tableName);
    AccessRow values;
    while (rows.next(values))
        row(values);
}

struct AccessRows::Channel {
    // child is declared before reply, so it is constructed first and reply's reference to it is
    // valid.
    Channel(const std::function<void(Writer&)>& body, const QString& damaged) : child(body), reply(child, damaged) {}
    Child child;
    Reply reply;
    // One Jet 3 decoder lives as long as the channel and serves every text value of the table.
    QStringDecoder jet3;
};

AccessRows::AccessRows(const AccessReader& reader, const QString& tableName)
    : m_fileName(reader.m_fileName), m_table(tableName), m_jet4(reader.m_jetVersion == 4)
{
    // An unknown table is refused from the listing, without forking.
    const AccessTable* table = reader.table(tableName);
    if (!table)
        throw FormatError(failureText(kNoSuchTable, m_fileName, tableName));
    m_width = table->columns.size();
    // The row count from the listing, which next compares against the rows that arrive.
    m_expected = table->rows;
    m_damaged = failureText(kBadTable, m_fileName, tableName);
    const QByteArray native = QFile::encodeName(reader.m_path);
    const QByteArray name = tableName.toUtf8();
    const QByteArray charset = iconvName(reader.m_encoding);
    // The body captures locals by reference; it runs inside the Channel's constructor, in the
    // freshly forked child, while they still exist.
    m_channel = std::make_unique<Channel>(
        [&](Writer& out) {
            ::setenv("MDB_JET3_CHARSET", charset.constData(), 1);
            childReadRows(native.constData(), name.constData(), out);
        },
        m_damaged);
    m_channel->jet3 = decoderFor(reader.m_encoding);
}

// Destroying the channel kills and reaps a child that is still sending, so a caller may stop
// before the end.
AccessRows::~AccessRows() = default;

bool AccessRows::next(AccessRow& values)
{
    // After the end record, later calls return false without reading from the finished child.
    if (m_done)
        return false;
    Reply& reply = m_channel->reply;
    const char next = reply.byte();
    if (next == kEnd) {
        m_done = true;
        const std::uint32_t sent = reply.u32();
        // Rows on a damaged page are skipped by the library without a word; the count in the table's
        // definition tells.
        if (!m_channel->child.finishedCleanly() || sent != m_count || m_count != m_expected)
            throw FormatError(m_damaged);
        return false;
    }
    if (next == kFailure)
        throw FormatError(failureText(reply.byte(), m_fileName, m_table));
    if (next != kRow)
        throw FormatError(m_damaged);
    // Sized to the listing's column count; the child sends one value per column of its own table
    // definition.
    values.resize(qsizetype(m_width));
    for (std::size_t c = 0; c < m_width; ++c) {
        QVariant& value = values[qsizetype(c)];
        switch (reply.byte()) {
        case kNull:
            value = QVariant();
            break;
        case kBytes: {
            const QByteArray raw = reply.bytes();
            // Jet 4 text is decoded here from its own byte layout; Jet 3 text goes through the
            // configured encoding.
            value = m_jet4 ? jet4Text(raw) : m_channel->jet3.decode(raw);
            break;
        }
        case kInteger:
            value = qint64(reply.i64());
            break;
        case kReal:
            value = reply.f64();
            break;
        case kFlag:
            value = reply.byte() != 0;
            break;
        case kDate:
            value = jetDate(reply.f64());
            break;
        default:
            throw FormatError(m_damaged);
        }
    }
    // Counted only once all of the row's values have arrived, for the end-of-table check.
    ++m_count;
    return true;
}

void readAccessFileUnguarded(const QString& path)
{
    // Runs the child's side of the reading inside this process with no fork, timeout or kill
    // around it, and sends its output to /dev/null; if /dev/null cannot be opened, it does
    // nothing.
    const int sink = ::open("/dev/null", O_WRONLY);
    if (sink < 0)
        return;
    const QByteArray native = QFile::encodeName(path);
    Writer out(sink);
    // The first failure record ends the whole run, and nothing is reported.
    try {
        std::vector<std::string> names;
        {
            const MdbFile mdb = openForChild(native.constData(), out);
            for (unsigned int i = 0; i < mdb->num_catalog; ++i) {
                auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
                if (mdb_is_user_table(entry))
                    names.emplace_back(entry->object_name);
            }
        }
        childListTables(native.constData(), out);
        for (const std::string& name : names)
            childReadRows(native.constData(), name.c_str(), out);
    } catch (const Writer::Stopped&) {
    }
    ::close(sink);
}

} // namespace osmira::formats
