#pragma once

#include "data/RecordCursor.h"

#include <QString>

#include <initializer_list>
#include <vector>

namespace osmira {

// The rows one action writes together, named once where the action starts: a scan writes its film and its
// member, an account entry its daily-sheet row and the member's remark. The handler reads the cursors' current
// values (what the clerk typed into a bound field included), sets the rule's results through the action, and
// commit() writes all of them as one transaction; the bound fields show each result as soon as it is set.
class CursorAction {
public:
    CursorAction(std::initializer_list<RecordCursor*> cursors) : m_cursors(cursors) {}

    // One result: a pending change of the cursor's row when it differs from what the row holds now. The same
    // text again is no change and writes nothing. A cursor the action does not write is a caller's mistake
    // (DataError, kind Usage): its change would be left out of the transaction.
    void set(RecordCursor& cursor, const QString& column, const QString& text) const;

    // A row of a table of the program's own written with the cursors' changes at the next commit (a scan's copy
    // record): it goes with them, or not at all.
    void add(const schema::Table& table, Store::NewRow values);

    // What the action's cursors have pending, and the rows added, reach the store as one transaction, or none of it
    // does (RecordCursor::writeTogether). The rows added are the commit's whether it writes or fails.
    void commit();

private:
    std::vector<RecordCursor*> m_cursors;
    std::vector<RecordCursor::AddedRow> m_added;
};

} // namespace osmira
