#include "app/Fonts.h"

#include <QFont>
#include <QStringList>

namespace osmira {

void installFontSubstitutions()
{
    const QString ming = QStringLiteral("AR PL UMing TW");
    const QString kai = QStringLiteral("AR PL UKai TW");
    // Latin text in a plain sans face as narrow as the old one (a date still fits its box); Chinese
    // characters in it fall back to the Ming face.
    const QStringList sans = {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans"), ming};
    QFont::insertSubstitutions(QStringLiteral("細明體"), {ming});
    QFont::insertSubstitutions(QStringLiteral("新細明體"), {ming});
    QFont::insertSubstitutions(QStringLiteral("標楷體"), {kai, ming});
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"), sans);
}

QFont windowDefaultFont()
{
    QFont font(QStringLiteral("新細明體"));
    font.setPointSizeF(9);
    return font;
}

} // namespace osmira
