#include "desk/Form22.h"

#include "access/PasswordDialog.h"
#include "account/AccountDesigns.h"
#include "account/Form33.h"
#include "account/PointsMemory.h"
#include "data/Criterion.h"
#include "data/CursorAction.h"
#include "data/FindWithRestore.h"
#include "data/RecordCursor.h"
#include "data/Schema.h"
#include "desk/DeskDesign.h"
#include "desk/OpenDialogs.h"
#include "shop/CounterRules.h"
#include "shop/ShopText.h"
#include "widgets/BoundFields.h"

#include <QLineEdit>

#include <variant>

namespace osmira {

namespace {

namespace daily = schema::daily;
namespace member = schema::customers;

} // namespace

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

CursorAction Form22::entryWrites() const
{
    return {m_ui.dailySheet, m_ui.customers};
}

void Form22::startAccountEntry(const QString& name)
{
    // A row still pending from an earlier pass is written by the new start.
    m_ui.dailySheet->addNew();
    // The new row waits for the amounts; it is written with the entry, at 儲存+點數.
    const RecordCursor& shown = *m_ui.customers;
    CursorAction entry = entryWrites();
    entry.set(*m_ui.dailySheet, daily::kClerk, name);
    entry.set(*m_ui.dailySheet, daily::kTelephone, shown.text(member::kTelephone));
    entry.set(*m_ui.dailySheet, daily::kMember, shown.text(member::kMember));
    m_ui.paidOutCombo->setFocus(Qt::OtherFocusReason);
    entry.set(*m_ui.dailySheet, daily::kDate, text::dateText(m_services.clock.today()));
}

void Form22::saveEntryWithPoints()
{
    // A closed dialog re-verifies nobody.
    PasswordDialog* form44 = openDialog(m_form44);
    if (!form44)
        return;
    const RecordCursor& row = *m_ui.dailySheet;
    // Guard 1: the entry still names the clerk the dialog shows. Guard 2: what is typed there now is that
    // row's password.
    if (form44->shownName() != row.text(daily::kClerk) || !form44->typedPasswordMatches())
        return;

    // Both amounts must read as numbers before anything changes.
    const auto result =
        counter::accountEntry({row.text(daily::kPaidOut), row.text(daily::kTakenIn), row.text(daily::kDescription),
                               row.text(daily::kDate), m_ui.customers->text(member::kRemarks)});
    if (const auto* refused = std::get_if<counter::Refusal>(&result)) {
        m_services.messages.inform(refused->message);
        return;
    }
    const auto& done = std::get<counter::AccountEntry>(result);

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

    // The daily-sheet row and the member's remark are one entry: one transaction.
    CursorAction entry = entryWrites();
    if (done.remarksLog)
        entry.set(*m_ui.customers, member::kRemarks, *done.remarksLog);
    const QString entryMember = row.text(daily::kMember); // before the refresh shows another row
    entry.commit();
    m_ui.dailySheet->refresh();

    // Rows stand in the order they were added: the customer's last one is the entry just written.
    FindWithRestore first(*m_ui.dailySheet);
    m_ui.dailySheet->findLast(Criterion::like(daily::kMember, entryMember));
    first.settle();

    setTextColour(m_ui.entryMemberEdit, kSaveMarkColour);
}

void Form22::applyPlan(const QString& points, const QString& planRemark)
{
    bringForward(this);
    // A confirmed plan replaces the remaining points and adds its remark; it is not left waiting for the next
    // lookup.
    CursorAction plan{m_ui.customers};
    plan.set(*m_ui.customers, member::kPoints, points);
    plan.set(*m_ui.customers, member::kRemarks, m_ui.customers->text(member::kRemarks) + planRemark);
    plan.commit();
}

} // namespace osmira
