#pragma once

#include "jobs/Background.h"
#include "jobs/DailyBackup.h"
#include "widgets/Platform.h"

#include <QObject>
#include <QString>

namespace osmira {

// The first start of a day of the desk or the back office makes the shop's daily backup, when the owner switched
// it on (the settings in the shop's folder): on a thread of its own, so the sign-in and the window come at once. A
// failure is told in the shop's language and the run goes on; a run that ends while the copy is made stops it,
// and nothing half-made is left. What the owner should know of a copy made (a name of the day's taken, old files
// left where they are) is told too, once a day.
class DailyBackupAtStart : public QObject {
    Q_OBJECT

public:
    DailyBackupAtStart(const QString& shop, const QString& shopFolder, const Clock& clock, MessageBox& messages,
                       QObject* parent = nullptr);
    ~DailyBackupAtStart() override;

    // Reads the settings and, when the backup is on, starts it; returns at once.
    void start();
    // When the copy begins (see jobs/DailyBackup.h): by default once the shop has gone a few seconds without a
    // save. Set before start().
    void setStart(const jobs::DailyBackupStart& start) { m_start = start; }
    bool running() const { return m_background.running(); }

signals:
    // The backup has ended: failure empty when today's copy is there (or the backup is off), else what was told.
    void finished(const QString& failure);

private:
    QString m_shop;
    QString m_shopFolder;
    const Clock& m_clock;
    MessageBox& m_messages;
    jobs::DailyBackupStart m_start;
    jobs::Background m_background;
};

} // namespace osmira
