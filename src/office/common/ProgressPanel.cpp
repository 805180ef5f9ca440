/*
 * Drives one panel of a label, a progress bar and a cancel button through a piece of work. begin
 * offers the button and sets the bar moving, showProgress maps done/total onto the bar's fixed
 * scale, cancelling withdraws the button, and end fills or empties the bar and brings back the
 * idle text. A click is passed on as cancelRequested.
 */
#include "office/common/ProgressPanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace osmira::office {

namespace {

constexpr int kBarSteps = 1000; // the bar's own scale, whatever the work counts in

} // namespace

ProgressPanel::ProgressPanel(const QString& idleText, QWidget* parent)
    : QWidget(parent), m_idleText(idleText), m_waiting(new QLabel(idleText)), m_bar(new QProgressBar),
      m_cancelButton(new QPushButton(QStringLiteral("取消")))
{
    m_waiting->setWordWrap(true);
    m_bar->setRange(0, kBarSteps);
    m_bar->setValue(0);
    m_cancelButton->setEnabled(false);
    auto* barRow = new QHBoxLayout;
    barRow->addWidget(m_bar, 1);
    barRow->addWidget(m_cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_waiting);
    layout->addLayout(barRow);
    connect(m_cancelButton, &QPushButton::clicked, this, &ProgressPanel::cancelRequested);
}

void ProgressPanel::begin(const QString& waitingFor)
{
    m_cancelButton->setEnabled(true);
    waitFor(waitingFor);
}

void ProgressPanel::waitFor(const QString& text)
{
    m_waiting->setText(text);
    // A range of 0..0 makes QProgressBar show a busy indicator rather than a value, until
    // showProgress or end sets a range again.
    m_bar->setRange(0, 0);
}

void ProgressPanel::showProgress(qint64 done, qint64 total, const QString& text)
{
    if (!text.isEmpty())
        m_waiting->setText(text);
    // A total of zero or less leaves the bar as it stands and keeps the division below from
    // dividing by zero.
    if (total <= 0)
        return;
    m_bar->setRange(0, kBarSteps);
    // Example: done 250 of total 2000 gives 250 * 1000 / 2000 = 125; the bound holds done beyond
    // total at 1000.
    m_bar->setValue(static_cast<int>(qBound(qint64(0), done * kBarSteps / total, qint64(kBarSteps))));
}

void ProgressPanel::cancelling(const QString& text)
{
    m_cancelButton->setEnabled(false);
    m_waiting->setText(text);
}

void ProgressPanel::end(bool completed, const QString& said)
{
    m_cancelButton->setEnabled(false);
    m_bar->setRange(0, kBarSteps);
    m_bar->setValue(completed ? kBarSteps : 0);
    m_waiting->setText(said.isEmpty() ? m_idleText : said);
}

} // namespace osmira::office
