#pragma once

#include <QColor>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QString>
#include <QStringList>

class QLineEdit;
class QMimeData;
class QWidget;

namespace osmira {

class RecordCursor;

// Binds a text box to one column of a cursor: the box shows the current row's value, and any change
// of its text, typed or set by code, is a pending change of that row. Filling the box when the cursor
// moves is not a change.
void bindField(RecordCursor& cursor, const QString& column, QLineEdit* box);
void bindField(RecordCursor& cursor, const QString& column, QPlainTextEdit* box);

// The text of a multi-line box exactly as it was set or typed, line breaks as "\n". QPlainTextEdit's own
// toPlainText() hands a no-break space back as a plain one, so a title holding one would go into the rentals
// log otherwise than the return scan then looks for it. Handlers read multi-line boxes through this.
QString plainText(const QPlainTextEdit* box);

// Puts a text into a multi-line box. A text that only adds to what the box holds is appended, so a long log
// is not laid out anew at every return; any other text replaces the box's text. A long text is held in
// pieces of a few hundred characters that are laid out only as they come into view; plainText() gives the
// text back without the breaks between the pieces. Handlers set multi-line boxes through this.
void setPlainText(QPlainTextEdit* box, const QString& text);

// Puts the whole of a long text into the box's document, which otherwise holds only as much of it as the
// box shows until the clerk scrolls, types or clicks there.
void showWhole(QPlainTextEdit* box);

// The text colour of a text box (the save mark is a red text colour).
void setTextColour(QWidget* box, const QColor& colour);
QColor textColour(const QWidget* box);
// The colour of a label's caption (the red notes on the dialogs, the desk's 剩餘點數).
void setForegroundColour(QWidget* label, const QColor& colour);

// A multi-line box for a log: the clerk's line breaks, typed or pasted, stay line breaks when the box holds a
// long text in pieces (see setPlainText).
class LogBox : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit LogBox(QWidget* parent = nullptr);

    // Starts a new line at the text cursor, as Ctrl+Enter does.
    void breakLine();

protected:
    void insertFromMimeData(const QMimeData* source) override;
};

// A list combo: a drop-down list filled once from one column of a list source, optionally bound to a
// column of another cursor's current row. Locked, the clerk can neither pick nor type; code still can.
class ListCombo : public QComboBox {
    Q_OBJECT

public:
    explicit ListCombo(QWidget* parent = nullptr);

    // Fills the list from the list source's column, in row order. Done once, when the window loads.
    void fill(const RecordCursor& listSource, const QString& listColumn);
    void bind(RecordCursor& cursor, const QString& column);

    QString text() const { return currentText(); }
    void setText(const QString& text);
    // The value is the text: every combo of the shop binds and reads its text.
    QString value() const { return currentText(); }

    void setLocked(bool locked);
    bool isLocked() const { return m_locked; }

    void showPopup() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    bool m_locked = false;
};

} // namespace osmira
