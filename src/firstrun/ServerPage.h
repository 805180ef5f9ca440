#pragma once

#include "data/ShopLocation.h"

#include <QWizardPage>

#include <memory>
#include <optional>

class QFormLayout;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace osmira::firstrun {

struct ShopTarget;
class WizardJob;

// The shop's server: tried with the values typed, then its setting written; a server without the shop yet leads
// on to making the shop there.
class ServerPage final : public QWizardPage {
public:
    explicit ServerPage(std::shared_ptr<ShopTarget> target);
    ~ServerPage() override;

    bool isComplete() const override;
    int nextId() const override;
    bool validatePage() override;

private:
    QLineEdit* addBox(QFormLayout* rows, const QString& name, const QString& label, const QString& value);
    ServerLogin details() const;
    void showStatus(const QString& text, bool good);
    void tryServer();
    void tried(const ServerLogin& login, bool noShop);

    std::shared_ptr<ShopTarget> m_target;
    QLineEdit* m_host;
    QLineEdit* m_port;
    QLineEdit* m_database;
    QLineEdit* m_user;
    QLineEdit* m_password;
    QWidget* m_makeHere;
    QRadioButton* m_newShopHere;
    QRadioButton* m_accessHere;
    QLabel* m_status;
    std::unique_ptr<WizardJob> m_job;
    std::optional<ServerLogin> m_tested;
    bool m_emptyServer = false;
};

} // namespace osmira::firstrun
