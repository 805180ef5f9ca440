/*
 * Turns layout twips into pixels at a logical dpi: the value pinned by setDpiOverride() if above
 * 0, else the primary screen's when a QGuiApplication exists, else 96; every other function here
 * converts through toPixels().
 */
#include "widgets/Twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace osmira::twips {

namespace {
double g_override = 0.0;
}

double dpi()
{
    if (g_override > 0.0)
        return g_override;
    if (qGuiApp) {
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            return screen->logicalDotsPerInch();
    }
    return 96.0;
}

void setDpiOverride(double value)
{
    g_override = value;
}

int toPixels(int twips)
{
    // 1440 twips make an inch, so at 96 dpi 300 twips is 300 × 96 / 1440 = 20 pixels; lround
    // rounds halves away from zero.
    return static_cast<int>(std::lround(twips * dpi() / 1440.0));
}

QPoint point(int left, int top)
{
    return {toPixels(left), toPixels(top)};
}

QRect rect(int left, int top, int width, int height)
{
    return {toPixels(left), toPixels(top), toPixels(width), toPixels(height)};
}

void place(QWidget* widget, const QRect& twipsRect)
{
    widget->setGeometry(rect(twipsRect.x(), twipsRect.y(), twipsRect.width(), twipsRect.height()));
}

} // namespace osmira::twips
