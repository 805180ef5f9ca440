#include "Form22.h"

namespace osmira {

void Form22::askNewEntry() {}
void Form22::startAccountEntry(const QString&) {}
void Form22::saveEntryWithPoints() {}
void Form22::applyPlan(const QString&, const QString&) {}

} // namespace osmira
