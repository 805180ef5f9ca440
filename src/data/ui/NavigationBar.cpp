/*
 * Puts four move buttons around a caption label in one strip, driving a RecordCursor held by
 * reference, so the cursor must outlive the bar. Each click runs one cursor move through run,
 * which turns a DataError into the failed signal; resizeEvent places the five children by hand, as
 * no layout manager is set.
 */
#include "NavigationBar.h"

#include "Database.h"
#include "RecordCursor.h"

#include <QLabel>
#include <QToolButton>

namespace osmira {

NavigationBar::NavigationBar(RecordCursor& cursor, const QString& caption, QWidget* parent)
    : QWidget(parent), m_cursor(cursor), m_first(new QToolButton(this)), m_previous(new QToolButton(this)),
      m_caption(new QLabel(caption, this)), m_next(new QToolButton(this)), m_last(new QToolButton(this))
{
    m_first->setText(QStringLiteral("|◀"));
    m_previous->setText(QStringLiteral("◀"));
    m_next->setText(QStringLiteral("▶"));
    m_last->setText(QStringLiteral("▶|"));
    // No button takes keyboard focus, so clicking one leaves the focus on whichever control held
    // it.
    for (QToolButton* b : {m_first, m_previous, m_next, m_last})
        b->setFocusPolicy(Qt::NoFocus);
    m_caption->setFrameShape(QFrame::Panel);
    m_caption->setFrameShadow(QFrame::Sunken);
    m_caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The palette's white Window colour is painted behind the caption only because auto-fill is
    // on.
    m_caption->setAutoFillBackground(true);
    QPalette palette = m_caption->palette();
    palette.setColor(QPalette::Window, Qt::white);
    m_caption->setPalette(palette);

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
    const int h = height();
    // Buttons are square up to a sixth of the width: at 300×24 each is 24 wide, the caption spans
    // 48 to 252 and the last button starts at 276; at 90×24 each shrinks to 15 wide.
    const int button = qMin(h, width() / 6);
    m_first->setGeometry(0, 0, button, h);
    m_previous->setGeometry(button, 0, button, h);
    m_caption->setGeometry(2 * button, 0, width() - 4 * button, h);
    m_next->setGeometry(width() - 2 * button, 0, button, h);
    m_last->setGeometry(width() - button, 0, button, h);
}

} // namespace osmira
