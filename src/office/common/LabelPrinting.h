#pragma once

#include "reports/Labels.h"

#include <QDialog>

#include <optional>
#include <vector>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPrinter;
class QSpinBox;

namespace osmira {
class Shop;
}

// Labels from the back office's pages: the stock asked once per print (the shop's own sheet or roll offered, the
// place to start on a half-used sheet), then the system's print dialog, and the labels painted off the window's
// thread as a report is.
namespace osmira::office {

// The label stock to print on: a sheet of the table or a roll of a size, and the first label of the sheet.
class LabelStockDialog : public QDialog {
    Q_OBJECT

public:
    LabelStockDialog(const reports::LabelStock& standing, int labels, QWidget* parent = nullptr);

    reports::LabelStock stock() const;

private:
    void showChoice();

    QComboBox* m_stockCombo = nullptr;
    QDoubleSpinBox* m_rollWidth = nullptr;
    QDoubleSpinBox* m_rollHeight = nullptr;
    QSpinBox* m_start = nullptr;
    QLabel* m_summary = nullptr;
    int m_labels = 0;
};

// The stock the shop's settings name; the first sheet when none is set or the setting is not understood.
reports::LabelStock standingLabelStock(Shop& db);

// The labels on the printer, set up for the stock here (paper, no margins, the document's name); the pages printed,
// 0 when stopped or failed (failure then says why, in the shop's language).
int printLabels(const std::vector<reports::Label>& labels, const reports::LabelStock& stock, QPrinter& printer,
                QWidget* parent, QString* failure = nullptr);

// The whole way from a page's button: the stock asked, the print dialog, the print. Returns why it failed, empty when
// it printed or the owner stopped.
QString printLabelsWithDialogs(const std::vector<reports::Label>& labels, Shop& db, QWidget* parent);

} // namespace osmira::office
