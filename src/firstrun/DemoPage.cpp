/*
 * Makes the demo shop in the folder through a WizardJob. On success it puts the database path and
 * the demo accounts into the summary and moves on to the last page.
 */
#include "firstrun/DemoPage.h"

#include "firstrun/FirstRunWizard.h"
#include "firstrun/ShopTarget.h"
#include "firstrun/WizardJob.h"

#include <QDir>
#include <QLabel>

namespace osmira::firstrun {

DemoPage::DemoPage(const QString& folder, const Clock& clock) : m_folder(folder), m_clock(clock)
{
    setTitle(QStringLiteral("示範店"));
    setSubTitle(QStringLiteral("示範店有影片、會員、清單和幾位員工的帳號，可以隨意試用。按「下一步」建立。"));
    auto* form = new QWidget;
    m_job = std::make_unique<WizardJob>(this, form);
    m_refusal = refusalLabel(QStringLiteral("demoError"));
    layOutJobPage(this, form, m_refusal, *m_job);
}

DemoPage::~DemoPage() = default;

bool DemoPage::isComplete() const
{
    return !m_job->running();
}

int DemoPage::nextId() const
{
    return FirstRunWizard::DonePage;
}

bool DemoPage::validatePage()
{
    if (m_made)
        return true;
    say(m_refusal, QString());
    const QString folder = m_folder;
    // The day is read once, when Next is pressed, and the work builds the demo's dates from it.
    const QDate today = m_clock.today();
    m_job->start(
        wizard(), QStringLiteral("正在建立示範店…"),
        [=] { return makeInFolder(folder, [&](const QString& path) { return makeDemoShop(path, today); }); },
        [this](const QString& refusal) {
            if (!refusal.isEmpty()) {
                say(m_refusal, refusal);
                return;
            }
            m_made = true;
            static_cast<FirstRunWizard*>(wizard())->setSummary(
                QStringLiteral("已建立示範資料庫「%1」。\n\n%2")
                    .arg(QDir::toNativeSeparators(shopFilePath(m_folder)), demoAccountLines().join(QLatin1Char('\n'))));
            wizard()->next();
        });
    // The page stays for now; the finish sets m_made and calls next(), and the repeat validatePage
    // then returns true at the top.
    return false;
}

} // namespace osmira::firstrun
