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

// The points calculator's controls, named for what they hold. Each keeps its design name (in brackets) as its
// objectName, so tests and outside drivers find it by that name.
struct Form33Ui {
    RecordCursor* cardTypes = nullptr;      // [Data1] the options table; the clerk scrolls it to the card type
    NavigationBar* cardTypeBar = nullptr;   // [Data1] its navigation bar, caption "Data1"
    QLineEdit* feeEdit = nullptr;           // [Text2] (卡別)繳費, the card's fee (read-only)
    QLineEdit* pricePerFilmEdit = nullptr;  // [Text3] 每支, the card's price per film (read-only)
    ListCombo* bonusFilmsCombo = nullptr;   // [DBCombo3] bonus films, lists 加片
    ListCombo* periodCombo = nullptr;       // [DBCombo4] period in days, lists 限期
    ListCombo* mostPerDayCombo = nullptr;   // [DBCombo5] most films a day, lists 每天最多
    ListCombo* mostPerVisitCombo = nullptr; // [DBCombo6] most films a visit, lists 每次最多
    QLineEdit* pointsEdit = nullptr;        // [Text1] the computed points
    QPushButton* computeButton = nullptr;   // [Command1] "計算"
    QPushButton* confirmButton = nullptr;   // [Command2] "確定"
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
