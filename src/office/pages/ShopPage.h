#pragma once

#include "jobs/ShopOptions.h"
#include "widgets/Platform.h"

#include <QHash>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace osmira::office {

// 「本店設定」: the shop's name, address and telephone, the desk's rental periods, the day close's paper, and the
// options table's lists (descriptions, plans, limits) as one table. Saved in one go by the same job and rules as
// `osmira-admin settings`; the staff columns of the same rows are the staff page's and never shown here.
class ShopPage : public QWidget {
    Q_OBJECT

public:
    explicit ShopPage(const Services& services, QWidget* parent = nullptr);

    // Reads the settings and the lists afresh; what was typed and not saved is dropped.
    void reload();

signals:
    // The settings were saved: the window's title and the reports show the shop's name from now on.
    void saved(const jobs::ShopSettings& settings);

private:
    void addRow();
    void removeRow();
    void save();
    void tell(const QString& text, bool refused);
    void clearRefusals();

    Services m_services;
    jobs::ShopPage m_read;
    std::vector<jobs::OptionRow> m_removed; // rows taken off the table, saved with their lists emptied
    QHash<QString, QLineEdit*> m_boxes;     // setting key -> its box
    QHash<QString, QLabel*> m_refusalLabels;
    QComboBox* m_paperBox = nullptr;
    QTableWidget* m_lists = nullptr;
    QPushButton* m_addRowButton = nullptr;
    QPushButton* m_removeRowButton = nullptr;
    QPushButton* m_saveButton = nullptr;
    QLabel* m_statusLabel = nullptr;
};

} // namespace osmira::office
