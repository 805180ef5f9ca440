#include "account/Form33.h"

#include "account/PointsMemory.h"
#include "data/RecordCursor.h"
#include "data/Schema.h"
#include "data/Shop.h"
#include "shop/CounterRules.h"
#include "shop/RemarksLog.h"
#include "widgets/BoundFields.h"
#include "widgets/NavigationBar.h"
#include "widgets/Twips.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <variant>

namespace osmira {

namespace {

void place(QWidget* w, int left, int top, int width, int height)
{
    twips::place(w, {left, top, width, height});
}

} // namespace

Form33::Form33(const Services& services, PointsMemory& memory, QWidget* parent)
    : QWidget(parent, Qt::Window), m_services(services), m_memory(memory)
{
    setObjectName(QStringLiteral("Form33"));
    setWindowTitle(QStringLiteral("點數計算"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(twips::toPixels(4680), twips::toPixels(2130));

    auto& ui = m_ui;
    ui.cardTypes = new RecordCursor(services.db, QString::fromUtf8(schema::kOptions), this);
    ui.cardTypes->open();
    ui.cardTypeBar = new NavigationBar(*ui.cardTypes, QStringLiteral("Data1"), this);
    ui.cardTypeBar->setObjectName(QStringLiteral("Data1"));
    place(ui.cardTypeBar, 720, 0, 1215, 375);
    connect(ui.cardTypeBar, &NavigationBar::failed, this, [this](const QString& m) { m_services.messages.inform(m); });

    auto label = [this](const char* name, const QString& caption, int left, int top, int width, int height) {
        auto* l = new QLabel(caption, this);
        l->setObjectName(QString::fromLatin1(name));
        l->setWordWrap(true);
        place(l, left, top, width, height);
        return l;
    };
    QLabel* note = label("Label11", QStringLiteral("請捲動選取卡別"), 2160, 120, 1455, 255);
    setForegroundColour(note, QColor(0xFF, 0x00, 0x00));
    label("Label3", QStringLiteral("繳費"), 240, 480, 375, 255);
    label("Label10", QStringLiteral("元"), 2040, 480, 255, 255);
    label("Label1", QStringLiteral("每支"), 240, 840, 375, 255);
    label("Label5", QStringLiteral("元"), 2040, 960, 255, 255);
    label("Label9", QStringLiteral("加片"), 240, 1200, 495, 255);
    label("Label4", QStringLiteral("點數"), 240, 1560, 375, 255);
    label("Label8", QStringLiteral("限期"), 2760, 480, 375, 255);
    label("Label6", QStringLiteral("每天最多"), 2760, 840, 735, 255);
    label("Label7", QStringLiteral("每次最多"), 2760, 1200, 855, 255);

    // The card type's fee and price per film follow the row the clerk scrolls to; nobody edits them here.
    auto shown = [this](QLineEdit*& box, const char* name, const QString& column, int left, int top) {
        box = new QLineEdit(this);
        box->setObjectName(QString::fromLatin1(name));
        box->setReadOnly(true);
        place(box, left, top, 1215, 285);
        bindField(*m_ui.cardTypes, column, box);
    };
    shown(ui.feeEdit, "Text2", schema::options::kCardFee, 720, 480);
    shown(ui.pricePerFilmEdit, "Text3", schema::options::kPricePerFilm, 720, 720);

    // The plan's values are picked one by one from whole lists; they do not follow the row shown.
    auto combo = [this](ListCombo*& box, const char* name, const QString& listColumn, int left, int top, int width) {
        box = new ListCombo(this);
        box->setObjectName(QString::fromLatin1(name));
        place(box, left, top, width, 315);
        box->fill(*m_ui.cardTypes, listColumn);
    };
    combo(ui.bonusFilmsCombo, "DBCombo3", schema::options::kBonusFilms, 720, 1080, 1215);
    combo(ui.periodCombo, "DBCombo4", schema::options::kPeriod, 3480, 360, 735);
    combo(ui.mostPerDayCombo, "DBCombo5", schema::options::kMostPerDay, 3480, 720, 735);
    combo(ui.mostPerVisitCombo, "DBCombo6", schema::options::kMostPerVisit, 3480, 1080, 735);

    ui.pointsEdit = new QLineEdit(this);
    ui.pointsEdit->setObjectName(QStringLiteral("Text1"));
    place(ui.pointsEdit, 720, 1440, 1215, 285);

    auto button = [this](QPushButton*& b, const char* name, const QString& caption, int left) {
        b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false); // neither Enter nor Esc presses a button here
        place(b, left, 1440, 855, 375);
    };
    button(ui.computeButton, "Command1", QStringLiteral("計算"), 2400);
    button(ui.confirmButton, "Command2", QStringLiteral("確定"), 3360);

    const QList<QWidget*> order = {ui.pointsEdit,        ui.computeButton, ui.confirmButton,
                                   ui.bonusFilmsCombo,   ui.periodCombo,   ui.mostPerDayCombo,
                                   ui.mostPerVisitCombo, ui.feeEdit,       ui.pricePerFilmEdit};
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    ui.pointsEdit->setFocus(Qt::OtherFocusReason);

    connect(ui.computeButton, &QPushButton::clicked, this, &Form33::compute);
    connect(ui.confirmButton, &QPushButton::clicked, this, &Form33::confirm);
}

Form33::~Form33() = default;

void Form33::compute()
{
    // Anything unreadable is refused before the points box or the stored result change.
    const auto points =
        counter::planPoints(m_ui.bonusFilmsCombo->text(), m_ui.feeEdit->text(), m_ui.pricePerFilmEdit->text());
    if (const auto* refused = std::get_if<counter::Refusal>(&points)) {
        m_services.messages.inform(refused->message);
        return;
    }
    m_ui.pointsEdit->setText(std::get<QString>(points));
    m_memory.result = m_ui.pointsEdit->text();
}

void Form33::confirm()
{
    // With nothing computed in this run there are no points to give: writing the empty text would erase
    // the member's balance. Nothing changes and the calculator stays open for "計算".
    if (!m_memory.result) {
        m_services.messages.inform(QStringLiteral("請先按「計算」算出點數，再按「確定」。"));
        return;
    }
    // The stored result, not what may have been typed over the points box since; the period is the combo's value.
    emit confirmed(
        m_memory.result.value_or(QString()),
        remarks::planRemark(m_ui.mostPerDayCombo->text(), m_ui.mostPerVisitCombo->text(), m_ui.periodCombo->value()));
    close();
}

void Form33::closeEvent(QCloseEvent* event)
{
    m_ui.cardTypeBar->closeCursor();
    event->accept();
}

} // namespace osmira
