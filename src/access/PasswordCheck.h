#pragma once

#include <QString>

namespace osmira {

class RecordCursor;

// The staff password check that the sign-in, the re-verification and the settings sign-in share.
// The cursor is re-found on the first row holding the shown name (back where it stood when none
// does); then the typed text must verify against the stored hash read before that find, letter case
// and spaces counting. A row without a name or without a stored password never signs anyone in.
struct PasswordCheck {
    QString typed;      // what the clerk typed
    QString storedHash; // the password column of the row shown
    QString name;       // the name column of the row shown
};

bool staffPasswordCheck(RecordCursor& cursor, const QString& nameColumn, const PasswordCheck& check);

// The comparison at the end of that check, on its own: the typed text against a row's stored hash. A row
// without a stored password matches nothing.
bool typedPasswordMatches(const QString& storedHash, const QString& typed);

} // namespace osmira
