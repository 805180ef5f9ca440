#pragma once

#include "jobs/RowRules.h"

#include <QHash>
#include <QString>

class QLabel;

// The red lines under a form's boxes, one per column (the empty name: the one under the form, for the row as a
// whole), filled from the row rules' typed refusals so that each sentence stands under the box it is about.
namespace osmira::office {

using RefusalLabels = QHash<QString, QLabel*>;

void clearRefusals(const RefusalLabels& labels);
// Each refusal under its column's label; one about a column without a box, or the row as a whole, under the form's.
void showRefusals(const RefusalLabels& labels, const jobs::Refusals& refusals);

} // namespace osmira::office
