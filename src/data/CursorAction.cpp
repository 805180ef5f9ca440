/*
 * Collects one action's results. set() marks changes on the cursors named at construction, add()
 * queues extra rows, and commit() hands both to RecordCursor::writeTogether as one write.
 */
#include "data/CursorAction.h"

#include "data/DataError.h"

#include <algorithm>
#include <utility>

namespace osmira {

void CursorAction::set(RecordCursor& cursor, const QString& column, const QString& text) const
{
    if (std::find(m_cursors.begin(), m_cursors.end(), &cursor) == m_cursors.end())
        throw DataError(DataError::Kind::Usage,
                        QStringLiteral("資料表「%1」不在這個動作一起寫入的資料中").arg(cursor.table().name));
    const int index = cursor.columnIndex(column);
    // Comparing first means an unchanged value is never marked, so it is never written.
    if (cursor.text(index) != text)
        cursor.setText(index, text);
}

void CursorAction::add(const schema::Table& table, Store::NewRow values)
{
    m_added.push_back({&table, std::move(values)});
}

void CursorAction::commit()
{
    // The queue is emptied before the write, so rows from a failed commit never reach the next
    // one.
    const auto added = std::exchange(m_added, {});
    RecordCursor::writeTogether(m_cursors, added);
}

} // namespace osmira
