/*
 * Builds the two kinds of remarks-log entry as plain concatenation, with no separator added before
 * or after, e.g. "租片", "100", "2000/8/2" gives 租片$100~2000/8/2.
 */
#include "shop/RemarksLog.h"

namespace osmira::remarks {

QString accountEntryRemark(const QString& description, const QString& amount, const QString& dateText)
{
    return description + QStringLiteral("$") + amount + QStringLiteral("~") + dateText;
}

QString planRemark(const QString& daily, const QString& perVisit, const QString& period)
{
    return QStringLiteral("每天限片") + daily + QStringLiteral("片") + QStringLiteral("每次限片") + perVisit +
           QStringLiteral("限期") + period + QStringLiteral("天");
}

} // namespace osmira::remarks
