/*
 * Shows the summary text that the other pages hand in through setSummary, word-wrapped and
 * selectable with the mouse so it can be copied.
 */
#include "firstrun/DonePage.h"

#include <QLabel>
#include <QVBoxLayout>

namespace osmira::firstrun {

DonePage::DonePage()
{
    setTitle(QStringLiteral("完成"));
    m_summary = new QLabel;
    m_summary->setObjectName(QStringLiteral("summary"));
    m_summary->setWordWrap(true);
    m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_summary);
    layout->addStretch();
}

void DonePage::setSummary(const QString& text)
{
    m_summary->setText(text);
}

} // namespace osmira::firstrun
