#pragma once

#include <QString>

#include <stdexcept>

namespace osmira::admin {

// Something the owner asked for could not be done; the message says why in the shop's language.
class AdminError : public std::runtime_error {
public:
    explicit AdminError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// The command line itself is wrong: unknown command, missing or extra arguments.
class UsageError : public AdminError {
public:
    using AdminError::AdminError;
};

} // namespace osmira::admin
