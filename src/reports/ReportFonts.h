#pragma once

#include <QFont>

namespace osmira::reports {

// The shop's printed Ming face, the one its windows use for 新細明體.
inline QFont shopFont(qreal points, bool bold = false)
{
    QFont font(QStringLiteral("AR PL UMing TW"));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

} // namespace osmira::reports
