#pragma once

#include "widgets/Platform.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace osmira {

class ListCombo;
class NavigationBar;
class RecordCursor;
struct PointsMemory;

// The points calculator's controls by their design names.
struct Form33Ui {
    RecordCursor* Data1 = nullptr;     // the options table; the clerk scrolls it to the card type
    NavigationBar* Data1Bar = nullptr; // its navigation bar, caption "Data1"
    QLineEdit* Text2 = nullptr;        // (卡別)繳費, the card's fee (read-only)
    QLineEdit* Text3 = nullptr;        // 每支, the card's price per film (read-only)
    ListCombo* DBCombo3 = nullptr;     // bonus films, lists 加片
    ListCombo* DBCombo4 = nullptr;     // period in days, lists 限期
    ListCombo* DBCombo5 = nullptr;     // most films a day, lists 每天最多
    ListCombo* DBCombo6 = nullptr;     // most films a visit, lists 每次最多
    QLineEdit* Text1 = nullptr;        // the computed points
    QPushButton* Command1 = nullptr;   // "計算"
    QPushButton* Command2 = nullptr;   // "確定"
};

// The points calculator: turns a card's fee into points. "確定" announces the points and the plan
// remark; the desk that opened it puts them on the customer it shows.
class Form33 : public QWidget {
    Q_OBJECT

public:
    Form33(const Services& services, PointsMemory& memory, QWidget* parent = nullptr);
    ~Form33() override;

signals:
    void confirmed(const QString& points, const QString& planRemark);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void compute(); // Command1 Click
    void confirm(); // Command2 Click

    Services m_services;
    PointsMemory& m_memory;
    Form33Ui m_ui;
};

} // namespace osmira
