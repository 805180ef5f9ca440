#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QToolButton;

namespace osmira {

class RecordCursor;

// The bar a clerk uses to walk a cursor's rows: first, previous, caption, next, last. A move writes
// the row's pending changes first; when that fails the bar stays put and reports it.
class NavigationBar : public QWidget {
    Q_OBJECT

public:
    NavigationBar(RecordCursor& cursor, const QString& caption, QWidget* parent = nullptr);

    QToolButton* firstButton() const { return m_first; }
    QToolButton* previousButton() const { return m_previous; }
    QToolButton* nextButton() const { return m_next; }
    QToolButton* lastButton() const { return m_last; }
    QString caption() const;

    // Closes the cursor as the window of the bar closes. Those windows never change the rows they walk, so this
    // writes nothing, and a file that cannot be read just then leaves nobody anything to be told.
    void closeCursor();

signals:
    void failed(const QString& message);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    template <typename Move> void run(Move move);

    RecordCursor& m_cursor;
    QToolButton* m_first;
    QToolButton* m_previous;
    QLabel* m_caption;
    QToolButton* m_next;
    QToolButton* m_last;
};

} // namespace osmira
