#pragma once

#include "widgets/Platform.h"

#include <QHash>
#include <QWidget>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace osmira::office {

class ShopWorker;

// What the shop prints on: the prefix and running number of new copies' barcodes, and the label sheet or roll it
// buys. Kept among the shop's own settings, so every back office prints the same; saved only where each setting
// still holds what the page read.
class PrintSettingsPage : public QWidget {
    Q_OBJECT

public:
    explicit PrintSettingsPage(const Services& services, QWidget* parent = nullptr);
    // Whether a save is on its way to the shop.
    bool saving() const { return m_saving; }

    // Reads the settings afresh into the boxes.
    void reload();

private:
    void save();
    void showStockChoice();
    QString chosenStock() const;
    void showSettings(const QHash<QString, QString>& values);

    Services m_services;
    ShopWorker* m_worker = nullptr;
    bool m_saving = false;
    QHash<QString, QString> m_read; // the settings as the boxes were filled from them

    QLineEdit* m_prefixEdit = nullptr;
    QLineEdit* m_nextEdit = nullptr;
    QLabel* m_example = nullptr;
    QComboBox* m_stockCombo = nullptr;
    QDoubleSpinBox* m_rollWidth = nullptr;
    QDoubleSpinBox* m_rollHeight = nullptr;
    QPushButton* m_saveButton = nullptr;
    QPushButton* m_reloadButton = nullptr;
    QLabel* m_status = nullptr;
};

} // namespace osmira::office
