#pragma once

#include "widgets/Platform.h"

#include <QHash>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace osmira::office {

// 「收支登記」: a taking or an expense of the shop's own (stationery, the electricity, a film sold), booked on the
// daily sheet without a member by the same job as `osmira-admin expense`, under the name of whoever is signed in
// and today's date. No points calculator: nobody's points change.
class CashBookPage : public QWidget {
    Q_OBJECT

public:
    explicit CashBookPage(const Services& services, QWidget* parent = nullptr);

    // Who is signed in: the entries are booked under this name.
    void setClerk(const QString& name);
    // Reads the descriptions afresh (本店設定 may have changed them).
    void reload();

signals:
    // An entry was booked: the day's figures changed.
    void booked();

private:
    void book();
    void tell(const QString& text, bool refused);

    Services m_services;
    QString m_clerk;
    QComboBox* m_descriptionBox = nullptr;
    QLineEdit* m_receivedEdit = nullptr;
    QLineEdit* m_paidOutEdit = nullptr;
    QLabel* m_clerkLabel = nullptr;
    QHash<QString, QLabel*> m_refusalLabels; // by the daily sheet's column
    QPushButton* m_bookButton = nullptr;
    QLabel* m_statusLabel = nullptr;
};

} // namespace osmira::office
