#include "desk/Form22.h"

#include "access/PasswordDialog.h"
#include "account/AccountDesigns.h"
#include "account/Form33.h"
#include "account/PointsMemory.h"
#include "data/Criterion.h"
#include "data/FindWithRestore.h"
#include "data/RecordCursor.h"
#include "shop/ShopText.h"
#include "shop/CounterRules.h"
#include "desk/DeskDesign.h"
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
    m_ui.dailySheet->addNew();
    m_ui.clerkCombo->setText(name);
    m_ui.entryTelephoneEdit->setText(m_ui.telephoneEdit->text());
    m_ui.entryMemberEdit->setText(m_ui.memberNumberEdit->text());
    m_ui.paidOutCombo->setFocus(Qt::OtherFocusReason);
    m_ui.entryDateEdit->setText(text::dateText(m_services.clock.today()));
}

void Form22::saveEntryWithPoints()
{
    // A closed dialog re-verifies nobody.
    PasswordDialog* form44 = openDialog(m_form44);
    if (!form44)
        return;
    // Guard 1: the entry still names the clerk the dialog shows. Guard 2: what is typed there now is that
    // row's password.
    if (form44->shownName() != m_ui.clerkCombo->text() || !form44->typedPasswordMatches())
        return;

    // Both amounts must read as numbers before anything changes.
    const auto result =
        counter::accountEntry({m_ui.paidOutCombo->text(), m_ui.takenInCombo->text(), m_ui.descriptionCombo->text(),
                               m_ui.entryDateEdit->text(), plainText(m_ui.remarksEdit)});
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
        setPlainText(m_ui.remarksEdit, *entry.remarksLog);

    const QString member = m_ui.entryMemberEdit->text(); // before the refresh shows another row
    // The daily-sheet row and the member's remark are one entry: one transaction.
    RecordCursor::writeTogether({m_ui.dailySheet, m_ui.customers});
    m_ui.dailySheet->refresh();

    // Rows stand in the order they were added: the customer's last one is the entry just written.
    FindWithRestore first(*m_ui.dailySheet);
    m_ui.dailySheet->findLast(Criterion::like(QStringLiteral("客戶"), member));
    first.settle();

    setTextColour(m_ui.entryMemberEdit, kSaveMarkColour);

    // The remark is part of a finished entry: it goes into the customer's row now, not at the next move.
    m_ui.customers->writePending();
}

void Form22::applyPlan(const QString& points, const QString& planRemark)
{
    bringForward(this);
    m_ui.pointsEdit->setText(points); // replaces the remaining points
    setPlainText(m_ui.remarksEdit, plainText(m_ui.remarksEdit) + planRemark);
    // A confirmed plan is not left waiting for the next lookup.
    m_ui.customers->writePending();
}

} // namespace osmira
