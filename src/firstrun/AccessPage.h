#pragma once

#include "widgets/Platform.h"

#include <QWizardPage>

#include <memory>

class QLabel;
class QPlainTextEdit;
class QTableWidget;

namespace osmira::firstrun {

struct ShopTarget;
class WizardJob;

// The old program's Access file: chosen, its tables and their rows shown, then brought over whole or not at all,
// into the folder or onto an empty server.
class AccessPage final : public QWizardPage {
public:
    AccessPage(std::shared_ptr<ShopTarget> target, FileDialogs& files);
    ~AccessPage() override;

    void initializePage() override;
    bool isComplete() const override;
    int nextId() const override;
    bool validatePage() override;

private:
    void chooseFile();
    void migrated(const ShopTarget& target, const QStringList& lines);

    std::shared_ptr<ShopTarget> m_target;
    FileDialogs& m_files;
    QLabel* m_fileLabel;
    QTableWidget* m_tables;
    QPlainTextEdit* m_refused;
    QLabel* m_refusal;
    std::unique_ptr<WizardJob> m_job;
    QString m_oldFile; // chosen and read
    bool m_made = false;
};

} // namespace osmira::firstrun
