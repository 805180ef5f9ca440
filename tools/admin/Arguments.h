#pragma once

#include "data/Schema.h"
#include "jobs/ShopTables.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <set>

// The command line as every command reads it: one parser for all, then each command says which options it
// takes and how many words; an option a command does not take is refused the same way for every command.
namespace osmira::admin {

struct Arguments {
    QString file = QString::fromUtf8(schema::kFileName);
    QStringList words;
    QHash<QString, QString> values; // options that take a value: --encoding, --from, --to
    std::set<QString> given;        // every option that was given, for the per-command check
};

inline const QString kVerbose = QStringLiteral("--verbose");

// Reads the options and words; throws UsageError for an unknown, repeated or malformed option.
Arguments parse(const QStringList& arguments);

// Throws UsageError unless every option given (but --file and --verbose) is one of allowed.
void allowOnly(const Arguments& args, const QStringList& allowed);
// Throws UsageError with the command's usage line unless there are count words (the command's name counted).
void expectWords(const Arguments& args, qsizetype count);
// The usage line of a command, from the command table.
QString usageLine(const QString& command);

// A table named on the command line; throws UsageError for another word, or daily for an import.
jobs::ShopTable tableWord(const QString& word, bool forImport);
// How a message names the shop in quotes: 「the file's name」, or the server and its database as the desk names
// them (which carry their own quotes).
QString quotedLabel(const QString& location);
// The day a word of the command line names; throws UsageError, the word named as `named` says (「--from 的」, or
// nothing), when it does not read as one.
QDate dayWord(const QString& value, const QString& named);
// The day of --from or --to, nullopt when not given; throws UsageError when it does not read as a day.
std::optional<QDate> dateOption(const Arguments& args, const QString& option);

} // namespace osmira::admin
