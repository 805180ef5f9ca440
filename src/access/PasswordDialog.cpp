/*
 * Lays out a password dialog from a PasswordDialogDesign and runs its sign-in. The constructor
 * opens a cursor on the options table, binds the locked name box and the hidden stored-password
 * box to the design's columns, and wires the buttons. "登入" hands the shown name, the shown hash
 * and the typed text to staffPasswordCheck. On a pass it emits passed and closes, unless the
 * design keeps it open. Every close, by button or by close box, closes the cursor in closeEvent.
 */
#include "access/PasswordDialog.h"

#include "access/PasswordCheck.h"
#include "data/RecordCursor.h"
#include "data/Schema.h"
#include "data/Shop.h"
#include "widgets/BoundFields.h"
#include "widgets/NavigationBar.h"
#include "widgets/Twips.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace osmira {

// Qt::Window makes it a top-level window even when it has a parent.
PasswordDialog::PasswordDialog(const Services& services, const PasswordDialogDesign& design, QWidget* parent)
    : QWidget(parent, Qt::Window), m_services(services), m_design(design)
{
    setObjectName(design.objectName);
    setWindowTitle(design.caption);
    // Closing destroys the dialog, so no pointer to it may be used after close().
    setAttribute(Qt::WA_DeleteOnClose);
    resize(twips::toPixels(design.inner.width()), twips::toPixels(design.inner.height()));
    // With no screenPlace, the window is left where the platform puts it.
    if (design.screenPlace)
        move(twips::point(design.screenPlace->x(), design.screenPlace->y()));

    m_ui.people = new RecordCursor(services.db, QString::fromUtf8(schema::kOptions), this);
    m_ui.people->open();

    m_ui.navigationBar = new NavigationBar(*m_ui.people, QStringLiteral("Data1"), this);
    m_ui.navigationBar->setObjectName(QStringLiteral("Data1"));
    twips::place(m_ui.navigationBar, design.data1);
    // When the bar is hidden, the clerk cannot move the cursor, so the dialog stays on the row the
    // cursor opened on.
    m_ui.navigationBar->setVisible(design.navigationShown);
    connect(m_ui.navigationBar, &NavigationBar::failed, this,
            [this](const QString& m) { m_services.messages.inform(m); });

    for (const auto& l : design.labels) {
        auto* label = new QLabel(l.caption, this);
        label->setObjectName(l.name);
        twips::place(label, l.place);
        label->setWordWrap(true);
        if (l.red)
            setForegroundColour(label, QColor(0xFF, 0x00, 0x00));
        m_ui.labels.push_back(label);
    }

    m_ui.nameEdit = new QLineEdit(this);
    m_ui.nameEdit->setObjectName(QStringLiteral("Text3"));
    m_ui.nameEdit->setReadOnly(true);
    twips::place(m_ui.nameEdit, design.text3);
    bindField(*m_ui.people, design.nameColumn, m_ui.nameEdit);

    m_ui.typedPasswordEdit = new QLineEdit(this);
    m_ui.typedPasswordEdit->setObjectName(QStringLiteral("Text1"));
    m_ui.typedPasswordEdit->setEchoMode(QLineEdit::Password);
    m_ui.typedPasswordEdit->setStyleSheet(QStringLiteral("lineedit-password-character: 42")); // "*"
    // With the input method off and these hints set, keys go straight into the hidden text, with
    // no composition window or suggestions.
    m_ui.typedPasswordEdit->setAttribute(Qt::WA_InputMethodEnabled, false);
    m_ui.typedPasswordEdit->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    // "MS Sans Serif" is mapped to Liberation Sans or DejaVu Sans by installFontSubstitutions.
    QFont typedFont(QStringLiteral("MS Sans Serif"));
    typedFont.setPointSizeF(9.75);
    m_ui.typedPasswordEdit->setFont(typedFont);
    twips::place(m_ui.typedPasswordEdit, design.text1);

    m_ui.storedPasswordEdit = new QLineEdit(this);
    m_ui.storedPasswordEdit->setObjectName(QStringLiteral("Text2"));
    // Hidden but still bound, it holds the hash that checkPassword and typedPasswordMatches read.
    m_ui.storedPasswordEdit->setVisible(false);
    twips::place(m_ui.storedPasswordEdit, design.text2);
    bindField(*m_ui.people, design.passwordColumn, m_ui.storedPasswordEdit);

    m_ui.signInButton = new QPushButton(QStringLiteral("登入"), this);
    m_ui.signInButton->setObjectName(QStringLiteral("Command1"));
    // Without auto-default, Enter in the text boxes presses neither button.
    m_ui.signInButton->setAutoDefault(false);
    twips::place(m_ui.signInButton, design.command1);
    m_ui.cancelButton = new QPushButton(QStringLiteral("取消"), this);
    m_ui.cancelButton->setObjectName(QStringLiteral("Command2"));
    m_ui.cancelButton->setAutoDefault(false);
    twips::place(m_ui.cancelButton, design.command2);

    // Tab order as designed; the navigation bar, labels and the hidden password take no focus.
    QWidget* previous = nullptr;
    // A name with no matching direct child is skipped, and the chain goes on from the last one
    // found. For example, Text3, Missing, Text1 gives Text3 then Text1.
    for (const QString& name : design.focusOrder) {
        auto* w = findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
        if (w && previous)
            setTabOrder(previous, w);
        previous = w ? w : previous;
    }
    if (auto* first = findChild<QWidget*>(design.firstFocus, Qt::FindDirectChildrenOnly))
        first->setFocus(Qt::OtherFocusReason);

    connect(m_ui.signInButton, &QPushButton::clicked, this, &PasswordDialog::signIn);
    // close() runs closeEvent, which closes the cursor; WA_DeleteOnClose then frees the dialog.
    connect(m_ui.cancelButton, &QPushButton::clicked, this, &QWidget::close);
}

PasswordDialog::~PasswordDialog() = default;

bool PasswordDialog::checkPassword()
{
    // The name and hash are read from the boxes before staffPasswordCheck's find moves the cursor,
    // so the check uses the row shown when "登入" was pressed.
    return staffPasswordCheck(*m_ui.people, m_design.nameColumn,
                              {m_ui.typedPasswordEdit->text(), m_ui.storedPasswordEdit->text(), m_ui.nameEdit->text()});
}

QString PasswordDialog::shownName() const
{
    return m_ui.nameEdit->text();
}

// This check does no find, so the cursor and the boxes stay as they are.
bool PasswordDialog::typedPasswordMatches() const
{
    return osmira::typedPasswordMatches(m_ui.storedPasswordEdit->text(), m_ui.typedPasswordEdit->text());
}

void PasswordDialog::signIn()
{
    try {
        // A failed check returns with no message and leaves the typed password in its box.
        if (!checkPassword())
            return;
        // Announce first: the sign-in's window must open before this one closes, or the run would end
        // with no window left.
        emit passed(m_ui.nameEdit->text());
        // The re-verification design sets closeOnPass to false, so it stays open after passed.
        if (m_design.closeOnPass)
            close();
    } catch (const DataError& e) {
        m_services.messages.inform(e.message());
    }
}

void PasswordDialog::closeEvent(QCloseEvent* event)
{
    m_ui.navigationBar->closeCursor();
    event->accept();
}

} // namespace osmira
