#pragma once

#include <QString>

// What the owner types at the tool's questions: names and new passwords, asked again a few times on a terminal.
namespace osmira::admin {

class Console;

// A name that is not empty; throws JobError when the input ends or stays empty.
QString askName(Console& console, const QString& prompt);
// A new password typed twice alike; throws JobError when the input ends or the attempts run out.
QString askNewPassword(Console& console, const QString& whose);

// A yes to a question that changes what cannot be undone: true only for 「是」 (or y, yes); throws JobError when the
// input ends.
bool askYes(Console& console, const QString& question);

} // namespace osmira::admin
