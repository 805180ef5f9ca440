#pragma once

#include <QString>

#include <stdexcept>

namespace osmira::formats {

// A file in one of the formats could not be read or written; the message says why in the shop's language. The
// jobs that read and write these files pass it on in their own error, with the same words.
class FormatError : public std::runtime_error {
public:
    explicit FormatError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

} // namespace osmira::formats
