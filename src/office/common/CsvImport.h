#pragma once

#include "office/common/OwnerJobs.h"
#include "widgets/Platform.h"

#include <QDialog>
#include <QString>

#include <atomic>
#include <memory>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace osmira::office {

class PagedTableModel;
class ProgressPanel;
class ShopWorker;

// Importing a CSV file of films or members, as `osmira-admin import films|customers` does: the file's encoding found
// and shown (the owner may choose the other one), then the import off the window's thread with a progress bar and
// 「取消」, and at the end the refused rows with their lines. All or nothing: a refused row or a cancel writes nothing.
class CsvImportDialog : public QDialog {
    Q_OBJECT

public:
    CsvImportDialog(ImportTable table, const QString& file, ShopWorker& worker, QWidget* parent = nullptr);
    // Stops a running import; the page's worker waits for it to end.
    ~CsvImportDialog() override;

    bool running() const { return m_running; }

    // While an import runs, closing the window asks it to stop instead.
    void reject() override;

    // The owner chooses a file in the file dialog (starting beside the shop's file), and the import window opens
    // over parent for it; once rows are written, list reads its table again under the filter it shows. Returns the
    // window, or null when the owner chose no file or the platform has no file dialogs.
    static CsvImportDialog* chooseAndOpen(ImportTable table, const Services& services, ShopWorker& worker,
                                          PagedTableModel& list, QWidget* parent);

signals:
    // Rows were written: the page's list shows the table as it is now.
    void imported();

private:
    void detectEncoding();
    void startImport();
    void cancelImport();
    void showProgress(qint64 done, qint64 total, qint64 rows);
    void setRunning(bool running);

    ImportTable m_table;
    QString m_rowsNoun; // what the rows are, in the words the owner reads
    QString m_file;
    ShopWorker& m_worker;
    std::shared_ptr<std::atomic<bool>> m_stop;
    bool m_running = false;

    QLabel* m_fileLabel = nullptr;
    QComboBox* m_encodingCombo = nullptr;
    QPushButton* m_startButton = nullptr;
    ProgressPanel* m_panel = nullptr; // also the dialog's status line, before and after the import
    QPlainTextEdit* m_errors = nullptr;
    QPushButton* m_closeButton = nullptr;
};

} // namespace osmira::office
