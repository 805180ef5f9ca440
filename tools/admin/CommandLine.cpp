/*
 * Holds the table of commands and runs one of them. The help text, each usage line and the
 * summaries for the manual are all built from the same rows that dispatch uses, so they cannot
 * disagree. runAdmin parses the arguments, answers help, finds the command's row and calls its
 * function. Errors escaping a command are turned into a message on standard error and an exit
 * code: misuse, failure, or busy.
 */
#include "admin/CommandLine.h"

#include "admin/Arguments.h"
#include "admin/Commands.h"
#include "admin/Console.h"
#include "admin/ReportCommand.h"
#include "formats/EngineWords.h"
#include "formats/FormatError.h"
#include "jobs/JobError.h"
#include "jobs/ReportRows.h"

#include <vector>

namespace osmira::admin {

using namespace jobs;
using namespace formats;

namespace {

// One row per command. The help text and the dispatch are both made from this table, so a command
// is added with one row and its function.
struct Command {
    // The word typed after the program name; findCommand matches it exactly.
    QString name;
    QString arguments; // what follows the name, as the help shows it
    QString description;
    // Receives the parsed arguments and returns the process's exit code.
    int (*run)(const Arguments&, Console&);
};

const std::vector<Command>& commands()
{
    // Built once, on first use; the order of the rows is the order of the help. The report row's
    // arguments are reportUsage() without its first word.
    static const std::vector<Command> rows = {
        {QStringLiteral("init"), QString(), QStringLiteral("建立新的資料庫，輸入設定人員和一位員工的姓名、密碼"),
         &initCommand},
        {QStringLiteral("demo"), QString(),
         QStringLiteral("建立示範資料庫（設定人員 店長/boss123，員工 小美/1234、阿明/5678）"), &demoCommand},
        {QStringLiteral("staff"), QStringLiteral("add|passwd 姓名"),
         QStringLiteral("新增員工（add）或變更員工密碼（passwd），輸入密碼"), &staffCommand},
        {QStringLiteral("settings"), QStringLiteral("姓名|show|set 項目 內容"),
         QStringLiteral("設定第一列的設定人員和密碼；show 顯示本店設定與說明、方案清單，set 修改一項本店設定"),
         &settingsCommand},
        {QStringLiteral("member"),
         QStringLiteral("add|edit 會員編號 [--number 新編號] [--telephone 電話] [--name 姓名] [--address 地址]"),
         QStringLiteral("登記新會員（add）或修改會員的編號、電話、姓名、地址（edit）；--number 只用於 edit"),
         &memberCommand},
        {QStringLiteral("expense"), QStringLiteral("說明 --received 金額|--paid 金額 --clerk 姓名"),
         QStringLiteral("收支登記：不屬於會員的收入或支出，記在今天的日計表"), &expenseCommand},
        {QStringLiteral("import"), QStringLiteral("films|customers|options 檔案.csv [--encoding utf-8|big5]"),
         QStringLiteral("從 CSV 匯入（全部成功才寫入）"), &importCommand},
        {QStringLiteral("export"),
         QStringLiteral("films|customers|options|daily 檔案.csv|- [--from 年/月/日] [--to 年/月/日] [--force]"),
         QStringLiteral("匯出成 CSV（UTF-8），密碼不匯出；「-」輸出到螢幕；--force 覆寫舊的 CSV（資料庫檔案絕不覆寫）"),
         &exportCommand},
        {QStringLiteral("migrate"), QStringLiteral("舊檔案.mdb [--encoding big5]"),
         QStringLiteral("從舊程式的 Access 檔案轉入四個資料表，建立新的資料庫"), &migrateCommand},
        {QStringLiteral("backup"), QStringLiteral("備份檔 [--force]"),
         QStringLiteral("在櫃台使用中也能安全備份；--force 覆寫同名的一般檔案（舊備份和資料庫檔案絕不覆寫）"),
         &backupCommand},
        {QStringLiteral("check"), QString(), QStringLiteral("檢查資料庫是否完整"), &checkCommand},
        {QStringLiteral("restore"), QStringLiteral("備份檔"),
         QStringLiteral("檢查備份、列出內容，確認後用它取代本店（原來的檔案改名留存；伺服器上的本店要再確認一次）"),
         &restoreCommand},
        {QStringLiteral("copy"), QStringLiteral("來源 目的地"),
         QStringLiteral("把整個店從檔案複製到伺服器或反過來（「server」為設定的伺服器）"), &copyCommand},
        {QStringLiteral("report"), reportUsage().section(u' ', 1),
         QStringLiteral("日報表、未還／逾期影片、月報表、熱門影片；預設顯示在螢幕上"), &reportCommand},
        {QStringLiteral("labels"),
         QStringLiteral("--films 條碼,條碼…|all 或 --members 編號,…|all --pdf 檔案.pdf [--sheet 標籤紙|--roll 寬x高] "
                        "[--start N] [--force]"),
         QStringLiteral("條碼標籤（影片或會員卡）寫成 PDF；--start 從半張用過的標籤紙第 N 張開始"), &labelsCommand},
    };
    return rows;
}

// Linear search that returns the first row with that name. It returns nullptr for an unknown name,
// which usageLine and runAdmin both handle.
const Command* findCommand(const QString& name)
{
    for (const Command& c : commands())
        if (c.name == name)
            return &c;
    return nullptr;
}

QString commandForm(const Command& c)
{
    // A command without arguments shows its name alone, with no trailing space.
    return c.arguments.isEmpty() ? c.name : QStringLiteral("%1 %2").arg(c.name, c.arguments);
}

} // namespace

QString usageLine(const QString& command)
{
    const Command* c = findCommand(command);
    // An unknown command gets the generic line rather than failing.
    return c ? QStringLiteral("用法：osmira-admin %1").arg(commandForm(*c))
             : QStringLiteral("用法：osmira-admin 指令 ...");
}

QString usageText()
{
    // Example: a form 10 wide gets 25 spaces, so its description starts 37 columns in (2 of
    // indent, then 35). A form 40 wide is followed by a line break and 37 spaces, keeping that
    // column.
    constexpr int kFormWidth = 35; // descriptions start in one column; a longer form puts its own below
    QString text = QStringLiteral("用法：osmira-admin [--file 資料庫檔案] 指令 ...\n"
                                  "在存放（或將要存放）「Osmira影片資料庫.mdb」的資料夾中執行。\n\n");
    for (const Command& c : commands()) {
        const QString form = commandForm(c);
        // Padding uses the width displayWidth reports, not the count of characters.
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
        // Help wins before any command's checks: "backup --help" prints the help without counting
        // words.
        if (args.given.count(QStringLiteral("--help")) || command == QLatin1String("help")) {
            console.print(usageText());
            return kSuccess;
        }
        // Reached when only options were given.
        if (command.isEmpty())
            throw UsageError(QStringLiteral("沒有指定指令。"));
        if (const Command* c = findCommand(command))
            return c->run(args, console);
        throw UsageError(QStringLiteral("不認識的指令「%1」。").arg(command));
    } catch (const UsageError& e) {
        // Usage errors also point at the help and exit with 2.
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
        // The raw text goes only to the engine log, seen with --verbose; the owner gets a fixed
        // message.
        logEngineWords(QStringLiteral("未預期的錯誤"), QString::fromUtf8(e.what()));
        console.warn(QStringLiteral("發生了未預期的錯誤，指令沒有完成。加上 --verbose 再執行一次可以看到原文，"
                                    "請把它交給維修人員。"));
        return kFailure;
    }
}

} // namespace osmira::admin
