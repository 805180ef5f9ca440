#include "widgets/BoundFields.h"

#include "data/RecordCursor.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextDocument>
#include <QWheelEvent>

#include <limits>
#include <memory>

namespace osmira {

namespace {

// Wires one widget to one column. filling is true while the cursor puts a row into the widget, so that
// the widget's change signal does not count as the clerk's change.
template <typename Widget, typename Show, typename Read, typename Signal>
void wire(RecordCursor& cursor, const QString& column, Widget* widget, Show show, Read read, Signal changed)
{
    const int index = cursor.columnIndex(column); // throws for a column the table lacks
    auto filling = std::make_shared<bool>(false);
    auto refill = [&cursor, index, widget, filling, show] {
        *filling = true;
        show(widget, cursor.text(index));
        *filling = false;
    };
    QObject::connect(&cursor, &RecordCursor::rowChanged, widget, refill);
    QObject::connect(widget, changed, &cursor, [&cursor, index, widget, filling, read] {
        if (!*filling)
            cursor.setText(index, read(widget));
    });
    refill();
}

} // namespace

void bindField(RecordCursor& cursor, const QString& column, QLineEdit* box)
{
    box->setMaxLength(std::numeric_limits<int>::max()); // a bound text is never cut short
    wire(
        cursor, column, box,
        [](QLineEdit* w, const QString& t) {
            w->setText(t);
            w->setCursorPosition(0); // a text wider than its box shows its beginning
        },
        [](QLineEdit* w) { return w->text(); }, &QLineEdit::textChanged);
}

void bindField(RecordCursor& cursor, const QString& column, QPlainTextEdit* box)
{
    wire(
        cursor, column, box, [](QPlainTextEdit* w, const QString& t) { w->setPlainText(t); },
        [](QPlainTextEdit* w) { return plainText(w); }, &QPlainTextEdit::textChanged);
}

QString plainText(const QPlainTextEdit* box)
{
    QString text = box->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n'); // the document keeps each line break as a paragraph end
    return text;
}

void setTextColour(QWidget* box, const QColor& colour)
{
    QPalette palette = box->palette();
    palette.setColor(QPalette::Text, colour);
    box->setPalette(palette);
}

QColor textColour(const QWidget* box)
{
    return box->palette().color(QPalette::Text);
}

ListCombo::ListCombo(QWidget* parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert); // typing never adds to the list
    setCompleter(nullptr);
    setMaxVisibleItems(16);
}

void ListCombo::fill(const RecordCursor& listSource, const QString& listColumn)
{
    // Filling passes the edit text through the first item and back; on a bound combo that would count as a
    // change and write the row's text (an empty text where the column held no value) when the cursor moves on.
    const QSignalBlocker quiet(this);
    const QString keep = currentText();
    clear();
    addItems(listSource.listColumn(listColumn));
    setEditText(keep);
}

void ListCombo::bind(RecordCursor& cursor, const QString& column)
{
    wire(
        cursor, column, this, [](ListCombo* w, const QString& t) { w->setEditText(t); },
        [](ListCombo* w) { return w->currentText(); }, &QComboBox::editTextChanged);
}

void ListCombo::setText(const QString& text)
{
    setEditText(text);
}

void ListCombo::setLocked(bool locked)
{
    m_locked = locked;
    if (lineEdit())
        lineEdit()->setReadOnly(locked);
}

void ListCombo::showPopup()
{
    if (!m_locked)
        QComboBox::showPopup();
}

void ListCombo::keyPressEvent(QKeyEvent* event)
{
    // Locked: arrows and page keys would pick another item.
    if (m_locked && event->key() != Qt::Key_Tab && event->key() != Qt::Key_Backtab) {
        event->ignore();
        return;
    }
    QComboBox::keyPressEvent(event);
}

void ListCombo::wheelEvent(QWheelEvent* event)
{
    if (m_locked) {
        event->ignore();
        return;
    }
    QComboBox::wheelEvent(event);
}

} // namespace osmira
