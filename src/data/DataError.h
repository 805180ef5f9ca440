#pragma once

#include <QString>

#include <stdexcept>

namespace osmira {

// A failure of the shop's data, for every part of the system (desk, dialogs, the owner's admin tool).
// message() is for the clerk or owner, always in the shop's language; detail() keeps the storage engine's
// own words, which are never shown but go to the log for whoever looks after the shop.
class DataError : public std::runtime_error {
public:
    enum class Kind {
        Other,            // anything not listed below
        Missing,          // the shop's file (or a file named by the owner) is not there
        NotShopFile,      // not a database of this shop: another kind of file, or tables and columns missing
        Exists,           // a file that would be made exists already and is never overwritten
        ReadOnly,         // the file cannot be written (read-only file or folder)
        Busy,             // another program holds the file (another desk the row) longer than the wait
        Unreachable,      // the shop's server cannot be reached, or went away or fell silent in the middle
        Refused,          // the server refused the login (password, access rule, certificate): mend, not wait
        Gone,             // the row to be written was deleted elsewhere
        ChangedElsewhere, // the row's columns no longer hold what was read: someone else wrote them
        Damaged,          // the file is corrupt or fails the integrity check
        Unsafe,           // the file carries triggers or views that the shop's schema does not have
        Usage,            // a caller's mistake: unknown column, unknown table, command line wrong
    };

    explicit DataError(const QString& message) : DataError(Kind::Other, message) {}
    DataError(Kind kind, const QString& message, const QString& detail = QString())
        : std::runtime_error(message.toStdString()), m_kind(kind), m_message(message), m_detail(detail)
    {
    }

    Kind kind() const { return m_kind; }
    const QString& message() const { return m_message; }
    const QString& detail() const { return m_detail; }

    // The failure came while the write was being made final (a server's reply lost at the commit): it may have
    // landed. Whoever tells the clerk must not say that nothing was written.
    bool mayHaveLanded() const { return m_mayHaveLanded; }
    DataError& setMayHaveLanded()
    {
        m_mayHaveLanded = true;
        return *this;
    }

private:
    Kind m_kind;
    QString m_message;
    QString m_detail;
    bool m_mayHaveLanded = false;
};

} // namespace osmira
