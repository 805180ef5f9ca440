/*
 * Puts four tool buttons around a caption label and moves a RecordCursor to its first, previous,
 * next or last row when one is clicked. Each move goes through run(), which turns a DataError into
 * the failed signal carrying its message. resizeEvent places the buttons and label, then draws new
 * arrow icons sized to the buttons, so the arrows follow the bar's height. closeCursor closes the
 * cursor and drops any DataError.
 */
#include "widgets/NavigationBar.h"

#include "data/RecordCursor.h"
#include "data/Shop.h"

#include <QLabel>
#include <QPainter>
#include <QPolygonF>
#include <QToolButton>

#include <algorithm>

namespace osmira {

namespace {

// The bar's own arrows, drawn to the button's size: glyph arrows need a wider button than a short bar
// can spare next to its caption.
QIcon moveArrow(const QSize& size, qreal pixelRatio, bool pointsRight, bool toTheEnd, const QColor& colour)
{
    // The pixmap is sized in device pixels and then told its ratio, so painting below works in
    // logical units and stays sharp on high-density screens.
    QPixmap pixmap(size * pixelRatio);
    pixmap.setDevicePixelRatio(pixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    const double w = size.width(), h = size.height();
    // The stop stroke of the first and last arrows is an eighth of the width, but never under 1
    // pixel; plain arrows have none.
    const double bar = toTheEnd ? std::max(1.0, w / 8) : 0.0;
    const double tip = std::min(w - bar, h * 0.5); // the triangle's depth
    const double half = std::min(h * 0.35, tip * 1.1);
    // For example, w 16, h 12 with a stop: bar 2, tip min(14, 6) = 6, half min(4.2, 6.6) = 4.2,
    // left (16 - 6 - 2) / 2 = 4, so triangle and stroke sit centred.
    const double left = (w - tip - bar) / 2, middle = h / 2;
    QPolygonF triangle;
    if (pointsRight) {
        triangle << QPointF(left, middle - half) << QPointF(left + tip, middle) << QPointF(left, middle + half);
        if (toTheEnd)
            p.drawRect(QRectF(left + tip, middle - half, bar, 2 * half));
    } else {
        // Pointing left, the stroke comes first at left and the triangle's tip touches it at left
        // + bar.
        triangle << QPointF(left + bar + tip, middle - half) << QPointF(left + bar, middle)
                 << QPointF(left + bar + tip, middle + half);
        if (toTheEnd)
            p.drawRect(QRectF(left, middle - half, bar, 2 * half));
    }
    p.drawPolygon(triangle);
    return QIcon(pixmap);
}

} // namespace

NavigationBar::NavigationBar(RecordCursor& cursor, const QString& caption, QWidget* parent)
    : QWidget(parent), m_cursor(cursor), m_first(new QToolButton(this)), m_previous(new QToolButton(this)),
      m_caption(new QLabel(caption, this)), m_next(new QToolButton(this)), m_last(new QToolButton(this))
{
    for (QToolButton* b : {m_first, m_previous, m_next, m_last}) {
        // Clicking a button leaves the keyboard focus where it was.
        b->setFocusPolicy(Qt::NoFocus);
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
    m_caption->setFrameShape(QFrame::Panel);
    m_caption->setFrameShadow(QFrame::Sunken);
    m_caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_caption->setIndent(2);
    m_caption->setAutoFillBackground(true);
    QPalette palette = m_caption->palette();
    palette.setColor(QPalette::Window, Qt::white);
    m_caption->setPalette(palette);

    // A failing move is reported through failed rather than leaving the slot as an exception.
    connect(m_first, &QToolButton::clicked, this, [this] { run([this] { m_cursor.moveFirst(); }); });
    connect(m_previous, &QToolButton::clicked, this, [this] { run([this] { m_cursor.movePrevious(); }); });
    connect(m_next, &QToolButton::clicked, this, [this] { run([this] { m_cursor.moveNext(); }); });
    connect(m_last, &QToolButton::clicked, this, [this] { run([this] { m_cursor.moveLast(); }); });
}

QString NavigationBar::caption() const
{
    return m_caption->text();
}

template <typename Move> void NavigationBar::run(Move move)
{
    // On an empty table every move lands on no row again, which is doing nothing.
    try {
        move();
    } catch (const DataError& e) {
        emit failed(e.message());
    }
}

void NavigationBar::resizeEvent(QResizeEvent*)
{
    // The caption keeps the room its text needs; the four buttons share the rest, never wider than tall.
    const int h = height();
    const int captionNeeds = m_caption->fontMetrics().horizontalAdvance(m_caption->text()) +
                             2 * (m_caption->frameWidth() + m_caption->indent()) + 1;
    const int widest = std::max(h, 1);
    // For example, width 200, h 20, caption needing 80: (200 - 80) / 4 = 30, clamped to 20,
    // leaving the caption 120. At width 60 the share is negative and the floor min(8, 10, 20) = 8
    // applies.
    const int button = std::clamp((width() - captionNeeds) / 4, std::min({8, width() / 6, widest}), widest);
    m_first->setGeometry(0, 0, button, h);
    m_previous->setGeometry(button, 0, button, h);
    m_caption->setGeometry(2 * button, 0, width() - 4 * button, h);
    m_next->setGeometry(width() - 2 * button, 0, button, h);
    m_last->setGeometry(width() - button, 0, button, h);

    // Four pixels narrower and eight shorter than the button, at least 1 so the pixmap is never
    // empty.
    const QSize arrow(std::max(button - 4, 1), std::max(h - 8, 1));
    const QColor ink = palette().color(QPalette::ButtonText);
    const qreal ratio = devicePixelRatioF();
    m_first->setIcon(moveArrow(arrow, ratio, false, true, ink));
    m_previous->setIcon(moveArrow(arrow, ratio, false, false, ink));
    m_next->setIcon(moveArrow(arrow, ratio, true, false, ink));
    m_last->setIcon(moveArrow(arrow, ratio, true, true, ink));
    for (QToolButton* b : {m_first, m_previous, m_next, m_last})
        b->setIconSize(arrow);
}

void NavigationBar::closeCursor()
{
    try {
        // A failure while closing is dropped without a signal.
        m_cursor.close();
    } catch (const DataError&) {
    }
}

} // namespace osmira
