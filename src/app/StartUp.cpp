#include "app/StartUp.h"

#include "access/AccessDesigns.h"
#include "access/PasswordDialog.h"
#include "data/DataError.h"
#include "data/Shop.h"
#include "desk/Form22.h"
#include "jobs/ShopSettings.h"

namespace osmira {

StartUp::StartUp(const Services& services, QObject* parent) : QObject(parent), m_services(services) {}

StartUp::~StartUp()
{
    // The sign-in holds a cursor on the shop's file: it goes before the connection does.
    delete m_form11.data();
}

void StartUp::start()
{
    m_form11 = new PasswordDialog(m_services, form11Design());
    connect(m_form11, &PasswordDialog::passed, this, &StartUp::openDesk);
    m_form11->show();
}

void StartUp::openDesk(const QString& clerk)
{
    // The sign-in is shown once a run; the desk then stays for the rest of it.
    if (m_desk)
        return;
    m_desk = std::make_unique<Form22>(m_services);
    try {
        namespace setting = jobs::setting;
        const jobs::ShopSettings settings = jobs::readShopSettings(m_services.db.store());
        m_desk->useShopSettings(settings.value(setting::kShopName),
                                {settings.value(setting::kNewFilmPeriod), settings.value(setting::kNewFilmDays),
                                 settings.value(setting::kOldFilmDays)});
    } catch (const DataError&) {
        // A shop that cannot give its settings now opens the desk as designed; its next action says what is wrong.
    }
    m_desk->showMaximized();
    m_desk->unlockAfterSignIn(clerk);
    emit deskOpened();
}

} // namespace osmira
