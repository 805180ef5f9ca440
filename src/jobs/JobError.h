#pragma once

#include "data/DataError.h"
#include "formats/FormatError.h"

#include <QString>

namespace osmira::jobs {

// Something the owner asked for could not be done; the message says why in the shop's language. The same
// error as the data store's, so a busy or damaged file reaches the owner with its kind.
class JobError : public DataError {
public:
    explicit JobError(const QString& message) : DataError(message) {}
    JobError(Kind kind, const QString& message) : DataError(kind, message) {}
};

// The command line itself is wrong: unknown command, missing or extra arguments.
class UsageError : public JobError {
public:
    explicit UsageError(const QString& message) : JobError(Kind::Usage, message) {}
};

// Runs work on a file of the formats library (a CSV file, an old Access file); a failure of the file reaches the
// caller as the tool's own error, in the same words.
template <typename Work> decltype(auto) withFormats(Work&& work)
{
    try {
        return work();
    } catch (const formats::FormatError& e) {
        throw JobError(e.message());
    }
}

} // namespace osmira::jobs
