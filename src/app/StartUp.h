#pragma once

#include "access/PasswordDialog.h"
#include "app/ShopOpening.h"
#include "widgets/Platform.h"

#include <QObject>
#include <QPointer>

#include <memory>

namespace osmira {

class Shop;
class Form22;

// A run of the desk: the sign-in first and nothing else; a clerk who signs in gets the rental desk,
// maximised, with the day count and the four list combos unlocked. "取消" on the sign-in ends the run.
class StartUp : public QObject {
    Q_OBJECT

public:
    explicit StartUp(const Services& services, QObject* parent = nullptr);
    ~StartUp() override;

    void start();

    PasswordDialog* form11() const { return m_form11; }
    Form22* desk() const { return m_desk.get(); }

signals:
    void deskOpened();

private:
    void openDesk(const QString& clerk);

    Services m_services;
    QPointer<PasswordDialog> m_form11;
    std::unique_ptr<Form22> m_desk;
};

} // namespace osmira
