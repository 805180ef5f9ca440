/*
 * Declares the wizard page that makes a new shop, in the folder or on a server without a shop held
 * in the shared ShopTarget. It keeps a name box, two password boxes and refusal labels for each of
 * two accounts, plus a page-wide refusal label, a WizardJob for the long work and a flag recording
 * whether the shop was made.
 */
#pragma once

#include <QWizardPage>

#include <memory>

class QFormLayout;
class QLabel;
class QLineEdit;

namespace osmira::firstrun {

struct ShopTarget;
class WizardJob;

// A new shop, in the folder or on an empty server: the settings person and the first clerk, each password typed
// twice.
class NewShopPage final : public QWizardPage {
public:
    explicit NewShopPage(std::shared_ptr<ShopTarget> target);
    ~NewShopPage() override;

    bool isComplete() const override;
    int nextId() const override;
    void initializePage() override;
    bool validatePage() override;

private:
    QLineEdit* addBox(QFormLayout* rows, const QString& name, const QString& label, bool password);
    QLabel* addRefusal(QFormLayout* rows, const QString& name);
    // Static: each check sees only the boxes and refusal label passed to it, so one check serves
    // both the settings person and the clerk.
    static bool checkName(QLineEdit* box, QLabel* refusal);
    static bool checkPassword(QLineEdit* first, QLineEdit* again, QLabel* refusal);
    void made(const ShopTarget& target, const QString& settingsName, const QString& clerkName);

    std::shared_ptr<ShopTarget> m_target;
    QLineEdit* m_settingsName;
    QLabel* m_settingsNameError;
    QLineEdit* m_settingsPassword;
    QLineEdit* m_settingsAgain;
    QLabel* m_settingsPasswordError;
    QLineEdit* m_clerkName;
    QLabel* m_clerkNameError;
    QLineEdit* m_clerkPassword;
    QLineEdit* m_clerkAgain;
    QLabel* m_clerkPasswordError;
    QLabel* m_refusal;
    std::unique_ptr<WizardJob> m_job;
    bool m_made = false;
};

} // namespace osmira::firstrun
