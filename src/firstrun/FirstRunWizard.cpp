/*
 * Builds one page for each PageId and shares a single ShopTarget among the choice, new-shop,
 * Access and server pages, so that what one page sets the next one reads. While a job runs,
 * closing is refused and stopRequested is emitted instead. Summaries are forwarded to the last
 * page.
 */
#include "firstrun/FirstRunWizard.h"

#include "firstrun/AccessPage.h"
#include "firstrun/ChoicePage.h"
#include "firstrun/DemoPage.h"
#include "firstrun/DonePage.h"
#include "firstrun/NewShopPage.h"
#include "firstrun/ServerPage.h"
#include "firstrun/ShopTarget.h"
#include "firstrun/WizardJob.h"

#include <memory>
#include <optional>

namespace osmira::firstrun {

FirstRunWizard::FirstRunWizard(const QString& folder, const QString& home, const Clock& clock, FileDialogs& files,
                               QWidget* parent)
    : QWizard(parent)
{
    setObjectName(QStringLiteral("firstRunWizard"));
    setWindowTitle(QStringLiteral("Osmira：第一次使用"));
    setWizardStyle(QWizard::ModernStyle);
    // Once the last page shows, something has been made: there is neither a way back nor a cancel.
    setOption(QWizard::NoBackButtonOnLastPage);
    setOption(QWizard::NoCancelButtonOnLastPage);
    setButtonText(QWizard::BackButton, QStringLiteral("< 上一步"));
    setButtonText(QWizard::NextButton, QStringLiteral("下一步 >"));
    setButtonText(QWizard::FinishButton, QStringLiteral("完成"));
    setButtonText(QWizard::CancelButton, QStringLiteral("取消"));
    // The target starts with no server, so a shop goes into the folder unless a server is set
    // later.
    auto target = std::make_shared<ShopTarget>(ShopTarget{folder, home, std::nullopt});
    // The class keyword is needed because the PageId enumerators hide the page class names inside
    // this class.
    setPage(ChoicePage, new class ChoicePage(folder, target));
    setPage(NewShopPage, new class NewShopPage(target));
    setPage(DemoPage, new class DemoPage(folder, clock));
    setPage(AccessPage, new class AccessPage(target, files));
    setPage(ServerPage, new class ServerPage(target));
    setPage(DonePage, new class DonePage);
    setStartId(ChoicePage);
    resize(640, 520);
}

FirstRunWizard::~FirstRunWizard() = default;

bool FirstRunWizard::busy() const
{
    return jobsRunning(*this);
}

void FirstRunWizard::reject()
{
    // A shop half made is never left: while a job runs the wizard waits for it (its buttons are off meanwhile, but
    // for the 「取消」 of a job that can stop, which asks it to).
    if (busy()) {
        emit stopRequested();
        return;
    }
    QWizard::reject();
}

void FirstRunWizard::setSummary(const QString& text)
{
    static_cast<class DonePage*>(page(DonePage))->setSummary(text);
}

} // namespace osmira::firstrun
