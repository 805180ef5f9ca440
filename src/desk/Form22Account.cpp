#include "desk/Form22.h"

#include "account/AccountDesigns.h"
#include "widgets/BoundFields.h"
#include "data/Criterion.h"
#include "account/Form33.h"
#include "desk/OpenDialogs.h"
#include "access/PasswordDialog.h"
#include "access/Passwords.h"
#include "account/PointsMemory.h"
#include "data/RecordCursor.h"
#include "account/RemarksLog.h"
#include "data/ShopText.h"

#include <QLineEdit>
#include <QPlainTextEdit>

#include <optional>

namespace osmira {

namespace {

// An amount of the daily sheet as the clerk left it: blank is 0, anything else must read as a number.
std::optional<double> amountOf(const QString& text)
{
    if (text.trimmed().isEmpty())
        return 0.0;
    return text::parseNumber(text);
}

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
    const PasswordDialogUi& dialog = form44->ui();

    // Guard 1: the entry still names the clerk the dialog shows.
    if (dialog.Text3->text() != m_ui.DBCombo4->text())
        return;
    // Guard 2: what is typed there now is that row's password.
    if (dialog.Text2->text().isEmpty() || !passwords::verify(dialog.Text2->text(), dialog.Text1->text()))
        return;

    // Both amounts must read as numbers before anything changes.
    const auto paid = amountOf(m_ui.DBCombo2->text());
    const auto taken = amountOf(m_ui.DBCombo3->text());
    if (!paid) {
        m_services.messages.inform(QStringLiteral("支出「%1」不是數字，請重新選取支出。").arg(m_ui.DBCombo2->text()));
        return;
    }
    if (!taken) {
        m_services.messages.inform(QStringLiteral("收到「%1」不是數字，請重新選取收到。").arg(m_ui.DBCombo3->text()));
        return;
    }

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

    // The remark names the payment when there is one, else the takings, else nothing; the text as picked.
    QString amount;
    if (*paid != 0.0)
        amount = m_ui.DBCombo2->text();
    else if (*taken != 0.0)
        amount = m_ui.DBCombo3->text();
    if (!amount.isEmpty())
        m_ui.Text18->setPlainText(plainText(m_ui.Text18) +
                                  remarks::accountEntryRemark(m_ui.DBCombo1->text(), amount, m_ui.Text17->text()));

    const QString member = m_ui.Text19->text(); // before the refresh shows another row
    // The daily-sheet row and the member's remark are one entry: one transaction.
    RecordCursor::writeTogether({m_ui.Data3, m_ui.Data2});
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
