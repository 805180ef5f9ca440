#pragma once

#include "widgets/Platform.h"

#include <QString>
#include <QWizard>

// The first run: started where no shop exists yet, the desk and the back office offer this wizard instead of a
// command to type. It makes a new shop or the demo shop in the folder, brings the old program's Access file over, or
// writes the setting for a shop server (the password into ~/.pgpass, never into the setting), making the shop there
// first when the server has none yet. Cancel leaves nothing made. A library of its own, one file a page, that
// includes nothing of the desk or of the back office, so that the desk can show it.
namespace osmira::firstrun {

class FirstRunWizard : public QWizard {
    Q_OBJECT

public:
    enum PageId { ChoicePage, NewShopPage, DemoPage, ServerPage, DonePage, AccessPage };

    // folder: where the shop goes (made when it is not there yet); home: the folder whose .pgpass gets a server's
    // password; clock: the day the demo shop's dates are counted back from; files: where the owner chooses the old
    // Access file.
    FirstRunWizard(const QString& folder, const QString& home, const Clock& clock, FileDialogs& files,
                   QWidget* parent = nullptr);
    ~FirstRunWizard() override;

    // Whether a long job (making a shop, trying a server, bringing the old file over) is running; the wizard cannot
    // be left meanwhile.
    bool busy() const;

    // While a job runs, asks it to stop when it can (bringing the old file over: nothing is made then), and stays.
    void reject() override;

    // The summary of what was made, as the last page shows it.
    void setSummary(const QString& text);

signals:
    // The owner asked to leave while a job runs: a job that can stop does.
    void stopRequested();
};

} // namespace osmira::firstrun
