#pragma once

#include <QProxyStyle>

class QWidget;

namespace osmira {

// Paints a push button's face flat in the Button colour of its palette, exactly that colour, whatever
// style the desktop uses: Fusion and the GTK themes would shade it into a light gradient and the
// Windows style into a grey bevel, and the clerks know the desk's buttons by their colours. Pressed,
// the face turns darker; with the focus it shows a dotted rectangle inside its edge. Everything else is
// drawn by the style it stands in front of.
class FlatFaceStyle : public QProxyStyle {
    Q_OBJECT

public:
    // base: the style that draws everything else; the style takes it over. Without one it follows the
    // application's style as it is now.
    explicit FlatFaceStyle(QStyle* base = nullptr);

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;

private:
    void drawFace(const QStyleOption* option, QPainter* painter, bool isDefault) const;
};

// Every push button inside window that was given a palette of its own shows its Button colour as a
// flat face from now on; buttons in the system colours stay as the style draws them. The style lives
// as long as the window.
void showFaceColoursFlat(QWidget* window);

} // namespace osmira
