#pragma once

#include "widgets/Platform.h"

#include <QString>
#include <QWizard>

// The first run: started where no shop exists yet, the desk and the back office offer this wizard instead of a
// command to type. It makes a new shop or the demo shop in the folder, or writes the setting for a shop server
// (the password into ~/.pgpass, never into the setting). Cancel leaves nothing made. It includes nothing of the
// desk or of the back office's other windows, so that the desk can show it.
namespace osmira::office {

class FirstRunWizard : public QWizard {
    Q_OBJECT

public:
    enum PageId { ChoicePage, NewShopPage, DemoPage, ServerPage, DonePage };

    // folder: where the shop goes (made when it is not there yet); home: the folder whose .pgpass gets a server's
    // password; clock: the day the demo shop's dates are counted back from.
    FirstRunWizard(const QString& folder, const QString& home, const Clock& clock, QWidget* parent = nullptr);
    ~FirstRunWizard() override;

    // Whether a long job (making a shop, trying a server) is running; the wizard cannot be left meanwhile.
    bool busy() const;

    void reject() override;

    // The summary of what was made, as the last page shows it.
    void setSummary(const QString& text);
};

} // namespace osmira::office
