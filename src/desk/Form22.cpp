#include "desk/Form22.h"

#include "access/AccessDesigns.h"
#include "access/PasswordDialog.h"
#include "account/Form33.h"
#include "account/PointsMemory.h"
#include "data/RecordCursor.h"
#include "data/Schema.h"
#include "data/Shop.h"
#include "desk/DeskDesign.h"
#include "desk/OpenDialogs.h"
#include "widgets/BoundFields.h"
#include "widgets/FlatFaceStyle.h"
#include "widgets/Twips.h"

#include <QCloseEvent>
#include <QDebug>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QSysInfo>

#include <algorithm>

namespace osmira {

namespace {

QFont shopFont(const QString& family, double points, bool italic = false, bool underline = false)
{
    QFont f(family);
    f.setPointSizeF(points);
    f.setItalic(italic);
    f.setUnderline(underline);
    return f;
}

// A button whose caption wraps inside it, as the tall, narrow 設定登入 button stands its four characters
// one above the other; the caption text itself stays as designed.
class WrappingButton : public QPushButton {
public:
    WrappingButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        option.text.clear();
        painter.drawControl(QStyle::CE_PushButton, option);
        const QRect inside = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
        painter.drawText(inside, Qt::AlignCenter | Qt::TextWordWrap, text());
    }
};

// The shop's picture: a strip of film over a clapperboard, drawn rather than shipped as a file.
QPixmap shopPicture(const QSize& size)
{
    QPixmap pixmap(size);
    pixmap.fill(QColor(0x20, 0x28, 0x48));
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = size.width(), h = size.height();
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor(0x30, 0x40, 0x78));
    sky.setColorAt(1, QColor(0x10, 0x14, 0x28));
    p.fillRect(pixmap.rect(), sky);

    // The film strip across the top.
    const QRectF strip(0, h * 0.08, w, h * 0.26);
    p.fillRect(strip, QColor(0x18, 0x18, 0x18));
    p.setBrush(QColor(0xF0, 0xE6, 0xC8));
    p.setPen(Qt::NoPen);
    const double hole = strip.height() * 0.16;
    for (double x = hole; x < w; x += hole * 2.2) {
        p.drawRoundedRect(QRectF(x, strip.top() + hole * 0.5, hole, hole), 2, 2);
        p.drawRoundedRect(QRectF(x, strip.bottom() - hole * 1.5, hole, hole), 2, 2);
    }
    const QColor frames[] = {kSaveMarkColour, QColor(0xFF, 0xC0, 0xFF), QColor(0xFF, 0x80, 0x80),
                             QColor(0xC0, 0xE0, 0xFF)};
    // Four frames with equal margins at both ends of the strip.
    const double margin = w * 0.06, gap = w * 0.03;
    const double frameW = (w - 2 * margin - 3 * gap) / 4;
    for (int i = 0; i < 4; ++i) {
        p.setBrush(frames[i]);
        p.drawRect(QRectF(margin + i * (frameW + gap), strip.top() + hole * 2.1, frameW, strip.height() - hole * 4.2));
    }

    // The clapperboard.
    const QRectF board(w * 0.22, h * 0.48, w * 0.56, h * 0.42);
    p.setBrush(QColor(0x10, 0x10, 0x10));
    p.drawRect(board);
    QPainterPath clapper;
    clapper.addRect(QRectF(board.left(), board.top() - h * 0.09, board.width(), h * 0.08));
    p.save();
    p.translate(board.left(), board.top());
    p.rotate(-12);
    p.translate(-board.left(), -board.top());
    p.setBrush(QColor(0xF8, 0xF8, 0xF8));
    p.drawPath(clapper);
    p.setBrush(QColor(0x10, 0x10, 0x10));
    for (int i = 0; i < 6; i += 2)
        p.drawRect(QRectF(board.left() + i * board.width() / 6, board.top() - h * 0.09, board.width() / 6, h * 0.08));
    p.restore();
    p.setPen(QPen(QColor(0xF8, 0xF8, 0xF8), 1.5));
    p.drawLine(QPointF(board.left(), board.top() + board.height() / 3),
               QPointF(board.right(), board.top() + board.height() / 3));
    p.setFont(shopFont(QStringLiteral("標楷體"), 12));
    p.drawText(board.adjusted(0, board.height() / 3, 0, 0), Qt::AlignCenter, QStringLiteral("Osmira"));
    return pixmap;
}

} // namespace

Form22::Form22(const Services& services, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint), m_services(services),
      m_deskName(QSysInfo::machineHostName()), m_points(std::make_unique<PointsMemory>())
{
    const WindowDesign& design = form22Design();
    setObjectName(design.name);
    setWindowTitle(design.caption);
    setFont(shopFont(design.font.family, design.font.points));
    setAutoFillBackground(true);
    buildLayout();
    showFaceColoursFlat(this); // each face colour set on a button shows exactly, flat
    wireHandlers();
}

Form22::~Form22() = default;

void Form22::buildLayout()
{
    const WindowDesign& design = form22Design();
    QHash<QString, RecordCursor*> cursors;
    for (const CursorDesign& d : design.cursors) {
        auto* cursor = new RecordCursor(m_services.db, d.table, this);
        cursor->setObjectName(d.name);
        cursor->open();
        cursors.insert(d.name, cursor);
        m_ui.*d.keep = cursor;
    }

    QHash<QString, QWidget*> made;
    for (const ControlDesign& c : design.controls) {
        QWidget* w = makeControl(c, cursors);
        w->setObjectName(c.name);
        if (!c.font.family.isEmpty())
            w->setFont(shopFont(c.font.family, c.font.points, c.font.italic, c.font.underline));
        twips::place(w, c.place);
        if (c.hidden)
            w->setVisible(false);
        made.insert(c.name, w);
        if (c.keep)
            c.keep(m_ui, w);
    }

    // Tab order as designed; hidden controls are passed over while hidden.
    for (qsizetype i = 1; i < design.tabOrder.size(); ++i)
        setTabOrder(made.value(design.tabOrder[i - 1]), made.value(design.tabOrder[i]));

    auto& ui = m_ui;
    ui.rentalScanButton->setDefault(true); // Enter presses it (see keyPressEvent)

    // The three rental-period boxes feed one value: what they show, as typed, is what the rules take.
    const std::pair<QLineEdit*, QString counter::RentalPeriods::*> periods[] = {
        {ui.newFilmPeriodEdit, &counter::RentalPeriods::newFilmPeriod},
        {ui.newFilmDaysEdit, &counter::RentalPeriods::newFilmDays},
        {ui.oldFilmDaysEdit, &counter::RentalPeriods::oldFilmDays}};
    for (const auto& [box, setting] : periods) {
        m_periods.*setting = box->text();
        connect(box, &QLineEdit::textChanged, this,
                [this, setting](const QString& text) { m_periods.*setting = text; });
    }
}

QWidget* Form22::makeControl(const ControlDesign& c, const QHash<QString, RecordCursor*>& cursors)
{
    RecordCursor* bound = cursors.value(c.cursor);
    switch (c.kind) {
    case ControlDesign::Kind::TextBox: {
        auto* box = new QLineEdit(this);
        if (bound)
            bindField(*bound, c.column, box);
        else
            box->setText(c.caption);
        box->setReadOnly(c.locked);
        return box;
    }
    case ControlDesign::Kind::MultiLineBox: {
        auto* box = new LogBox(this);
        box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        box->setTabChangesFocus(true);
        bindField(*bound, c.column, box);
        box->setReadOnly(c.locked);
        return box;
    }
    case ControlDesign::Kind::ListCombo: {
        auto* box = new ListCombo(this);
        box->fill(*cursors.value(c.listCursor), c.listColumn);
        box->bind(*bound, c.column);
        box->setLocked(c.locked);
        return box;
    }
    case ControlDesign::Kind::Button:
    case ControlDesign::Kind::PlainButton: {
        auto* b = new WrappingButton(c.caption, this);
        b->setAutoDefault(false);
        if (c.face.isValid()) {
            QPalette p = b->palette();
            p.setColor(QPalette::Button, c.face);
            b->setPalette(p);
        }
        return b;
    }
    case ControlDesign::Kind::OptionButton:
        return new QRadioButton(c.caption, this);
    case ControlDesign::Kind::Label: {
        auto* l = new QLabel(c.caption, this);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        l->setWordWrap(true); // narrow labels stand their two characters one above the other
        if (c.text.isValid())
            setForegroundColour(l, c.text);
        if (c.background.isValid()) {
            QPalette p = l->palette();
            p.setColor(QPalette::Window, c.background);
            l->setPalette(p);
            l->setAutoFillBackground(true);
        }
        return l;
    }
    case ControlDesign::Kind::Picture: {
        auto* picture = new QLabel(this);
        picture->setFrameShape(QFrame::Panel);
        picture->setFrameShadow(QFrame::Sunken);
        twips::place(picture, c.place); // the picture is drawn to the size of its frame
        picture->setPixmap(shopPicture(picture->contentsRect().size()));
        picture->setFocusPolicy(Qt::StrongFocus); // a picture box takes its turn in the Tab order
        return picture;
    }
    }
    return nullptr;
}

void Form22::wireHandlers()
{
    auto& ui = m_ui;
    connect(ui.lookUpNumberButton, &QPushButton::clicked, this, [this] { guarded([this] { lookUpByNumber(); }); });
    connect(ui.lookUpTelephoneButton, &QPushButton::clicked, this,
            [this] { guarded([this] { lookUpByTelephone(); }); });
    connect(ui.saveButton, &QPushButton::clicked, this, [this] { guarded([this] { saveCustomer(); }); });
    connect(ui.rentalScanButton, &QPushButton::clicked, this, [this] { guarded([this] { rentalScan(); }); });
    connect(ui.returnScanButton, &QPushButton::clicked, this, [this] { guarded([this] { returnScan(); }); });
    connect(ui.deductDaysButton, &QPushButton::clicked, this, [this] { guarded([this] { deductDays(); }); });
    connect(ui.newEntryButton, &QPushButton::clicked, this, [this] { guarded([this] { askNewEntry(); }); });
    connect(ui.saveEntryButton, &QPushButton::clicked, this, [this] { guarded([this] { saveEntryWithPoints(); }); });
    connect(ui.settingsSignInButton, &QPushButton::clicked, this,
            [this] { guarded([this] { openSettingsSignIn(); }); });
    for (RecordCursor* cursor : {ui.films, ui.customers, ui.dailySheet})
        connect(cursor, &RecordCursor::wrote, this, [this] { ++m_writes; });
    ui.returnDateOption->installEventFilter(this);
    ui.saveButton->installEventFilter(this);
    for (QPlainTextEdit* log : {ui.rentalsLogEdit, ui.returnsLogEdit, ui.remarksEdit})
        log->installEventFilter(this);
}

void Form22::guarded(const std::function<void()>& handler)
{
    const quint64 writesBefore = m_writes;
    try {
        // A write the server never confirmed is settled first: the clerk sees what the server holds before
        // doing anything more, so a scan that did land is not made again.
        if (!settleFirst())
            return;
        handler();
    } catch (const DataError& e) {
        // The server went away after part of this action was written (a scan of the chain, an account entry
        // before it is brought into view): that part is in the shop, and the clerk must not do it again.
        if (e.kind() == DataError::Kind::Unreachable && !e.mayHaveLanded() && m_writes != writesBefore)
            m_services.messages.inform(
                QStringLiteral("與%1的連線中斷。這次動作中已經完成的部分已經存入，就是畫面上看到的，請不要重做；"
                               "之後的部分沒有完成。下次動作時會重新連線。")
                    .arg(m_services.db.store().description()));
        else
            m_services.messages.inform(e.message());
    } catch (const std::exception& e) {
        // The library's own words are English and mean nothing to the clerk: they go to the log.
        qWarning().noquote() << QStringLiteral("osmira: %1").arg(QString::fromUtf8(e.what()));
        m_services.messages.inform(QStringLiteral("資料庫發生了未預期的錯誤，剛才的動作沒有完成。"));
    }
}

bool Form22::settleFirst()
{
    const QString description = m_services.db.store().description();
    std::optional<RecordCursor::Settled> settled;
    try {
        settled = RecordCursor::settle({m_ui.films, m_ui.customers, m_ui.dailySheet});
    } catch (const DataError& e) {
        // Nobody to ask: the action stays unknown, and is asked about again at the next press, before anything.
        qWarning().noquote() << QStringLiteral("osmira: %1: %2").arg(description, e.detail());
        m_services.messages.inform(
            QStringLiteral(
                "無法向%1確認上次的動作，仍無法確定它是否已經存入。剛才按下的動作沒有執行；下次動作時會再確認，"
                "在那之前請不要重做。")
                .arg(description));
        return false;
    }
    if (!settled)
        return true;
    // The screen shows what the server holds, the member as stored; the press that asked is not carried out, so
    // that the clerk looks at the screen before going on.
    const QString told = QStringLiteral("上次無法確定是否存入的動作");
    const QString after =
        QStringLiteral("畫面已顯示%1上的資料。剛才按下的動作沒有執行，請看過畫面後再按一次。").arg(description);
    m_services.messages.inform(*settled == RecordCursor::Settled::Landed
                                   ? told + QStringLiteral("已經存入，請不要重做；") + after
                                   : told + QStringLiteral("沒有存入，需要時請再做一次；") + after);
    return false;
}

bool Form22::eventFilter(QObject* watched, QEvent* event)
{
    // Any mouse button on Option1 stamps the return date; choosing it with the keyboard does not.
    if (watched == m_ui.returnDateOption && event->type() == QEvent::MouseButtonPress)
        guarded([this] { stampReturnDate(); });
    // LostFocus means the focus moved on inside the desk; switching to another window and back does not.
    // In the logs too, Enter presses the default button; Ctrl+Enter is how a clerk breaks a line there.
    if (event->type() == QEvent::KeyPress &&
        (watched == m_ui.rentalsLogEdit || watched == m_ui.returnsLogEdit || watched == m_ui.remarksEdit)) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            auto* log = static_cast<QPlainTextEdit*>(watched);
            if (!key->modifiers().testFlag(Qt::ControlModifier))
                m_ui.rentalScanButton->click();
            else if (!log->isReadOnly())
                static_cast<LogBox*>(log)->breakLine();
            return true;
        }
    }
    if (watched == m_ui.saveButton && event->type() == QEvent::FocusOut &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::ActiveWindowFocusReason)
        clearSaveMark();
    return QWidget::eventFilter(watched, event);
}

void Form22::keyPressEvent(QKeyEvent* event)
{
    // Command1 is the window's default button: Enter presses it, unless another button has the focus.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        auto* focused = qobject_cast<QPushButton*>(focusWidget());
        (focused ? focused : m_ui.rentalScanButton)->click();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Form22::printLine(const QString& text)
{
    // Only the new line's band is painted anew; a line wider than the strip runs on to the right.
    const int lineHeight = QFontMetrics(font()).height();
    const int top = static_cast<int>(m_printed.size()) * lineHeight;
    m_printed << text;
    if (top < height())
        update(0, top, width(), lineHeight);
}

void Form22::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    // The print column: one line each, from the top-left, never clipped at Line1. Only the lines in the
    // region being painted are drawn; the column may hold far more than the window shows.
    p.setFont(font());
    p.setPen(Qt::black);
    const QFontMetrics metrics(font());
    const int lineHeight = metrics.height();
    const QRect dirty = event->rect();
    const qsizetype first = std::max(0, dirty.top() / lineHeight);
    const qsizetype last = std::min<qsizetype>(m_printed.size() - 1, dirty.bottom() / lineHeight);
    for (qsizetype i = first; i <= last; ++i)
        p.drawText(0, static_cast<int>(i) * lineHeight + metrics.ascent(), m_printed[i]);

    // The lines of the design lie over what was printed: a long number runs under Line1, not across it.
    p.setPen(QPen(QColor(0xFF, 0x00, 0x00), 1));
    p.drawLine(twips::point(480, 0), twips::point(480, 6840)); // Line1: edge of the print column
    p.setPen(QPen(Qt::black, 1));
    p.drawLine(twips::point(5640, 0), twips::point(5640, 6720));    // Line2
    p.drawLine(twips::point(3120, 1320), twips::point(5280, 1320)); // Line3
}

void Form22::unlockAfterSignIn(const QString& clerk)
{
    m_clerk = clerk;
    m_ui.dayCountEdit->setReadOnly(false);
    for (ListCombo* c : {m_ui.descriptionCombo, m_ui.paidOutCombo, m_ui.takenInCombo, m_ui.clerkCombo})
        c->setLocked(false);
}

void Form22::useShopSettings(const QString& shopName, const counter::RentalPeriods& periods)
{
    if (!shopName.isEmpty())
        setWindowTitle(QStringLiteral("%1 — %2").arg(form22Design().caption, shopName));
    // The boxes feed m_periods as they change, as when the settings person types into them.
    const counter::RentalPeriods desk;
    m_ui.newFilmPeriodEdit->setText(periods.newFilmPeriod.isEmpty() ? desk.newFilmPeriod : periods.newFilmPeriod);
    m_ui.newFilmDaysEdit->setText(periods.newFilmDays.isEmpty() ? desk.newFilmDays : periods.newFilmDays);
    m_ui.oldFilmDaysEdit->setText(periods.oldFilmDays.isEmpty() ? desk.oldFilmDays : periods.oldFilmDays);
}

void Form22::unlockSettings()
{
    m_ui.overdueDeductionEdit->setReadOnly(false);
    m_ui.newFilmPeriodEdit->setVisible(true);
    m_ui.newFilmPeriodEdit->setReadOnly(false);
    m_ui.newFilmPeriodLabel->setVisible(true);
    m_ui.newFilmPeriodUnit->setVisible(true);
    m_ui.newFilmDaysEdit->setReadOnly(false);
    m_ui.oldFilmDaysEdit->setReadOnly(false);
}

void Form22::openSettingsSignIn()
{
    if (auto* open = openDialog(m_form55)) {
        bringForward(open);
        return;
    }
    m_form55 = new PasswordDialog(m_services, form55Design(), this);
    connect(m_form55, &PasswordDialog::passed, this, &Form22::unlockSettings);
    m_form55->show();
}

void Form22::closeEvent(QCloseEvent* event)
{
    // Closing the desk ends the run: what the cursors still hold is written first. When that fails the
    // desk stays open with every cursor where it stood, so nothing typed is lost. All is written before any
    // cursor closes: reopening a closed one reads the file again, and a file still held by another program
    // would then throw out of this event and end the program.
    // A write whose end is unknown is settled first, never written again blind.
    if (!settleFirst()) {
        event->ignore();
        return;
    }
    try {
        RecordCursor::writeTogether({m_ui.films, m_ui.customers, m_ui.dailySheet, m_ui.options});
    } catch (const DataError& e) {
        m_services.messages.inform(e.message());
        event->ignore();
        return;
    }
    for (RecordCursor* c : {m_ui.films, m_ui.customers, m_ui.dailySheet, m_ui.options})
        c->close(); // nothing is pending any more: this writes nothing and cannot fail
    for (QWidget* dialog :
         {static_cast<QWidget*>(m_form44), static_cast<QWidget*>(m_form55), static_cast<QWidget*>(m_form33)})
        if (dialog)
            dialog->close();
    event->accept();
}

} // namespace osmira
