#include "desk/Form22.h"

#include "access/PasswordDialog.h"
#include "account/AccountDesigns.h"
#include "account/Form33.h"
#include "account/PointsMemory.h"
#include "data/Criterion.h"
#include "data/RecordCursor.h"
#include "data/ShopText.h"
#include "desk/CounterRules.h"
#include "desk/OpenDialogs.h"
#include "widgets/BoundFields.h"

#include <QLineEdit>
#include <QPlainTextEdit>

#include <variant>

namespace osmira {

void Form22::askNewEntry()
{
    const auto answer = m_services.messages.askYesNo(QStringLiteral("是否確定新筆入帳!"), MessageBox::Icon::None,
                                                     MessageBox::Answer::Yes);
    if (answer != MessageBox::Answer::Yes)
        return;

    if (auto* open = openDialog(m_form44)) {
        bringForward(open);
        return;
    }
    m_form44 = new PasswordDialog(m_services, form44Design(), this);
    connect(m_form44, &PasswordDialog::passed, this,
            [this](const QString& name) { guarded([this, name] { startAccountEntry(name); }); });
    m_form44->show();
}

void Form22::startAccountEntry(const QString& name)
{
    // A row still pending from an earlier pass is written by the new start.
    m_ui.Data3->addNew();
    m_ui.DBCombo4->setText(name);
    m_ui.Text15->setText(m_ui.Text4->text());
    m_ui.Text19->setText(m_ui.Text3->text());
    m_ui.DBCombo2->setFocus(Qt::OtherFocusReason);
    m_ui.Text17->setText(text::dateText(m_services.clock.today()));
}

void Form22::saveEntryWithPoints()
{
    // A closed dialog re-verifies nobody.
    PasswordDialog* form44 = openDialog(m_form44);
    if (!form44)
        return;
    // Guard 1: the entry still names the clerk the dialog shows. Guard 2: what is typed there now is that
    // row's password.
    if (form44->shownName() != m_ui.DBCombo4->text() || !form44->typedPasswordMatches())
        return;

    // Both amounts must read as numbers before anything changes.
    const auto result = counter::accountEntry({m_ui.DBCombo2->text(), m_ui.DBCombo3->text(), m_ui.DBCombo1->text(),
                                               m_ui.Text17->text(), plainText(m_ui.Text18)});
    if (const auto* refused = std::get_if<counter::Refusal>(&result)) {
        m_services.messages.inform(refused->message);
        return;
    }
    const auto& entry = std::get<counter::AccountEntry>(result);

    form44->close();
    m_form44 = nullptr;

    if (auto* open = openDialog(m_form33)) {
        bringForward(open);
    } else {
        m_form33 = new Form33(m_services, *m_points, this);
        connect(m_form33, &Form33::confirmed, this, [this](const QString& points, const QString& planRemark) {
            guarded([this, points, planRemark] { applyPlan(points, planRemark); });
        });
        m_form33->show();
    }

    printLine(QString());

    if (entry.remarksLog)
        m_ui.Text18->setPlainText(*entry.remarksLog);

    const QString member = m_ui.Text19->text(); // before the refresh shows another row
    m_ui.Data3->refresh();

    // Rows stand in the order they were added: the customer's last one is the entry just written.
    const auto first = m_ui.Data3->bookmark();
    m_ui.Data3->findLast(Criterion::like(QStringLiteral("客戶"), member));
    if (m_ui.Data3->noMatch())
        m_ui.Data3->setBookmark(first);

    setTextColour(m_ui.Text19, QColor(0xE8, 0x03, 0x00)); // the save mark

    // The remark is part of a finished entry: it goes into the customer's row now, not at the next move.
    m_ui.Data2->writePending();
}

void Form22::applyPlan(const QString& points, const QString& planRemark)
{
    bringForward(this);
    m_ui.Text7->setText(points); // replaces the remaining points
    m_ui.Text18->setPlainText(plainText(m_ui.Text18) + planRemark);
    // A confirmed plan is not left waiting for the next lookup.
    m_ui.Data2->writePending();
}

} // namespace osmira
