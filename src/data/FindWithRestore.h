#pragma once

#include "data/RecordCursor.h"

namespace osmira {

// Find-with-restore: remembers where a cursor stands now; after a find, settle() puts it back there when the
// find met nothing. Made before the finds and settled after them, it is also the deferred form, where other
// steps run between the find and the going back. The row is kept, so going back reads nothing.
class FindWithRestore {
public:
    explicit FindWithRestore(RecordCursor& cursor) : m_cursor(cursor), m_mark(cursor.keepPlace()) {}

    // True when the last find met a row; otherwise the cursor is back where it stood.
    bool settle()
    {
        if (!m_cursor.noMatch())
            return true;
        m_cursor.returnTo(m_mark);
        return false;
    }

private:
    RecordCursor& m_cursor;
    RecordCursor::Bookmark m_mark;
};

} // namespace osmira
