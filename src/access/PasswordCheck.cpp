#include "access/PasswordCheck.h"

#include "access/Passwords.h"
#include "data/FindWithRestore.h"

namespace osmira {

bool staffPasswordCheck(RecordCursor& cursor, const QString& nameColumn, const PasswordCheck& check)
{
    // Find-with-restore: the cursor settles on the first row with this name, as the shop has always
    // seen it do, even though the comparison below uses what was read before the find.
    FindWithRestore restore(cursor);
    cursor.findFirst(Criterion::equal(nameColumn, check.name));
    restore.settle();

    if (check.name.isEmpty())
        return false;
    return typedPasswordMatches(check.storedHash, check.typed);
}

bool typedPasswordMatches(const QString& storedHash, const QString& typed)
{
    return !storedHash.isEmpty() && passwords::verify(storedHash, typed);
}

} // namespace osmira
