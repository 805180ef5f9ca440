#pragma once

#include "jobs/Background.h"

#include <QMetaObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QWidget;
class QWizard;
class QWizardPage;

namespace osmira::firstrun {

// A label for a page's refusal: hidden until there is one.
QLabel* refusalLabel(const QString& name);
// Shows text on the label, or hides it when there is none.
void say(QLabel* label, const QString& text);

// One long job of a page: it runs on jobs::Background while the page shows a bar, and its result comes back on the
// window's thread. The wizard counts running jobs, so that it is not left while one runs. A job that can stop
// keeps the wizard's 「取消」, which then asks it to.
class WizardJob {
public:
    WizardJob(QWizardPage* page, QWidget* form);
    // A job under way is asked to stop; the handle then waits for it.
    ~WizardJob();

    QWidget* bar() const;
    QWidget* waitingText() const;
    bool running() const { return m_background.running(); }
    // The running job's stop: set when the owner asks it to stop.
    std::shared_ptr<std::atomic<bool>> stopFlag() const { return m_stop; }

    // How far the job has come, when it can tell: the bar stops moving and fills.
    void showProgress(int percent, const QString& text);

    void start(QWizard* wizard, const QString& waitingFor, std::function<QString()> work,
               std::function<void(const QString&)> done, bool stoppable = false);

private:
    QWizardPage* m_page;
    QWidget* m_form;
    QProgressBar* m_bar;
    QLabel* m_waiting;
    std::shared_ptr<std::atomic<bool>> m_stop = std::make_shared<std::atomic<bool>>(false);
    QMetaObject::Connection m_stopAsked;
    jobs::Background m_background;
};

// A page with a long job, from the top: its boxes, what it refuses or found, what it waits for and the moving bar.
void layOutJobPage(QWizardPage* page, QWidget* form, QLabel* said, const WizardJob& job);

// Whether the wizard has a job running (its pages count them on it).
bool jobsRunning(const QWizard& wizard);

} // namespace osmira::firstrun
