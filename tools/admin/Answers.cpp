/*
 * Reads the owner's answers through a Console: a name, a new password typed twice, and a yes or
 * no. On a terminal a blank name or a mistyped password can be typed again, up to three tries.
 * When answers come from a file or pipe, the first mistake ends the command. Input that ends, or
 * tries that run out, throw JobError, so the caller changes nothing.
 */
#include "admin/Answers.h"

#include "admin/Console.h"
#include "jobs/JobError.h"

namespace osmira::admin {

using namespace jobs;

namespace {

// The try limit is shared by askName as well as askNewPassword.
constexpr int kPasswordAttempts = 3;

} // namespace

QString askName(Console& console, const QString& prompt)
{
    for (int attempt = 0; attempt < kPasswordAttempts; ++attempt) {
        const auto line = console.readLine(prompt, false);
        if (!line)
            throw JobError(QStringLiteral("輸入中斷，沒有做任何更動。"));
        // Trimmed before the test, so a line of spaces counts as empty, and the name is returned
        // without surrounding spaces.
        if (!line->trimmed().isEmpty())
            return line->trimmed();
        // With piped answers the next line belongs to the next question, so a blank name cannot be
        // retried by reading on.
        if (!console.interactive())
            throw JobError(QStringLiteral("姓名不可以是空的，沒有做任何更動。"));
        console.warn(QStringLiteral("姓名不可以是空的。"));
    }
    throw JobError(QStringLiteral("沒有輸入姓名，沒有做任何更動。"));
}

QString askNewPassword(Console& console, const QString& whose)
{
    for (int attempt = 0; attempt < kPasswordAttempts; ++attempt) {
        const auto first = console.readLine(QStringLiteral("%1的密碼：").arg(whose), true);
        if (!first)
            throw JobError(QStringLiteral("輸入中斷，沒有做任何更動。"));
        QString problem;
        // An empty first entry is refused without asking for the confirmation.
        if (first->isEmpty()) {
            problem = QStringLiteral("密碼不可以是空的");
        } else {
            const auto again = console.readLine(QStringLiteral("再輸入一次%1的密碼：").arg(whose), true);
            if (!again)
                throw JobError(QStringLiteral("輸入中斷，沒有做任何更動。"));
            // Compared and returned untrimmed, so spaces typed in a password are kept exactly.
            if (*again == *first)
                return *first;
            problem = QStringLiteral("兩次輸入的密碼不一樣");
        }
        if (!console.interactive())
            throw JobError(QStringLiteral("%1，沒有做任何更動。").arg(problem));
        console.warn(QStringLiteral("%1，請重新輸入。").arg(problem));
    }
    throw JobError(QStringLiteral("密碼輸入錯誤太多次，沒有做任何更動。"));
}

bool askYes(Console& console, const QString& question)
{
    const auto line = console.readLine(question + QStringLiteral("（是／否）："), false);
    if (!line)
        throw JobError(QStringLiteral("輸入中斷，沒有做任何更動。"));
    // Trimmed and lowercased, so "Y" or " YES " count as yes; any other text, including an empty
    // line, is a no.
    const QString answer = line->trimmed().toLower();
    return answer == QStringLiteral("是") || answer == QLatin1String("y") || answer == QLatin1String("yes");
}

} // namespace osmira::admin
