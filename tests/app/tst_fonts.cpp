// The windows name the fonts of the shop's old machines; each must reach a face that is installed here.
#include "app/Fonts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QTest>

class TestFonts : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { osmira::installFontSubstitutions(); }

    void namedFontsReachInstalledFaces_data()
    {
        QTest::addColumn<QString>("named");
        QTest::addColumn<QString>("face");
        QTest::newRow("細明體") << "細明體"
                                << "AR PL UMing TW";
        QTest::newRow("新細明體") << "新細明體"
                                  << "AR PL UMing TW";
        QTest::newRow("標楷體") << "標楷體"
                                << "AR PL UKai TW";
        QTest::newRow("MS Sans Serif") << "MS Sans Serif"
                                       << "Liberation Sans";
    }

    void namedFontsReachInstalledFaces()
    {
        QFETCH(QString, named);
        QFETCH(QString, face);
        QVERIFY2(QFontDatabase::families().contains(face), qPrintable(face + " is not installed"));
        QFont font(named);
        font.setPointSizeF(9.75);
        QCOMPARE(QFontInfo(font).family(), face);
    }

    // Dialogs without a font of their own must not be left to the desktop's first face (a Kai face or
    // simplified-Chinese glyphs on a bare X server).
    void windowsWithoutAFontUseTheMingFace()
    {
        const QFont font = osmira::windowDefaultFont();
        const QFontInfo shown(font);
        QCOMPARE(shown.family(), QStringLiteral("AR PL UMing TW"));
        QCOMPARE(shown.pointSizeF(), 9.0);
    }
};

QTEST_MAIN(TestFonts)
#include "tst_fonts.moc"
