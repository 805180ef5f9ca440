#pragma once

#include <QPoint>
#include <QRect>

class QWidget;

// Layouts are designed in twips (1440 to the inch); this is the one place they become pixels.
// At 96 dpi that is 15 twips a pixel; on other screens it follows the screen's logical dpi.
namespace osmira::twips {

// The logical dpi in use: the primary screen's, or 96 without a screen.
double dpi();
// Tests may pin the dpi; 0 goes back to the screen's.
void setDpiOverride(double dpi);

int toPixels(int twips);
QPoint point(int left, int top);
QRect rect(int left, int top, int width, int height);
// Puts a control at its designed place, given in twips from its window's inner top-left corner.
void place(QWidget* widget, const QRect& twipsRect);

} // namespace osmira::twips
