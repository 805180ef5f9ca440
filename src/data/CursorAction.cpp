#include "data/CursorAction.h"

#include "data/DataError.h"

#include <algorithm>

namespace osmira {

void CursorAction::set(RecordCursor& cursor, const QString& column, const QString& text) const
{
    if (std::find(m_cursors.begin(), m_cursors.end(), &cursor) == m_cursors.end())
        throw DataError(DataError::Kind::Usage,
                        QStringLiteral("資料表「%1」不在這個動作一起寫入的資料中").arg(cursor.table().name));
    const int index = cursor.columnIndex(column);
    if (cursor.text(index) != text)
        cursor.setText(index, text);
}

} // namespace osmira
