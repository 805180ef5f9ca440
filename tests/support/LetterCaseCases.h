#pragma once

#include <QString>
#include <QTest>

namespace osmira::test {

// Pairs of member numbers and whether the desk's find takes them for one member: letter case folds in every
// alphabet; an accent, or ß against ss, is no letter case. One table for every place a member number is compared.
inline void addLetterCasePairs()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("oneMember");

    QTest::newRow("ASCII letters") << QStringLiteral("A1") << QStringLiteral("a1") << true;
    QTest::newRow("accented Latin") << QStringLiteral("É1") << QStringLiteral("é1") << true;
    QTest::newRow("umlaut alone") << QStringLiteral("Ä") << QStringLiteral("ä") << true;
    QTest::newRow("Greek, final sigma too") << QStringLiteral("ΣΟΣ") << QStringLiteral("σος") << true;
    QTest::newRow("full-width") << QStringLiteral("Ｍ００１") << QStringLiteral("ｍ００１") << true;
    QTest::newRow("ASCII and accented beside it") << QStringLiteral("ÉA1") << QStringLiteral("éa1") << true;
    QTest::newRow("an accent is no letter case") << QStringLiteral("É1") << QStringLiteral("E1") << false;
    QTest::newRow("sharp s is not ss") << QStringLiteral("ß1") << QStringLiteral("ss1") << false;
}

} // namespace osmira::test
