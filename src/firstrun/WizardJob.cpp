/*
 * Runs one long task per page on jobs::Background while the page's form and the wizard's buttons
 * are frozen, then restores them and hands the result back on the window's thread. A counter kept
 * as a dynamic property on the wizard lets jobsRunning tell whether any page's job is under way.
 * start raises the counter and the finishing callback lowers it. refusalLabel, say and
 * layOutJobPage give the job pages a shared look.
 */
#include "firstrun/WizardJob.h"

#include "firstrun/FirstRunWizard.h"

#include <QAbstractButton>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QWizardPage>

namespace osmira::firstrun {

namespace {

// Property name on the QWizard; the jobs of several pages add to the same count.
const char kBusyProperty[] = "osmiraBusyJobs";

} // namespace

QLabel* refusalLabel(const QString& name)
{
    auto* label = new QLabel;
    label->setObjectName(name);
    label->setStyleSheet(QStringLiteral("color: #b00020;"));
    label->setWordWrap(true);
    label->hide();
    return label;
}

void say(QLabel* label, const QString& text)
{
    label->setText(text);
    label->setVisible(!text.isEmpty());
}

WizardJob::WizardJob(QWizardPage* page, QWidget* form) : m_page(page), m_form(form)
{
    m_bar = new QProgressBar;
    m_bar->setObjectName(QStringLiteral("busyBar"));
    // A 0..0 range makes QProgressBar show a busy indicator with no percentage; showProgress
    // switches it to 0..100.
    m_bar->setRange(0, 0);
    m_bar->setTextVisible(false);
    m_bar->hide();
    m_waiting = new QLabel;
    m_waiting->setObjectName(QStringLiteral("busyText"));
    m_waiting->setWordWrap(true);
    m_waiting->hide();
}

WizardJob::~WizardJob()
{
    // m_background, the last member, is destroyed first, after this body, so the job already sees
    // the stop when the handle waits for it.
    m_stop->store(true);
}

QWidget* WizardJob::bar() const
{
    return m_bar;
}

QWidget* WizardJob::waitingText() const
{
    return m_waiting;
}

void WizardJob::showProgress(int percent, const QString& text)
{
    // Ignored once a stop was asked, so the cancelling text set by the stop handler is not
    // overwritten.
    if (!running() || m_stop->load())
        return;
    m_bar->setRange(0, 100);
    m_bar->setTextVisible(true);
    m_bar->setValue(percent);
    m_waiting->setText(text);
}

void WizardJob::start(QWizard* wizard, const QString& waitingFor, std::function<QString()> work,
                      std::function<void(const QString&)> done, bool stoppable)
{
    wizard->setProperty(kBusyProperty, wizard->property(kBusyProperty).toInt() + 1);
    // The form stays disabled until the job ends, so its values cannot change under the work.
    m_form->setEnabled(false);
    for (const auto which : {QWizard::BackButton, QWizard::NextButton, QWizard::FinishButton, QWizard::CancelButton})
        wizard->button(which)->setEnabled(false);
    // Cleared on each start so that a stop asked of a previous job does not stop this one.
    m_stop->store(false);
    if (stoppable) {
        wizard->button(QWizard::CancelButton)->setEnabled(true);
        m_stopAsked =
            QObject::connect(static_cast<FirstRunWizard*>(wizard), &FirstRunWizard::stopRequested, m_page, [this] {
                m_stop->store(true);
                m_waiting->setText(QStringLiteral("正在取消，做到一半的都不會留下…"));
            });
    }
    // Back to the busy indicator, since an earlier job may have left the bar at 0..100.
    m_bar->setRange(0, 0);
    m_bar->setTextVisible(false);
    m_waiting->setText(waitingFor);
    m_waiting->show();
    m_bar->show();
    m_background.start(
        m_page, [work = std::move(work)](const jobs::StopFlag&) { return work(); },
        [this, wizard, done = std::move(done)](const QString& result) {
            QObject::disconnect(m_stopAsked);
            m_bar->hide();
            m_waiting->hide();
            m_form->setEnabled(true);
            wizard->setProperty(kBusyProperty, wizard->property(kBusyProperty).toInt() - 1);
            wizard->button(QWizard::BackButton)->setEnabled(true);
            wizard->button(QWizard::CancelButton)->setEnabled(true);
            wizard->button(QWizard::NextButton)->setEnabled(true);
            wizard->button(QWizard::FinishButton)->setEnabled(true);
            // After all buttons are enabled above, completeChanged makes the wizard set Next and
            // Finish again from the page's isComplete. It comes before done, so a done that
            // changes the page's state must announce it itself.
            emit m_page->completeChanged();
            done(result);
        });
}

void layOutJobPage(QWizardPage* page, QWidget* form, QLabel* said, const WizardJob& job)
{
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(form);
    layout->addWidget(said);
    layout->addWidget(job.waitingText());
    layout->addWidget(job.bar());
    layout->addStretch();
}

bool jobsRunning(const QWizard& wizard)
{
    return wizard.property(kBusyProperty).toInt() > 0;
}

} // namespace osmira::firstrun
