/*
 * Clears refusal labels, or writes each refusal into its label, one sentence per line.
 */
#include "office/common/RefusalLabels.h"

#include <QLabel>

namespace osmira::office {

void clearRefusals(const RefusalLabels& labels)
{
    for (QLabel* label : labels) {
        label->clear();
        label->hide();
    }
}

void showRefusals(const RefusalLabels& labels, const jobs::Refusals& refusals)
{
    for (const jobs::Refusal& refusal : refusals) {
        // A refusal whose column has no label of its own goes to the label stored under the empty
        // name.
        QLabel* label = labels.value(refusal.column, labels.value(QString()));
        const QString before = label->text();
        label->setText((before.isEmpty() ? QString() : before + QLatin1Char('\n')) + refusal.reason);
        label->show();
    }
}

} // namespace osmira::office
