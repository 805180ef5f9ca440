/*
 * Puts SQLite integrity-check lines and system error texts into the shop's language, and routes
 * log lines. An integrity line is split into a place and the rest, the rest is matched against a
 * fixed table of shapes, and integrityProblemText falls back in steps when no shape fits.
 * systemErrorText matches against the C library's text for a set of errno codes. EngineLog
 * installs a process-wide message handler that reads g_shown, so log lines reach standard error
 * only while that flag is set.
 */
#include "formats/EngineWords.h"

#include <QDebug>
#include <QRegularExpression>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace osmira::formats {

namespace {

// SQLite's integrity check names a place first ("On tree page 12 cell 3: ", "Page 12: ", "Main freelist: "), then
// what is wrong there. The first line of a check also carries the database's name on a line of its own.
struct Place {
    QString text; // 「第 12 頁第 3 格」, empty when the line names none
    QString rest;
};

Place splitPlace(QString line)
{
    // The header is removed wherever it occurs in the line and the rest is trimmed, so the place
    // patterns below can match at the start.
    static const QRegularExpression header(QStringLiteral("^\\*\\*\\* in database \\S+ \\*\\*\\*\\s*"));
    line.remove(header);
    line = line.trimmed();
    static const QRegularExpression cell(QStringLiteral("^(?:On tree page|Tree \\d+ page) (\\d+) cell (\\d+): "));
    static const QRegularExpression page(QStringLiteral("^Page (\\d+): "));
    static const QRegularExpression freelist(QStringLiteral("^Main freelist: "));
    // Tried cell, page, freelist in turn: "On tree page 12 cell 3: Extends off end of page" gives
    // text 「第 12 頁第 3 格」 and rest "Extends off end of page".
    if (const auto m = cell.match(line); m.hasMatch())
        return {QStringLiteral("第 %1 頁第 %2 格").arg(m.captured(1), m.captured(2)), line.mid(m.capturedLength())};
    if (const auto m = page.match(line); m.hasMatch())
        return {QStringLiteral("第 %1 頁").arg(m.captured(1)), line.mid(m.capturedLength())};
    if (const auto m = freelist.match(line); m.hasMatch())
        return {QStringLiteral("空頁清單"), line.mid(m.capturedLength())};
    return {QString(), line};
}

struct Shape {
    QRegularExpression pattern;
    QString text; // %1, %2, ... the pattern's captures
};

const std::vector<Shape>& shapes()
{
    auto shape = [](const char* pattern, const char* text) {
        return Shape{QRegularExpression(QStringLiteral("^") + QString::fromLatin1(pattern) + QStringLiteral("$")),
                     QString::fromUtf8(text)};
    };
    // Built once on first use. Each pattern must match the whole rest, and the first match wins,
    // so the order counts where two could fit.
    static const std::vector<Shape> all = {
        shape("invalid page number (\\d+)", "指向不存在的第 %1 頁"),
        shape("2nd reference to page (\\d+)", "第 %1 頁被重複使用"),
        shape("Failed to read ptrmap key=(\\d+)", "無法讀取第 %1 頁的頁面對照"),
        shape("failed to get page (\\d+)", "無法讀取第 %1 頁"),
        shape("free space corruption", "空白區域的記錄錯亂"),
        shape("Offset (\\d+) out of range (\\d+)\\.\\.(\\d+)", "資料位置超出範圍"),
        shape("Extends off end of page", "資料超出頁面結尾"),
        shape("Rowid (-?\\d+) out of order", "資料列編號 %1 的順序錯亂"),
        shape("Child page depth differs", "下層頁面的層數不一致"),
        shape("Page (\\d+) is never used", "第 %1 頁沒有被任何資料表使用（遺失的頁）"),
        shape("Page (\\d+): never used", "第 %1 頁沒有被任何資料表使用（遺失的頁）"),
        shape("Bad ptr map entry key=(\\d+).*", "第 %1 頁的頁面對照記錄錯誤"),
        shape("freelist leaf count too big on page (\\d+)", "第 %1 頁記錄的空頁數量太多"),
        shape("btreeInitPage\\(\\) returns error code (\\d+)", "頁面結構無法讀取"),
        shape("Multiple uses for byte (\\d+) of page (\\d+)", "第 %2 頁的第 %1 個位元組被重複使用"),
        shape("Fragmentation of (\\d+) bytes reported as (\\d+) on page (\\d+)", "第 %3 頁記錄的零碎空間大小不正確"),
        shape("max rootpage \\((\\d+)\\) disagrees with header \\((\\d+)\\)", "檔頭記錄的頁數和實際不一致"),
        shape("incremental_vacuum enabled with a max rootpage of zero", "檔頭的設定互相矛盾"),
        shape("(\\d+) of (\\d+) pages missing from overflow list starting at (\\d+)",
              "從第 %3 頁開始的延續頁少了 %1 頁"),
        shape("overflow list length.*", "延續頁的長度不正確"),
        shape("row (-?\\d+) missing from index (.+)", "第 %1 列不在索引「%2」中"),
        shape("wrong # of entries in index (.+)", "索引「%1」的筆數和資料表不一致"),
        shape("non-unique entry in index (.+)", "索引「%1」有重複的項目"),
        shape("NULL value in ([^.]+)\\.(.+)", "資料表「%1」的欄位「%2」有不該是空值的空值"),
        shape("(?:TEXT|NUMERIC|non-\\S+) value in ([^.]+)\\.(.+)", "資料表「%1」的欄位「%2」有型別不符的值"),
        shape("CHECK constraint failed in (.+)", "資料表「%1」有違反檢查條件的資料"),
        shape("row not in PRIMARY KEY order for (.+)", "資料表「%1」的資料列順序錯亂"),
        shape("database disk image is malformed.*", "資料庫檔案的結構已損壞，無法讀完"),
        shape("file is not a database.*", "檔案內容不是資料庫"),
    };
    return all;
}

QString fromShape(const QString& rest)
{
    for (const Shape& s : shapes()) {
        const auto m = s.pattern.match(rest);
        if (!m.hasMatch())
            continue;
        // A capture that the text does not use is dropped. The "Offset" shape, for one, keeps none
        // of its three.
        QString text = s.text;
        for (int i = m.lastCapturedIndex(); i >= 1; --i) // %10 before %1
            text.replace(QStringLiteral("%%1").arg(i), m.captured(i));
        return text;
    }
    return QString();
}

// Process-wide state for handleLog, which is a plain function and can carry none of its own.
// EngineLog sets and clears it.
std::atomic<bool> g_shown{false};
QtMessageHandler g_previous = nullptr;

void handleLog(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Fatal messages always get through; other types only while g_shown is set. The previous
    // handler is not called.
    if (type == QtFatalMsg || g_shown) {
        const QByteArray line = message.toUtf8() + '\n';
        std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
        std::fflush(stderr);
    }
    Q_UNUSED(context);
}

} // namespace

// The fallbacks run in order: a known shape with its place; a rest without English kept as it is;
// the part before a full-width colon when that has no English; else a general sentence. "Page 7:
// something unknown here" ends as 「第 7 頁有損壞」.
QString integrityProblemText(const QString& engineLine)
{
    const Place place = splitPlace(engineLine);
    const QString said = fromShape(place.rest);
    if (!said.isEmpty())
        return place.text.isEmpty() ? said : QStringLiteral("%1有損壞：%2").arg(place.text, said);
    if (!holdsEnglishSentence(place.rest) && !place.rest.isEmpty())
        return place.text.isEmpty() ? place.rest : QStringLiteral("%1：%2").arg(place.text, place.rest);
    // A line of the shop's language with the engine's words after it: the first part says it, the rest is logged.
    if (const qsizetype colon = place.rest.indexOf(QStringLiteral("：")); colon > 0) {
        const QString head = place.rest.left(colon);
        if (!holdsEnglishSentence(head))
            return QStringLiteral("%1（詳情見 --verbose）").arg(head);
    }
    return place.text.isEmpty() ? QStringLiteral("資料庫檔案內部有一處不一致")
                                : QStringLiteral("%1有損壞").arg(place.text);
}

// With 5 problems and shown 3 this gives 「共 5 個問題，前 3 個是：a；b；c」.
QString problemsSummary(const QStringList& problems, qsizetype shown)
{
    if (problems.size() <= shown)
        return QStringLiteral("共 %1 個問題：%2").arg(problems.size()).arg(problems.join(QStringLiteral("；")));
    return QStringLiteral("共 %1 個問題，前 %2 個是：%3")
        .arg(problems.size())
        .arg(shown)
        .arg(problems.mid(0, shown).join(QStringLiteral("；")));
}

QString systemErrorText(const QString& systemWords)
{
    struct Known {
        int code;
        const char* text;
    };
    static const Known known[] = {
        {ENOENT, "找不到這個檔案或資料夾"},
        {EACCES, "沒有權限"},
        {EPERM, "不允許這個動作"},
        {EISDIR, "這是一個資料夾"},
        {ENOTDIR, "路徑中有一段不是資料夾"},
        {EEXIST, "檔案已經存在"},
        {ENOSPC, "磁碟已滿"},
        {EDQUOT, "超過磁碟配額"},
        {EROFS, "這個磁碟只能讀不能寫"},
        {EIO, "磁碟讀寫錯誤"},
        {ENAMETOOLONG, "檔名太長"},
        {ELOOP, "連結繞成了圈"},
        {EMFILE, "開啟的檔案太多"},
        {ENFILE, "開啟的檔案太多"},
        {ETXTBSY, "檔案正被使用中"},
        {EBUSY, "檔案正被使用中"},
        {EFBIG, "檔案太大"},
        {ENOMEM, "記憶體不足"},
        {EAGAIN, "暫時無法使用，請稍後再試"},
        {EINTR, "被中斷了"},
        {ENXIO, "找不到這個裝置"},
        {ENODEV, "找不到這個裝置"},
    };
    const QString words = systemWords.trimmed();
    // The words are logged before matching, so the original reaches the log whatever sentence is
    // returned.
    logEngineWords(QStringLiteral("系統錯誤"), words);
    // Comparison is case-insensitive against strerror's text, decoded from the local 8-bit
    // encoding. Codes sharing a sentence, such as EMFILE and ENFILE, read alike.
    for (const Known& k : known)
        if (words.compare(QString::fromLocal8Bit(std::strerror(k.code)), Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(k.text);
    if (!words.isEmpty() && !holdsEnglishSentence(words))
        return words; // already in the shop's language
    return QStringLiteral("系統回報了錯誤（加上 --verbose 可以看到原文）");
}

void logEngineWords(const QString& about, const QString& words)
{
    qWarning().noquote() << QStringLiteral("osmira: %1: %2").arg(about, words);
}

bool holdsEnglishSentence(const QString& text)
{
    // Matches three letter runs joined by spaces or punctuation. "No such file" matches; "Page 12"
    // does not, since digits join no words.
    static const QRegularExpression words(QStringLiteral("[A-Za-z]+(?:[\\s,;:'\"()#.-]+[A-Za-z]+){2,}"));
    return words.match(text).hasMatch();
}

// Replaces the handler for the whole process and keeps the old one for the destructor. The flag
// and the kept handler are shared by all instances.
EngineLog::EngineLog(bool shown)
{
    g_shown = shown;
    g_previous = qInstallMessageHandler(handleLog);
}

EngineLog::~EngineLog()
{
    qInstallMessageHandler(g_previous);
    g_previous = nullptr;
    g_shown = false;
}

} // namespace osmira::formats
