#pragma once

#include <QWizardPage>

#include <memory>

class QRadioButton;

namespace osmira::firstrun {

struct ShopTarget;

// The first page: a new shop, the demo shop, the old program's Access file, or the shop's server.
class ChoicePage final : public QWizardPage {
public:
    ChoicePage(const QString& folder, std::shared_ptr<ShopTarget> target);

    int nextId() const override;
    bool validatePage() override;

private:
    std::shared_ptr<ShopTarget> m_target;
    QRadioButton* m_newShop;
    QRadioButton* m_demo;
    QRadioButton* m_access;
    QRadioButton* m_server;
};

} // namespace osmira::firstrun
