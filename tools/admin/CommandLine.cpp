#include "admin/CommandLine.h"

#include "admin/AdminError.h"
#include "admin/Console.h"
#include "admin/Maintenance.h"
#include "admin/Migrate.h"
#include "admin/ReportCommand.h"
#include "admin/ReportRows.h"
#include "admin/ShopCopyCommand.h"
#include "admin/ShopFile.h"
#include "admin/Targets.h"
#include "admin/Transfer.h"
#include "data/Database.h"
#include "data/ShopLocation.h"
#include "formats/EngineWords.h"
#include "shop/ShopText.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <set>
#include <vector>

namespace osmira::admin {

using namespace formats;

namespace {

constexpr int kPasswordAttempts = 3;
constexpr qint64 kProgressFromRows = 5000; // smaller files are done before a bar would be read

struct Arguments {
    QString file = QString::fromUtf8(schema::kFileName);
    QStringList words;
    QHash<QString, QString> values; // options that take a value: --encoding, --from, --to
    std::set<QString> given;        // every option that was given, for the per-command check
};

const QStringList kValueOptions = {QStringLiteral("--file"), QStringLiteral("--encoding"), QStringLiteral("--from"),
                                   QStringLiteral("--to"),   QStringLiteral("--csv"),      QStringLiteral("--pdf")};
const QStringList kFlagOptions = {QStringLiteral("--force"), QStringLiteral("--help"), QStringLiteral("--overdue"),
                                  QStringLiteral("--verbose")};
const QString kVerbose = QStringLiteral("--verbose");

Arguments parse(const QStringList& arguments)
{
    Arguments out;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString arg = arguments.at(i);
        if (arg == QLatin1String("-h"))
            arg = QStringLiteral("--help");
        if (!arg.startsWith(QLatin1String("--"))) {
            out.words << arg; // "-" alone is a file name: standard output
            continue;
        }
        QString value;
        bool hasValue = false;
        if (const qsizetype eq = arg.indexOf(QLatin1Char('=')); eq > 0) {
            value = arg.mid(eq + 1);
            arg = arg.left(eq);
            hasValue = true;
        }
        if (kFlagOptions.contains(arg)) {
            if (hasValue)
                throw UsageError(QStringLiteral("選項「%1」不需要值。").arg(arg));
        } else if (kValueOptions.contains(arg)) {
            if (!hasValue) {
                if (i + 1 >= arguments.size())
                    throw UsageError(QStringLiteral("選項「%1」後面缺少值。").arg(arg));
                value = arguments.at(++i);
            }
            if (value.isEmpty())
                throw UsageError(QStringLiteral("選項「%1」的值不可以是空的。").arg(arg));
            if (arg == QLatin1String("--file"))
                out.file = shopArgument(value, QDir::currentPath());
            else
                out.values.insert(arg, value);
        } else {
            throw UsageError(QStringLiteral("不認識的選項「%1」。").arg(arg));
        }
        if (!out.given.insert(arg).second)
            throw UsageError(QStringLiteral("選項「%1」重複了。").arg(arg));
    }
    // Without --file, the shop of the working folder: its server when one is set, else its file.
    if (!out.given.count(QStringLiteral("--file")))
        out.file = defaultShopLocation(QDir::currentPath());
    return out;
}

void allowOnly(const Arguments& args, const QStringList& allowed)
{
    for (const QString& option : args.given)
        if (option != QLatin1String("--file") && option != kVerbose && !allowed.contains(option))
            throw UsageError(QStringLiteral("指令「%1」不接受選項「%2」。").arg(args.words.value(0), option));
}

QString usageLine(const QString& command); // from the command table below

void expectWords(const Arguments& args, qsizetype count)
{
    if (args.words.size() != count)
        throw UsageError(usageLine(args.words.value(0)));
}

ShopTable tableWord(const QString& word, bool forImport)
{
    const auto table = shopTableFromWord(word);
    if (!table || (forImport && *table == ShopTable::Daily))
        throw UsageError(
            forImport
                ? QStringLiteral("要匯入的資料表必須是 films、customers 或 options，不是「%1」。").arg(word)
                : QStringLiteral("要匯出的資料表必須是 films、customers、options 或 daily，不是「%1」。").arg(word));
    return *table;
}

QString tableLabel(ShopTable table)
{
    switch (table) {
    case ShopTable::Films:
        return QStringLiteral("影片");
    case ShopTable::Customers:
        return QStringLiteral("客戶");
    case ShopTable::Options:
        return QStringLiteral("選項");
    case ShopTable::Daily:
        break;
    }
    return QStringLiteral("日計表");
}

// How a message names the shop in quotes: 「the file's name」, or the server and its database as the desk names
// them (which carry their own quotes).
QString quotedLabel(const QString& location)
{
    if (!inFileSystem(location))
        return describeLocation(location);
    return QStringLiteral("「%1」").arg(QFileInfo(location).fileName());
}

// --- typed answers ---

QString askName(Console& console, const QString& prompt)
{
    for (int attempt = 0; attempt < kPasswordAttempts; ++attempt) {
        const auto line = console.readLine(prompt, false);
        if (!line)
            throw AdminError(QStringLiteral("輸入中斷，沒有做任何更動。"));
        if (!line->trimmed().isEmpty())
            return line->trimmed();
        if (!console.interactive())
            throw AdminError(QStringLiteral("姓名不可以是空的，沒有做任何更動。"));
        console.warn(QStringLiteral("姓名不可以是空的。"));
    }
    throw AdminError(QStringLiteral("沒有輸入姓名，沒有做任何更動。"));
}

QString askNewPassword(Console& console, const QString& whose)
{
    for (int attempt = 0; attempt < kPasswordAttempts; ++attempt) {
        const auto first = console.readLine(QStringLiteral("%1的密碼：").arg(whose), true);
        if (!first)
            throw AdminError(QStringLiteral("輸入中斷，沒有做任何更動。"));
        QString problem;
        if (first->isEmpty()) {
            problem = QStringLiteral("密碼不可以是空的");
        } else {
            const auto again = console.readLine(QStringLiteral("再輸入一次%1的密碼：").arg(whose), true);
            if (!again)
                throw AdminError(QStringLiteral("輸入中斷，沒有做任何更動。"));
            if (*again == *first)
                return *first;
            problem = QStringLiteral("兩次輸入的密碼不一樣");
        }
        if (!console.interactive())
            throw AdminError(QStringLiteral("%1，沒有做任何更動。").arg(problem));
        console.warn(QStringLiteral("%1，請重新輸入。").arg(problem));
    }
    throw AdminError(QStringLiteral("密碼輸入錯誤太多次，沒有做任何更動。"));
}

// --- commands ---

int init(const Arguments& args, Console& console)
{
    expectWords(args, 1);
    allowOnly(args, {});
    refuseOccupiedShop(args.file); // before any question, so nobody types passwords for nothing
    Account settings;
    settings.name = askName(console, QStringLiteral("設定人員姓名："));
    settings.password = askNewPassword(console, QStringLiteral("設定人員"));
    Account clerk;
    clerk.name = askName(console, QStringLiteral("員工姓名："));
    clerk.password = askNewPassword(console, QStringLiteral("員工"));
    initShopFile(args.file, settings, clerk);
    console.print(QStringLiteral("已建立%1：設定人員「%2」，員工「%3」。")
                      .arg(describeLocation(args.file), settings.name, clerk.name));
    console.print(QStringLiteral(
        "影片、客戶和選項清單可以用 osmira-admin import 匯入，員工可以用 osmira-admin staff add 新增。"));
    return kSuccess;
}

int demo(const Arguments& args, Console& console)
{
    expectWords(args, 1);
    allowOnly(args, {});
    createDemoFile(args.file, QDate::currentDate());
    console.print(!inFileSystem(args.file) ? QStringLiteral("已在%1建立示範資料。").arg(describeLocation(args.file))
                                           : QStringLiteral("已建立示範資料庫%1。").arg(quotedLabel(args.file)));
    const Account boss = demoSettingsPerson();
    console.print(QStringLiteral("設定人員：%1，密碼：%2").arg(boss.name, boss.password));
    for (const Account& clerk : demoClerks())
        console.print(QStringLiteral("員工：%1，密碼：%2").arg(clerk.name, clerk.password));
    return kSuccess;
}

int staff(const Arguments& args, Console& console)
{
    expectWords(args, 3);
    allowOnly(args, {});
    const QString verb = args.words.at(1);
    if (verb != QLatin1String("add") && verb != QLatin1String("passwd"))
        throw UsageError(usageLine(args.words.at(0)));
    Account clerk{args.words.at(2).trimmed(), QString()};
    if (clerk.name.isEmpty())
        throw UsageError(QStringLiteral("員工姓名不可以是空的。"));
    auto db = Database::openExisting(args.file);
    const bool exists = staffExists(*db, clerk.name);
    if (verb == QLatin1String("add") && exists)
        throw AdminError(QStringLiteral("已經有員工「%1」；要換密碼請用 staff passwd。").arg(clerk.name));
    if (verb == QLatin1String("passwd") && !exists)
        throw AdminError(QStringLiteral("找不到員工「%1」。").arg(clerk.name));
    clerk.password = askNewPassword(console, QStringLiteral("員工「%1」").arg(clerk.name));
    if (verb == QLatin1String("add")) {
        addStaff(*db, clerk);
        console.print(QStringLiteral("已新增員工「%1」。").arg(clerk.name));
    } else {
        changeStaffPassword(*db, clerk);
        console.print(QStringLiteral("已變更員工「%1」的密碼。").arg(clerk.name));
    }
    return kSuccess;
}

int settings(const Arguments& args, Console& console)
{
    expectWords(args, 2);
    allowOnly(args, {});
    Account person{args.words.at(1).trimmed(), QString()};
    if (person.name.isEmpty())
        throw UsageError(QStringLiteral("設定人員姓名不可以是空的。"));
    auto db = Database::openExisting(args.file);
    person.password = askNewPassword(console, QStringLiteral("設定人員「%1」").arg(person.name));
    setSettingsPerson(*db, person);
    console.print(QStringLiteral("設定人員已改為「%1」。").arg(person.name));
    return kSuccess;
}

// Tells the owner about an import as it runs: refused rows at once, a bar for long files.
class ConsoleImportListener final : public ImportListener {
public:
    explicit ConsoleImportListener(Console& console) : m_console(console), m_refused(console) {}
    ~ConsoleImportListener() override { m_console.progressLine(QString()); }

    void badRow(qint64 line, const QString& reason) override
    {
        m_refused.add(QStringLiteral("第 %1 行：%2").arg(line).arg(reason));
    }

    void notice(const QString& text) override { m_console.warn(text); }

    void progress(qint64 bytesRead, qint64 bytesTotal, qint64 rows) override
    {
        if (!m_console.showsProgress() || rows < kProgressFromRows || bytesTotal <= 0)
            return;
        const int percent = static_cast<int>(qBound<qint64>(qint64(0), bytesRead * 100 / bytesTotal, qint64(100)));
        if (percent == m_lastPercent)
            return;
        m_lastPercent = percent;
        constexpr int kWidth = 30;
        const int filled = percent * kWidth / 100;
        m_console.progressLine(QStringLiteral("匯入中 [%1%2] %3%  %4 列")
                                   .arg(QString(filled, QLatin1Char('#')), QString(kWidth - filled, QLatin1Char('-')))
                                   .arg(percent)
                                   .arg(rows));
    }

private:
    Console& m_console;
    RefusedRows m_refused;
    int m_lastPercent = -1;
};

int import(const Arguments& args, Console& console)
{
    expectWords(args, 3);
    allowOnly(args, {QStringLiteral("--encoding")});
    const ShopTable table = tableWord(args.words.at(1), true);
    Encoding encoding = Encoding::Detect;
    if (args.values.contains(QStringLiteral("--encoding"))) {
        const QString name = args.values.value(QStringLiteral("--encoding")).toLower();
        if (name == QLatin1String("utf-8") || name == QLatin1String("utf8"))
            encoding = Encoding::Utf8;
        else if (name == QLatin1String("big5") || name == QLatin1String("big-5"))
            encoding = Encoding::Big5;
        else
            throw UsageError(QStringLiteral("--encoding 只能是 utf-8 或 big5，不是「%1」。").arg(name));
    }
    const QString csv = args.words.at(2);
    if (!QFileInfo(csv).isFile())
        throw AdminError(QStringLiteral("找不到檔案「%1」。").arg(csv));

    auto db = Database::openExisting(args.file);
    ImportResult result;
    {
        ConsoleImportListener listener(console);
        result = importCsv(*db, table, csv, encoding, listener);
    }
    if (!result.ok()) {
        console.warn(
            QStringLiteral("沒有匯入任何資料：%1 列有錯誤（見上方），請修正後再匯入整個檔案。").arg(result.badRows));
        return kFailure;
    }
    console.print(QStringLiteral("已匯入 %1 筆%2資料到「%3」（%4 編碼）。")
                      .arg(result.imported)
                      .arg(tableLabel(table), schemaTable(table).name,
                           result.encoding == Encoding::Utf8 ? QStringLiteral("UTF-8") : QStringLiteral("Big5")));
    return kSuccess;
}

std::optional<QDate> dateOption(const Arguments& args, const QString& option)
{
    if (!args.values.contains(option))
        return std::nullopt;
    const QString value = args.values.value(option);
    const auto date = text::parseDate(value);
    if (!date)
        throw UsageError(QStringLiteral("%1 的日期「%2」看不懂，請寫成 年/月/日，例如 2024/3/5。").arg(option, value));
    return date;
}

int exportTable(const Arguments& args, Console& console)
{
    expectWords(args, 3);
    const ShopTable table = tableWord(args.words.at(1), false);
    allowOnly(args, table == ShopTable::Daily
                        ? QStringList{QStringLiteral("--from"), QStringLiteral("--to"), QStringLiteral("--force")}
                        : QStringList{QStringLiteral("--force")});
    DateRange range{dateOption(args, QStringLiteral("--from")), dateOption(args, QStringLiteral("--to"))};
    if (range.from && range.to && *range.from > *range.to)
        throw UsageError(QStringLiteral("起始日期 %1 比結束日期 %2 還晚。")
                             .arg(text::dateText(*range.from), text::dateText(*range.to)));

    const QString target = args.words.at(2);
    const bool force = args.given.count(QStringLiteral("--force")) > 0;
    if (target != QLatin1String("-"))
        refuseOverwrite(target, args.file, force);
    auto db = Database::openExisting(args.file);
    qint64 rows = 0;
    if (target == QLatin1String("-")) {
        rows = exportCsv(*db, table, console.standardOutput(), range);
        console.warn(QStringLiteral("已匯出 %1 筆%2資料。").arg(rows).arg(tableLabel(table)));
        return kSuccess;
    }
    // Written aside and put in place when complete: an interrupted export leaves the old file, or none.
    OutputFile out(target, args.file, force);
    rows = exportCsv(*db, table, out.device(), range);
    out.commit();
    console.print(QStringLiteral("已匯出 %1 筆%2資料到「%3」。").arg(rows).arg(tableLabel(table), target));
    return kSuccess;
}

int migrate(const Arguments& args, Console& console)
{
    // The old file always names itself: the new one takes the same name in the working folder.
    expectWords(args, 2);
    allowOnly(args, {QStringLiteral("--encoding")});
    return runMigrate(args.words.at(1), args.file,
                      args.values.value(QStringLiteral("--encoding"), QStringLiteral("big5")), console);
}

int backup(const Arguments& args, Console& console)
{
    expectWords(args, 2);
    allowOnly(args, {QStringLiteral("--force")});
    backupFile(args.file, args.words.at(1), args.given.count(QStringLiteral("--force")) > 0);
    console.print(QStringLiteral("已把%1備份到「%2」。").arg(quotedLabel(args.file), args.words.at(1)));
    return kSuccess;
}

int check(const Arguments& args, Console& console)
{
    expectWords(args, 1);
    allowOnly(args, {});
    const QStringList problems = checkFile(args.file);
    if (problems.isEmpty()) {
        console.print(QStringLiteral("%1檢查完畢：完整，四個資料表和欄位都齊全。").arg(describeLocation(args.file)));
        return kSuccess;
    }
    // A damaged file may give hundreds of lines; the first few say enough to the owner and to whoever repairs it.
    constexpr qsizetype kShown = 10;
    console.print(QStringLiteral("%1有 %2 個問題：").arg(describeLocation(args.file)).arg(problems.size()));
    for (const QString& problem : problems.mid(0, kShown))
        console.print(QStringLiteral("・%1").arg(problem));
    if (problems.size() > kShown)
        console.print(QStringLiteral("……另有 %1 個問題沒有列出；加上 --verbose 可以看到資料庫引擎的原文。")
                          .arg(problems.size() - kShown));
    return kFailure;
}

int report(const Arguments& args, Console& console)
{
    allowOnly(args, {QStringLiteral("--csv"), QStringLiteral("--pdf"), QStringLiteral("--overdue"),
                     QStringLiteral("--from"), QStringLiteral("--to"), QStringLiteral("--force")});
    ReportRequest request;
    request.file = args.file;
    request.words = args.words.mid(1);
    if (args.values.contains(QStringLiteral("--csv")))
        request.csv = args.values.value(QStringLiteral("--csv"));
    if (args.values.contains(QStringLiteral("--pdf")))
        request.pdf = args.values.value(QStringLiteral("--pdf"));
    request.overdueOnly = args.given.count(QStringLiteral("--overdue")) > 0;
    request.force = args.given.count(QStringLiteral("--force")) > 0;
    request.from = dateOption(args, QStringLiteral("--from"));
    request.to = dateOption(args, QStringLiteral("--to"));
    return runReport(request, console);
}

int copy(const Arguments& args, Console& console)
{
    allowOnly(args, {}); // a new shop replaces nothing, so --force has nothing to do here
    return copyCommand(args.words, console);
}

// One row per command. The help text and the dispatch are both made from this table, so a command
// is added with one row and its function.
struct Command {
    QString name;
    QString arguments; // what follows the name, as the help shows it
    QString description;
    int (*run)(const Arguments&, Console&);
};

const std::vector<Command>& commands()
{
    static const std::vector<Command> rows = {
        {QStringLiteral("init"), QString(), QStringLiteral("建立新的資料庫，輸入設定人員和一位員工的姓名、密碼"),
         &init},
        {QStringLiteral("demo"), QString(),
         QStringLiteral("建立示範資料庫（設定人員 店長/boss123，員工 小美/1234、阿明/5678）"), &demo},
        {QStringLiteral("staff"), QStringLiteral("add|passwd 姓名"),
         QStringLiteral("新增員工（add）或變更員工密碼（passwd），輸入密碼"), &staff},
        {QStringLiteral("settings"), QStringLiteral("姓名"), QStringLiteral("設定第一列的設定人員和密碼"), &settings},
        {QStringLiteral("import"), QStringLiteral("films|customers|options 檔案.csv [--encoding utf-8|big5]"),
         QStringLiteral("從 CSV 匯入（全部成功才寫入）"), &import},
        {QStringLiteral("export"),
         QStringLiteral("films|customers|options|daily 檔案.csv|- [--from 年/月/日] [--to 年/月/日] [--force]"),
         QStringLiteral("匯出成 CSV（UTF-8），密碼不匯出；「-」輸出到螢幕；--force 覆寫舊的 CSV（資料庫檔案絕不覆寫）"),
         &exportTable},
        {QStringLiteral("migrate"), QStringLiteral("舊檔案.mdb [--encoding big5]"),
         QStringLiteral("從舊程式的 Access 檔案轉入四個資料表，建立新的資料庫"), &migrate},
        {QStringLiteral("backup"), QStringLiteral("備份檔 [--force]"),
         QStringLiteral("在櫃台使用中也能安全備份；--force 覆寫同名的一般檔案（舊備份和資料庫檔案絕不覆寫）"), &backup},
        {QStringLiteral("check"), QString(), QStringLiteral("檢查資料庫是否完整"), &check},
        {QStringLiteral("copy"), QStringLiteral("來源 目的地"),
         QStringLiteral("把整個店從檔案複製到伺服器或反過來（「server」為設定的伺服器）"), &copy},
        {QStringLiteral("report"), reportUsage().section(u' ', 1),
         QStringLiteral("日報表、未還／逾期影片、月報表、熱門影片；預設顯示在螢幕上"), &report},
    };
    return rows;
}

const Command* findCommand(const QString& name)
{
    for (const Command& c : commands())
        if (c.name == name)
            return &c;
    return nullptr;
}

QString commandForm(const Command& c)
{
    return c.arguments.isEmpty() ? c.name : QStringLiteral("%1 %2").arg(c.name, c.arguments);
}

QString usageLine(const QString& command)
{
    const Command* c = findCommand(command);
    return c ? QStringLiteral("用法：osmira-admin %1").arg(commandForm(*c))
             : QStringLiteral("用法：osmira-admin 指令 ...");
}

} // namespace

QString usageText()
{
    constexpr int kFormWidth = 35; // descriptions start in one column; a longer form puts its own below
    QString text = QStringLiteral("用法：osmira-admin [--file 資料庫檔案] 指令 ...\n"
                                  "在存放（或將要存放）「Osmira影片資料庫.mdb」的資料夾中執行。\n\n");
    for (const Command& c : commands()) {
        const QString form = commandForm(c);
        const int width = displayWidth(form);
        text += QStringLiteral("  ") + form;
        if (width < kFormWidth)
            text += QString(kFormWidth - width, QLatin1Char(' '));
        else
            text += QStringLiteral("\n") + QString(kFormWidth + 2, QLatin1Char(' '));
        text += c.description + QLatin1Char('\n');
    }
    text += QStringLiteral("\n密碼在終端機上輸入時不顯示；若從檔案或管線輸入，每行一個答案。\n"
                           "每個指令都可以加上 --verbose，同時顯示資料庫引擎和系統的原文訊息（給維修人員看）。");
    return text;
}

std::vector<CommandSummary> commandSummaries()
{
    std::vector<CommandSummary> out;
    for (const Command& c : commands())
        out.push_back({commandForm(c), c.description});
    return out;
}

int runAdmin(const QStringList& arguments, Console& console)
{
    // Known before the command line is read through, so that even a refused one shows the engine's words.
    const EngineLog log(arguments.contains(kVerbose));
    try {
        const Arguments args = parse(arguments);
        const QString command = args.words.value(0);
        if (args.given.count(QStringLiteral("--help")) || command == QLatin1String("help")) {
            console.print(usageText());
            return kSuccess;
        }
        if (command.isEmpty())
            throw UsageError(QStringLiteral("沒有指定指令。"));
        if (const Command* c = findCommand(command))
            return c->run(args, console);
        throw UsageError(QStringLiteral("不認識的指令「%1」。").arg(command));
    } catch (const UsageError& e) {
        console.warn(e.message());
        console.warn(QStringLiteral("執行 osmira-admin help 可以看到所有指令的用法。"));
        return kMisuse;
    } catch (const formats::FormatError& e) {
        console.warn(e.message()); // a file that could not be read or written, told as a failure of the command
        return kFailure;
    } catch (const DataError& e) {
        console.warn(e.message());
        // A file another program holds, or a server out of reach, is not a failure of the shop: try again later.
        return e.kind() == DataError::Kind::Busy || e.kind() == DataError::Kind::Unreachable ? kBusy : kFailure;
    } catch (const std::exception& e) {
        logEngineWords(QStringLiteral("未預期的錯誤"), QString::fromUtf8(e.what()));
        console.warn(QStringLiteral("發生了未預期的錯誤，指令沒有完成。加上 --verbose 再執行一次可以看到原文，"
                                    "請把它交給維修人員。"));
        return kFailure;
    }
}

} // namespace osmira::admin
