#pragma once

#include <QWizardPage>

class QLabel;

namespace osmira::firstrun {

// The last page: what was made, and where.
class DonePage final : public QWizardPage {
public:
    DonePage();

    void setSummary(const QString& text);

    // The last page whichever way led here: without this the next page by number (the Access page, added after it)
    // would follow, and the summary's 「完成」 would be a 「下一步」 leading back into the Access file's choice.
    int nextId() const override { return -1; }

private:
    QLabel* m_summary;
};

} // namespace osmira::firstrun
