#include "widgets/FlatFaceStyle.h"

#include <QApplication>
#include <QPainter>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOptionButton>

namespace osmira {

namespace {

// A fresh instance of the application's style, so the buttons follow the desktop's own look in all but
// the face; the proxy needs one of its own to forward to.
QStyle* applicationStyleCopy()
{
    return QStyleFactory::create(QApplication::style()->name());
}

} // namespace

FlatFaceStyle::FlatFaceStyle(QStyle* base) : QProxyStyle(base ? base : applicationStyleCopy()) {}

void FlatFaceStyle::drawFace(const QStyleOption* option, QPainter* painter, bool isDefault) const
{
    const QColor face = option->palette.color(QPalette::Button);
    const bool pressed = option->state & (State_Sunken | State_On);
    const QRect r = option->rect;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->fillRect(r, pressed ? face.darker(130) : face);
    // The edge is the face's own colour, much darker: it keeps the button's hue on every face.
    painter->setPen(QPen(face.darker(230), 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(r.adjusted(0, 0, -1, -1));
    if (isDefault) // the button Enter presses has a double edge, as on the desktop
        painter->drawRect(r.adjusted(1, 1, -2, -2));
    painter->restore();
}

void FlatFaceStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                const QWidget* widget) const
{
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (button && element == CE_PushButtonBevel) {
        drawFace(button, painter, button->features & QStyleOptionButton::DefaultButton);
        return;
    }
    if (button && element == CE_PushButton) {
        // Face, caption and focus drawn here in full: some styles draw their own focus ring into the bevel.
        proxy()->drawControl(CE_PushButtonBevel, button, painter, widget);
        QStyleOptionButton label = *button;
        label.rect = proxy()->subElementRect(SE_PushButtonContents, button, widget);
        proxy()->drawControl(CE_PushButtonLabel, &label, painter, widget);
        if (button->state & State_HasFocus) {
            painter->save();
            painter->setPen(QPen(button->palette.color(QPalette::ButtonText), 1, Qt::DotLine));
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(button->rect.adjusted(3, 3, -4, -4));
            painter->restore();
        }
        return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void FlatFaceStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                  const QWidget* widget) const
{
    if (element == PE_PanelButtonCommand) {
        drawFace(option, painter, false);
        return;
    }
    if (element == PE_FrameDefaultButton)
        return; // the face's double edge shows it
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void showFaceColoursFlat(QWidget* window)
{
    auto* style = new FlatFaceStyle;
    // A child made after the buttons is deleted after them: no button outlives its style.
    style->setParent(window);
    for (QPushButton* button : window->findChildren<QPushButton*>())
        if (button->testAttribute(Qt::WA_SetPalette))
            button->setStyle(style);
}

} // namespace osmira
