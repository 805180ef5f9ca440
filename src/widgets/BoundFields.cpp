#include "widgets/BoundFields.h"

#include "data/RecordCursor.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QWheelEvent>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

namespace osmira {

namespace {

// Pieces of a long text in a multi-line box. A piece that continues the previous line of the text, rather
// than starting a line of its own, carries this property in its block format: when the clerk joins two blocks
// the first one's format stays, and a line break the clerk makes starts a block without it.
constexpr int kContinuesLine = QTextFormat::UserProperty + 1;
constexpr qsizetype kPiece = 800;

QTextBlockFormat pieceFormat(bool continuesLine)
{
    QTextBlockFormat format;
    if (continuesLine)
        format.setProperty(kContinuesLine, true);
    return format;
}

// Where the piece starting at `from` ends: before the last "~" of a full piece, so that a log's entries stay
// whole, else after kPiece characters.
qsizetype pieceEnd(QStringView line, qsizetype from)
{
    if (line.size() - from <= kPiece)
        return line.size();
    const qsizetype entry = line.lastIndexOf(u'~', from + kPiece);
    return entry > from + kPiece / 2 ? entry : from + kPiece;
}

// Writes text at the cursor: each line break starts a line, and a long line goes in as pieces.
void insertPieces(QTextCursor& at, QStringView text)
{
    qsizetype lineStart = 0;
    while (true) {
        const qsizetype lineEnd = text.indexOf(u'\n', lineStart);
        const QStringView line = text.mid(lineStart, lineEnd < 0 ? text.size() - lineStart : lineEnd - lineStart);
        qsizetype from = 0;
        while (from < line.size()) {
            if (at.block().length() - 1 >= kPiece)
                at.insertBlock(pieceFormat(true));
            const qsizetype room = kPiece - (at.block().length() - 1);
            const qsizetype end = std::min(pieceEnd(line, from), from + room);
            at.insertText(line.mid(from, end - from).toString());
            from = end;
            if (from < line.size())
                at.insertBlock(pieceFormat(true));
        }
        if (lineEnd < 0)
            break;
        at.insertBlock(pieceFormat(false));
        lineStart = lineEnd + 1;
    }
}

// A long text goes into the box's document only as far as the box can show it; the rest waits beside the
// box until the clerk scrolls, types or clicks there. It is the text's end: the box's text is the document's
// text followed by it.
constexpr qsizetype kShownAtOnce = 3 * kPiece;

// What a multi-line box holds beside its document. The part not yet shown is the end of the text the box was last
// given, kept as that text (shared with whoever gave it, not copied) and where the part begins. While the document
// is as this code left it, that text is the box's whole text: a log that grew is told from a changed one, and a
// handler reads the box, without the document being read back. The clerk's typing, a paste, an undo or Qt's own
// setters move the document's revision on, and the text is then read from the document once again.
class BoxText : public QObject {
public:
    explicit BoxText(QPlainTextEdit* box) : QObject(box), m_box(box)
    {
        box->setProperty(kProperty, QVariant::fromValue(static_cast<QObject*>(this)));
    }

    static BoxText* of(const QPlainTextEdit* box)
    {
        return static_cast<BoxText*>(box->property(kProperty).value<QObject*>());
    }
    static BoxText& on(QPlainTextEdit* box)
    {
        BoxText* text = of(box);
        return text ? *text : *new BoxText(box);
    }

    QStringView tail() const { return QStringView(m_whole).mid(std::min(m_tailFrom, m_whole.size())); }

    // The box's whole text, or nullptr when the document may have changed since it was set or read.
    const QString* known() const
    {
        const QTextDocument* document = m_box->document();
        return m_known && document == m_document && document->revision() == m_revision &&
                       document->characterCount() == m_characters
                   ? &m_whole
                   : nullptr;
    }

    // The box's text is `whole` now; the document holds it up to `tailFrom`, the rest is not yet shown.
    void remember(const QString& whole, qsizetype tailFrom)
    {
        m_whole = whole;
        m_tailFrom = tailFrom;
        m_known = true;
        noteDocument();
    }

    // The part not shown went into the document: the text is what it was, if it was known.
    void tailShown()
    {
        m_tailFrom = m_whole.size();
        if (m_known)
            noteDocument();
    }

private:
    void noteDocument()
    {
        m_document = m_box->document();
        m_revision = m_document->revision();
        m_characters = m_document->characterCount();
    }

    static constexpr const char* kProperty = "osmiraBoxText";
    QPlainTextEdit* m_box;
    QString m_whole;
    qsizetype m_tailFrom = 0;
    bool m_known = false;
    QPointer<QTextDocument> m_document;
    int m_revision = -1;
    int m_characters = -1;
};

// Replaces the box's text; a long one is cut into pieces, each a block of its own, and only its beginning
// goes into the document now.
void replaceText(QPlainTextEdit* box, const QString& text)
{
    const QStringView shown = QStringView(text).left(kShownAtOnce);
    box->setPlainText(shown.size() <= kPiece ? shown.toString() : QString());
    if (shown.size() > kPiece) {
        QTextDocument* document = box->document();
        document->setUndoRedoEnabled(false);
        QTextCursor at(document);
        at.beginEditBlock();
        insertPieces(at, shown);
        at.endEditBlock();
        document->setUndoRedoEnabled(true);
        box->moveCursor(QTextCursor::Start);
    }
    BoxText::on(box).remember(text, shown.size());
}

// Appends to the box's text, whose old text was `oldSize` characters long, without touching what it holds: only
// the last piece is laid out again, and nothing at all while the end is not yet shown.
void appendText(QPlainTextEdit* box, const QString& text, qsizetype oldSize)
{
    BoxText& held = BoxText::on(box);
    const qsizetype shownSize = oldSize - held.tail().size();
    if (!held.tail().isEmpty()) {
        held.remember(text, shownSize);
        return;
    }
    QTextDocument* document = box->document();
    document->setUndoRedoEnabled(false); // as a replaced text, an appended one cannot be undone
    QTextCursor end(document);
    end.movePosition(QTextCursor::End);
    insertPieces(end, QStringView(text).mid(oldSize));
    document->setUndoRedoEnabled(true);
    // As a replaced text does, the box shows its beginning again.
    box->moveCursor(QTextCursor::Start);
    held.remember(text, text.size());
}

// The rest of a long text comes into the box when the clerk uses it: keys move, select and edit over the
// whole text, and a click or the wheel may go anywhere in it.
class ShowWholeOnUse : public QObject {
public:
    explicit ShowWholeOnUse(QPlainTextEdit* box) : QObject(box), m_box(box) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
            showWhole(m_box);
            break;
        default:
            break;
        }
        return false;
    }

private:
    QPlainTextEdit* m_box;
};

// Wires one widget to one column. The widget shows the row when the cursor moves (show) and the column's new
// text when the program sets it on the cursor (update); its own change sets the column. filling is true while
// the cursor puts its text into the widget, so that the widget's change signal does not count as the clerk's
// change; typing is true while the widget's change goes into the cursor, so that it is not put back.
template <typename Widget, typename Show, typename Update, typename Read, typename Signal>
void wire(RecordCursor& cursor, const QString& column, Widget* widget, Show show, Update update, Read read,
          Signal changed)
{
    const int index = cursor.columnIndex(column); // throws for a column the table lacks
    auto filling = std::make_shared<bool>(false);
    auto typing = std::make_shared<bool>(false);
    auto refill = [&cursor, index, widget, filling, show] {
        *filling = true;
        show(widget, cursor.text(index));
        *filling = false;
    };
    QObject::connect(&cursor, &RecordCursor::rowChanged, widget, refill);
    QObject::connect(&cursor, &RecordCursor::columnChanged, widget,
                     [&cursor, index, widget, filling, typing, update](int set) {
                         if (set != index || *typing)
                             return;
                         *filling = true;
                         update(widget, cursor.text(index));
                         *filling = false;
                     });
    QObject::connect(widget, changed, &cursor, [&cursor, index, widget, filling, typing, read] {
        if (*filling)
            return;
        *typing = true;
        cursor.setText(index, read(widget));
        *typing = false;
    });
    refill();
}

void showLine(QLineEdit* box, const QString& text)
{
    box->setText(text);
    box->setCursorPosition(0); // a text wider than its box shows its beginning
}

} // namespace

void bindField(RecordCursor& cursor, const QString& column, QLineEdit* box)
{
    box->setMaxLength(std::numeric_limits<int>::max()); // a bound text is never cut short
    wire(
        cursor, column, box, showLine, showLine, [](QLineEdit* w) { return w->text(); }, &QLineEdit::textChanged);
}

void bindField(RecordCursor& cursor, const QString& column, QPlainTextEdit* box)
{
    auto* onUse = new ShowWholeOnUse(box);
    box->installEventFilter(onUse);
    box->viewport()->installEventFilter(onUse);
    // Scrolled to the end of what is shown: the rest comes in.
    QObject::connect(box->verticalScrollBar(), &QScrollBar::valueChanged, box, [box](int value) {
        if (value >= box->verticalScrollBar()->maximum())
            showWhole(box);
    });
    wire(
        cursor, column, box,
        [](QPlainTextEdit* w, const QString& t) {
            // Another row's text: replaced whole, its pieces laid out only as they come into view.
            {
                const QSignalBlocker quiet(w);
                replaceText(w, t);
            }
            emit w->textChanged();
        },
        // The same row's column set anew: a log that only grew is appended to, not laid out again.
        [](QPlainTextEdit* w, const QString& t) { setPlainText(w, t); }, [](QPlainTextEdit* w) { return plainText(w); },
        &QPlainTextEdit::textChanged);
}

QString plainText(const QPlainTextEdit* box)
{
    BoxText* held = BoxText::of(box);
    if (held && held->known())
        return *held->known();
    const QStringView tail = held ? held->tail() : QStringView();
    const QTextDocument* document = box->document();
    const QString raw = document->toRawText();
    QString text;
    if (document->blockCount() == 1) {
        text.reserve(raw.size() + tail.size());
        text += raw;
        text += tail;
    } else {
        // The document ends each block with a paragraph end: a line break, unless the block is a piece of a line.
        text.reserve(raw.size() + tail.size());
        for (QTextBlock block = document->firstBlock(); block.isValid(); block = block.next()) {
            if (block != document->firstBlock() && !block.blockFormat().boolProperty(kContinuesLine))
                text += u'\n';
            text += QStringView(raw).mid(block.position(), block.length() - 1);
        }
        text += tail;
    }
    // Read once: the next read, or the next log set into the box, finds it here while the document stays as it is.
    if (held)
        held->remember(text, text.size() - tail.size());
    return text;
}

void showWhole(QPlainTextEdit* box)
{
    BoxText* held = BoxText::of(box);
    if (!held || held->tail().isEmpty())
        return;
    // The box's text does not change: no change signal, and what the clerk had selected stays selected.
    const QSignalBlocker quiet(box);
    QTextDocument* document = box->document();
    const bool undo = document->isUndoRedoEnabled();
    document->setUndoRedoEnabled(false);
    QTextCursor end(document);
    end.movePosition(QTextCursor::End);
    insertPieces(end, held->tail());
    document->setUndoRedoEnabled(undo);
    held->tailShown();
}

void setPlainText(QPlainTextEdit* box, const QString& text)
{
    // One change signal for the whole change, once the text reads back as it should.
    {
        const QSignalBlocker quiet(box);
        const BoxText* held = BoxText::of(box);
        const QString old = held && held->known() ? *held->known() : plainText(box);
        // A log only grows: what it held is the beginning of what it holds now.
        if (text.size() > old.size() && !old.isEmpty() &&
            std::memcmp(text.constData(), old.constData(), old.size() * sizeof(QChar)) == 0)
            appendText(box, text, old.size());
        else
            replaceText(box, text);
    }
    emit box->textChanged();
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

void setForegroundColour(QWidget* label, const QColor& colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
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
    const auto show = [](ListCombo* w, const QString& t) { w->setEditText(t); };
    wire(
        cursor, column, this, show, show, [](ListCombo* w) { return w->currentText(); }, &QComboBox::editTextChanged);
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

LogBox::LogBox(QWidget* parent) : QPlainTextEdit(parent) {}

void LogBox::breakLine()
{
    textCursor().insertBlock(pieceFormat(false));
}

void LogBox::insertFromMimeData(const QMimeData* source)
{
    // Pasted line breaks start lines of their own, also inside a piece that continues a line.
    if (!source->hasText())
        return;
    QTextCursor at = textCursor();
    at.beginEditBlock();
    at.removeSelectedText();
    insertPieces(at, source->text());
    at.endEditBlock();
    setTextCursor(at);
}

} // namespace osmira
