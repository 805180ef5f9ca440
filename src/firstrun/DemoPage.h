/*
 * Declares the demo-shop page, which keeps the folder, a reference to the clock and its job, and
 * remembers when the shop has been made.
 */
#pragma once

#include "widgets/Platform.h"

#include <QWizardPage>

#include <memory>

class QLabel;

namespace osmira::firstrun {

class WizardJob;

// The demo shop, made in the folder.
class DemoPage final : public QWizardPage {
public:
    DemoPage(const QString& folder, const Clock& clock);
    ~DemoPage() override;

    bool isComplete() const override;
    int nextId() const override;
    bool validatePage() override;

private:
    QString m_folder;
    // Held by reference, so the clock must outlive the page.
    const Clock& m_clock;
    QLabel* m_refusal;
    std::unique_ptr<WizardJob> m_job;
    bool m_made = false;
};

} // namespace osmira::firstrun
