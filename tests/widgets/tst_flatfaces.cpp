// The desk's coloured buttons as the clerk sees them: the face in exactly its colour, under the
// desktop styles a shop's computer may have, with pressing and the focus still to be seen.
#include "desk/Form22.h"
#include "support/TestShop.h"

#include <QApplication>
#include <QHash>
#include <QImage>
#include <QPushButton>
#include <QStyle>
#include <QTest>

using namespace osmira;
using osmira::test::TestShop;

namespace {

struct Dominant {
    QColor colour;
    double share = 0;
};

// The most frequent colour inside the face, a few pixels in from the edge (the caption takes the rest).
Dominant dominantFaceColour(const QImage& image)
{
    const QRect inside = image.rect().adjusted(4, 4, -4, -4);
    QHash<QRgb, int> counts;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[image.pixel(x, y) | 0xFF000000u];
    Dominant d;
    int best = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > best) {
            best = it.value();
            d.colour = QColor::fromRgb(it.key());
        }
    d.share = double(best) / (inside.width() * inside.height());
    return d;
}

QImage faceOf(QPushButton* button)
{
    return button->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

class TestFlatFaces : public QObject {
    Q_OBJECT

private slots:
    void faceShowsItsColour_data();
    void faceShowsItsColour();
    void plainButtonKeepsTheStyle_data();
    void plainButtonKeepsTheStyle();
};

void TestFlatFaces::faceShowsItsColour_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QColor>("face");

    const QList<std::pair<const char*, QColor>> buttons = {
        {"Command2", QColor(0xFF, 0xC0, 0xFF)}, {"Command3", QColor(0xE0, 0xE0, 0xE0)},
        {"Command1", QColor(0xFF, 0x80, 0x80)}, {"Command4", QColor(0xFF, 0xC0, 0xC0)},
        {"Command6", QColor(0xFF, 0x80, 0x80)}, {"Command5", QColor(0xFF, 0x80, 0x80)},
        {"Command7", QColor(0xFF, 0xC0, 0xFF)}, {"Command8", QColor(0xFF, 0xC0, 0xFF)},
    };
    for (const char* style : {"Fusion", "Windows"})
        for (const auto& [name, face] : buttons)
            QTest::addRow("%s %s", style, name) << QString::fromLatin1(style) << QString::fromLatin1(name) << face;
}

void TestFlatFaces::faceShowsItsColour()
{
    QFETCH(QString, style);
    QFETCH(QString, name);
    QFETCH(QColor, face);
    QApplication::setStyle(style);
    QCOMPARE(QApplication::style()->name().toLower(), style.toLower());
    TestShop shop;
    Form22 desk(shop.services());
    desk.show();
    QVERIFY(QTest::qWaitForWindowExposed(&desk));
    auto* button = desk.findChild<QPushButton*>(name);
    QVERIFY(button);
    // Another control holds the focus first, so the button is seen plain, pressed and then focused.
    auto* other = desk.findChild<QPushButton*>(name == QLatin1String("Command8") ? "Command7" : "Command8");
    desk.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&desk));
    other->setFocus();
    QVERIFY(!button->hasFocus());

    const QImage plain = faceOf(button);
    const Dominant d = dominantFaceColour(plain);
    QCOMPARE(d.colour, face);
    QVERIFY2(d.share > 0.5, qPrintable(QString::number(d.share)));

    button->setDown(true);
    const Dominant pressed = dominantFaceColour(faceOf(button));
    button->setDown(false);
    QVERIFY(pressed.colour != face);
    QVERIFY2(pressed.colour.lightness() < face.lightness(), qPrintable(pressed.colour.name()));

    button->setFocus();
    QVERIFY(button->hasFocus());
    const QImage focused = faceOf(button);
    QCOMPARE(dominantFaceColour(focused).colour, face);
    QVERIFY(focused != plain); // the focus shows on the face
    QCOMPARE(faceOf(button).size(), plain.size());
}

void TestFlatFaces::plainButtonKeepsTheStyle_data()
{
    QTest::addColumn<QString>("style");
    QTest::newRow("Fusion") << "Fusion";
    QTest::newRow("Windows") << "Windows";
}

// 設定登入 is a plain button in the system colours: the desktop's style draws it as it draws any.
void TestFlatFaces::plainButtonKeepsTheStyle()
{
    QFETCH(QString, style);
    QApplication::setStyle(style);
    TestShop shop;
    Form22 desk(shop.services());
    auto* button = desk.findChild<QPushButton*>("Command10");
    QVERIFY(button);
    QCOMPARE(button->style(), QApplication::style());
    for (auto* coloured : {"Command1", "Command2"})
        QVERIFY(desk.findChild<QPushButton*>(coloured)->style() != QApplication::style());
}

QTEST_MAIN(TestFlatFaces)
#include "tst_flatfaces.moc"
