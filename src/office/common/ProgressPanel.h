#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace osmira::office {

// The one panel for long work: what it waits for, a bar that moves until the work says how far it has come, and
// 「取消」 while the work can stop. The page names the three parts for its tests and runs the work on jobs::Background.
class ProgressPanel : public QWidget {
    Q_OBJECT

public:
    // idleText: what the panel says while no work runs.
    explicit ProgressPanel(const QString& idleText, QWidget* parent = nullptr);

    QLabel* waitingText() const { return m_waiting; }
    QProgressBar* bar() const { return m_bar; }
    QPushButton* cancelButton() const { return m_cancelButton; }

    // Work starts: the bar moves, 「取消」 is offered.
    void begin(const QString& waitingFor);
    // The work names what it does now; the bar moves again until it tells how far.
    void waitFor(const QString& text);
    // How far the work has come; with a text, also what it has done so far in words.
    void showProgress(qint64 done, qint64 total, const QString& text = {});
    // 「取消」 was pressed: it is not offered twice, and the panel says the work is stopping.
    void cancelling(const QString& text);
    // The work ended: the bar full when it ran to its end, empty when not; the panel says how it ended, or what it
    // says while no work runs when said is empty.
    void end(bool completed, const QString& said = {});

signals:
    void cancelRequested();

private:
    QString m_idleText;
    QLabel* m_waiting = nullptr;
    QProgressBar* m_bar = nullptr;
    QPushButton* m_cancelButton = nullptr;
};

} // namespace osmira::office
