/*
 * Turns the raw command line into an Arguments in one pass. Bare words, including "-", go to
 * words. Value options go to values, whether written "--opt value" or "--opt=value". Every option
 * goes into given. --file is resolved at once to a shop location, and without it the working
 * folder's shop is used. Each command then calls allowOnly and expectWords to refuse what it does
 * not take, so parse itself knows nothing of commands.
 */
#include "admin/Arguments.h"

#include "data/ShopLocation.h"
#include "jobs/CopyShop.h"
#include "jobs/JobError.h"
#include "shop/ShopText.h"

#include <QDir>
#include <QFileInfo>

namespace osmira::admin {

using namespace jobs;

namespace {

// Options that take a value, in either the "=value" form or as the next argument.
const QStringList kValueOptions = {
    QStringLiteral("--file"),    QStringLiteral("--encoding"),  QStringLiteral("--from"),
    QStringLiteral("--to"),      QStringLiteral("--csv"),       QStringLiteral("--pdf"),
    QStringLiteral("--number"),  QStringLiteral("--telephone"), QStringLiteral("--name"),
    QStringLiteral("--address"), QStringLiteral("--received"),  QStringLiteral("--paid"),
    QStringLiteral("--clerk"),   QStringLiteral("--films"),     QStringLiteral("--members"),
    QStringLiteral("--sheet"),   QStringLiteral("--roll"),      QStringLiteral("--start")};
// Options that are only present or absent; a value given with "=" is refused.
const QStringList kFlagOptions = {QStringLiteral("--force"), QStringLiteral("--help"), QStringLiteral("--overdue"),
                                  QStringLiteral("--verbose")};

} // namespace

Arguments parse(const QStringList& arguments)
{
    Arguments out;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString arg = arguments.at(i);
        // Only "-h" is aliased; any other single-dash argument such as "-x" is kept as a word.
        if (arg == QLatin1String("-h"))
            arg = QStringLiteral("--help");
        if (!arg.startsWith(QLatin1String("--"))) {
            out.words << arg; // "-" alone is a file name: standard output
            continue;
        }
        QString value;
        bool hasValue = false;
        // Split at the first '=', so "--name=a=b" gives "a=b". "--from=" gives an empty value,
        // which is refused below.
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
                // The next argument is taken as it stands, even if it starts with "--": "--name
                // --force" names someone "--force".
                value = arguments.at(++i);
            }
            if (value.isEmpty())
                throw UsageError(QStringLiteral("選項「%1」的值不可以是空的。").arg(arg));
            // --file never enters values; it is resolved against the working folder here.
            if (arg == QLatin1String("--file"))
                out.file = shopArgument(value, QDir::currentPath());
            else
                out.values.insert(arg, value);
        } else {
            throw UsageError(QStringLiteral("不認識的選項「%1」。").arg(arg));
        }
        // The repeat check covers flags and --file too, and both spellings: "--from 1 --from=2" is
        // refused.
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
    // --file and --verbose are accepted by every command; the message names the command as the
    // first word.
    for (const QString& option : args.given)
        if (option != QLatin1String("--file") && option != kVerbose && !allowed.contains(option))
            throw UsageError(QStringLiteral("指令「%1」不接受選項「%2」。").arg(args.words.value(0), option));
}

void expectWords(const Arguments& args, qsizetype count)
{
    // The count includes the command's name, so "backup copy.mdb" is 2 words.
    if (args.words.size() != count)
        throw UsageError(usageLine(args.words.value(0)));
}

ShopTable tableWord(const QString& word, bool forImport)
{
    const auto table = shopTableFromWord(word);
    // Daily can be exported but never imported.
    if (!table || (forImport && *table == ShopTable::Daily))
        throw UsageError(
            forImport
                ? QStringLiteral("要匯入的資料表必須是 films、customers 或 options，不是「%1」。").arg(word)
                : QStringLiteral("要匯出的資料表必須是 films、customers、options 或 daily，不是「%1」。").arg(word));
    return *table;
}

// How a message names the shop in quotes: 「the file's name」, or the server and its database as the desk names
// them (which carry their own quotes).
QString quotedLabel(const QString& location)
{
    // A location outside the file system is named as describeLocation names it.
    if (!inFileSystem(location))
        return describeLocation(location);
    // Only the last part of the path is shown: "/srv/shop/a.mdb" becomes 「a.mdb」.
    return QStringLiteral("「%1」").arg(QFileInfo(location).fileName());
}

QDate dayWord(const QString& value, const QString& named)
{
    const auto date = text::parseDate(value);
    if (!date)
        throw UsageError(QStringLiteral("%1日期「%2」看不懂，請寫成 年/月/日，例如 2024/3/5。").arg(named, value));
    return *date;
}

std::optional<QDate> dateOption(const Arguments& args, const QString& option)
{
    if (!args.values.contains(option))
        return std::nullopt;
    // The option's name plus 的 is passed on, so the error says which option held the unreadable
    // day.
    return dayWord(args.values.value(option), option + QStringLiteral(" 的"));
}

} // namespace osmira::admin
