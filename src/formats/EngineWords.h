#pragma once

#include <QString>
#include <QStringList>

// The words of the storage engine and of the system (SQLite's integrity check, "database is locked", "No such file
// or directory") never reach the owner as they come: they are put into the shop's language here, and the words
// themselves go to the log lines, which the tool shows only with --verbose.
namespace osmira::formats {

// One line of the engine's integrity check in the shop's language: the common shapes of SQLite's lines told
// precisely (「第 12 頁有損壞：資料超出頁面結尾」), a line already in the shop's language kept, anything else
// told in one general sentence.
QString integrityProblemText(const QString& engineLine);

// How many problems there are and the first `shown` of them, on one line: for a message that must stay short
// (a backup refused for damage).
QString problemsSummary(const QStringList& problems, qsizetype shown = 3);

// A system error as Qt or the C library words it (QFile::errorString(), strerror()) in the shop's language:
// 「找不到這個檔案或資料夾」 for "No such file or directory". An error it does not know becomes a general
// sentence; the words themselves go to the log.
QString systemErrorText(const QString& systemWords);

// Puts the engine's or the system's own words into the log lines ("osmira: ..."), never into a message.
void logEngineWords(const QString& about, const QString& words);

// True when the text holds a sentence in English: three or more words of ASCII letters in a row.
bool holdsEnglishSentence(const QString& text);

// While it lives, the log lines of the whole process (the engines' own words included) reach standard error only
// when `shown`; the handler before it comes back at its end.
class EngineLog {
public:
    explicit EngineLog(bool shown);
    ~EngineLog();
    EngineLog(const EngineLog&) = delete;
    EngineLog& operator=(const EngineLog&) = delete;
};

} // namespace osmira::formats
