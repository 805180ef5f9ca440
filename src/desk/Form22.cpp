#include "desk/Form22.h"

#include "access/AccessDesigns.h"
#include "widgets/BoundFields.h"
#include "data/Database.h"
#include "account/Form33.h"
#include "desk/OpenDialogs.h"
#include "access/PasswordDialog.h"
#include "account/PointsMemory.h"
#include "data/RecordCursor.h"
#include "data/Schema.h"
#include "widgets/Twips.h"

#include <QCloseEvent>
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

const QString kWindowFont = QStringLiteral("細明體");
const QString kSans = QStringLiteral("MS Sans Serif");
const QString kKai = QStringLiteral("標楷體");

void place(QWidget* w, int left, int top, int width, int height)
{
    w->setGeometry(twips::rect(left, top, width, height));
}

void setForeground(QWidget* w, const QColor& colour)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, colour);
    w->setPalette(p);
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
    const QColor frames[] = {QColor(0xE8, 0x03, 0x00), QColor(0xFF, 0xC0, 0xFF), QColor(0xFF, 0x80, 0x80),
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
      m_points(std::make_unique<PointsMemory>())
{
    setObjectName(QStringLiteral("Form22"));
    setWindowTitle(QStringLiteral("VCD條碼-->片名"));
    setFont(shopFont(kWindowFont, 9.75));
    setAutoFillBackground(true);
    buildLayout();
    wireHandlers();
}

Form22::~Form22() = default;

void Form22::buildLayout()
{
    auto& ui = m_ui;
    ui.Data1 = new RecordCursor(m_services.db, QString::fromUtf8(schema::kFilms), this);
    ui.Data2 = new RecordCursor(m_services.db, QString::fromUtf8(schema::kCustomers), this);
    ui.Data3 = new RecordCursor(m_services.db, QString::fromUtf8(schema::kDaily), this);
    ui.Data4 = new RecordCursor(m_services.db, QString::fromUtf8(schema::kOptions), this);
    for (RecordCursor* c : {ui.Data1, ui.Data2, ui.Data3, ui.Data4})
        c->open();

    const QFont windowFont = font();
    auto line = [&](QLineEdit*& box, const char* name, RecordCursor* cursor, const QString& column, int l, int t, int w,
                    int h, const QFont& f) {
        box = new QLineEdit(this);
        box->setObjectName(QString::fromLatin1(name));
        box->setFont(f);
        place(box, l, t, w, h);
        if (cursor)
            bindField(*cursor, column, box);
    };
    auto multi = [&](QPlainTextEdit*& box, const char* name, RecordCursor* cursor, const QString& column, int l, int t,
                     int w, int h, const QFont& f) {
        box = new QPlainTextEdit(this);
        box->setObjectName(QString::fromLatin1(name));
        box->setFont(f);
        box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        box->setTabChangesFocus(true);
        place(box, l, t, w, h);
        bindField(*cursor, column, box);
    };

    // The current customer.
    line(ui.Text3, "Text3", ui.Data2, QStringLiteral("客戶"), 960, 1320, 1815, 405, shopFont(kSans, 9.75));
    line(ui.Text4, "Text4", ui.Data2, QStringLiteral("電話"), 960, 1800, 1815, 405, shopFont(kSans, 9.75));
    line(ui.Text5, "Text5", ui.Data2, QStringLiteral("姓名"), 960, 2280, 1815, 405, shopFont(kSans, 12));
    line(ui.Text12, "Text12", ui.Data2, QStringLiteral("租片日期"), 1800, 3000, 975, 315, shopFont(kSans, 8.25));
    multi(ui.Text6, "Text6", ui.Data2, QStringLiteral("租片"), 960, 3480, 4335, 975, shopFont(kSans, 8.25));
    multi(ui.Text8, "Text8", ui.Data2, QStringLiteral("還片"), 960, 4440, 4335, 855, shopFont(kSans, 8.25));
    line(ui.Text7, "Text7", ui.Data2, QStringLiteral("片數"), 3720, 1440, 615, 375, shopFont(kSans, 9.75));
    line(ui.Text9, "Text9", ui.Data2, QStringLiteral("扣取片數"), 4920, 1440, 375, 375, shopFont(kSans, 9.75));
    line(ui.Text24, "Text24", ui.Data2, QStringLiteral("天數"), 2160, 5400, 375, 375, windowFont);
    multi(ui.Text18, "Text18", ui.Data2, QStringLiteral("附註"), 960, 5880, 4335, 405, shopFont(kSans, 8.25));
    line(ui.Text10, "Text10", ui.Data2, QStringLiteral("地址"), 960, 6360, 4335, 360, shopFont(kSans, 9.75));
    ui.Text7->setReadOnly(true);
    ui.Text9->setReadOnly(true);
    ui.Text24->setReadOnly(true);
    ui.Text18->setReadOnly(true);

    // The current film.
    line(ui.Text1, "Text1", ui.Data1, QStringLiteral("條碼"), 3720, 240, 1575, 285, shopFont(kSans, 8.25));
    line(ui.Text2, "Text2", ui.Data1, QStringLiteral("片名"), 3720, 600, 1575, 285, shopFont(kSans, 8.25));
    line(ui.Text11, "Text11", ui.Data1, QStringLiteral("計片點數"), 3720, 960, 255, 285, shopFont(kSans, 8.25));
    line(ui.Text20, "Text20", ui.Data1, QStringLiteral("DVD or VCD"), 3960, 960, 615, 285, windowFont);
    line(ui.Text13, "Text13", ui.Data1, QStringLiteral("租約天數"), 4560, 960, 375, 285, windowFont);
    line(ui.Text16, "Text16", ui.Data1, QStringLiteral("出片日期"), 5400, 600, 1335, 285, windowFont);
    ui.Text16->setVisible(false);

    // The current daily-sheet entry.
    line(ui.Text19, "Text19", ui.Data3, QStringLiteral("客戶"), 5880, 4080, 1215, 285, shopFont(kSans, 8.25));
    line(ui.Text15, "Text15", ui.Data3, QStringLiteral("電話"), 5880, 4680, 1215, 285, shopFont(kSans, 8.25));
    line(ui.Text17, "Text17", ui.Data3, QStringLiteral("日期"), 5880, 5280, 1215, 285, shopFont(kSans, 8.25));
    for (QLineEdit* box : {ui.Text19, ui.Text15, ui.Text17})
        box->setReadOnly(true);

    // Rental-period settings: unbound, design values at every start.
    line(ui.Text14, "Text14", nullptr, {}, 4440, 1920, 495, 285, windowFont);
    line(ui.Text21, "Text21", nullptr, {}, 4440, 2280, 495, 285, windowFont);
    line(ui.Text22, "Text22", nullptr, {}, 4440, 2640, 495, 285, windowFont);
    ui.Text14->setText(QStringLiteral("30"));
    ui.Text21->setText(QStringLiteral("2"));
    ui.Text22->setText(QStringLiteral("3"));
    for (QLineEdit* box : {ui.Text14, ui.Text21, ui.Text22})
        box->setReadOnly(true);
    ui.Text14->setVisible(false);

    // List combos: the options table's lists, bound to the daily sheet, locked until a clerk signs in.
    auto combo = [&](ListCombo*& box, const char* name, int top, const QString& listColumn, const QString& bound) {
        box = new ListCombo(this);
        box->setObjectName(QString::fromLatin1(name));
        place(box, 7680, top, 1455, 360);
        box->fill(*ui.Data4, listColumn);
        box->bind(*ui.Data3, bound);
        box->setLocked(true);
    };
    combo(ui.DBCombo3, "DBCombo3", 3840, QStringLiteral("收到"), QStringLiteral("收到"));
    combo(ui.DBCombo2, "DBCombo2", 4320, QStringLiteral("支出"), QStringLiteral("支出"));
    combo(ui.DBCombo1, "DBCombo1", 4800, QStringLiteral("選項"), QStringLiteral("說明"));
    combo(ui.DBCombo4, "DBCombo4", 5280, QStringLiteral("員工姓名"), QStringLiteral("員工姓名"));

    // Buttons; all but Command10 show their face colour.
    auto button = [&](QPushButton*& b, const char* name, const QString& caption, int l, int t, int w, int h,
                      const QColor& face, const QFont& f) {
        b = new WrappingButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setFont(f);
        b->setAutoDefault(false);
        place(b, l, t, w, h);
        if (face.isValid()) {
            QPalette p = b->palette();
            p.setColor(QPalette::Button, face);
            b->setPalette(p);
        }
    };
    button(ui.Command2, "Command2", QStringLiteral("查詢客戶"), 960, 240, 1815, 375, QColor(0xFF, 0xC0, 0xFF),
           shopFont(kKai, 12));
    button(ui.Command3, "Command3", QStringLiteral("查詢電話"), 960, 720, 1815, 375, QColor(0xE0, 0xE0, 0xE0),
           shopFont(kKai, 12));
    button(ui.Command1, "Command1", QStringLiteral("租片請掃描條碼"), 3120, 3000, 2175, 375, QColor(0xFF, 0x80, 0x80),
           shopFont(kKai, 12));
    button(ui.Command10, "Command10", QStringLiteral("設定登入"), 5280, 1920, 375, 975, QColor(), windowFont);
    button(ui.Command4, "Command4", QStringLiteral("減"), 1800, 5400, 375, 375, QColor(0xFF, 0xC0, 0xC0),
           shopFont(kSans, 9.75));
    button(ui.Command6, "Command6", QStringLiteral("還片請掃描"), 2880, 5400, 1575, 375, QColor(0xFF, 0x80, 0x80),
           shopFont(kKai, 12));
    button(ui.Command5, "Command5", QStringLiteral("儲存"), 4680, 5400, 615, 375, QColor(0xFF, 0x80, 0x80),
           shopFont(kKai, 12));
    button(ui.Command7, "Command7", QStringLiteral("該帳新增"), 5880, 5760, 1215, 375, QColor(0xFF, 0xC0, 0xFF),
           shopFont(QStringLiteral("新細明體"), 11.25));
    button(ui.Command8, "Command8", QStringLiteral("儲存+點數"), 7680, 5760, 1455, 375, QColor(0xFF, 0xC0, 0xFF),
           shopFont(kSans, 9.75));
    ui.Command1->setDefault(true); // Enter presses it (see keyPressEvent)

    ui.Option1 = new QRadioButton(QStringLiteral("還片日期"), this);
    ui.Option1->setObjectName(QStringLiteral("Option1"));
    ui.Option1->setFont(shopFont(kSans, 9.75));
    place(ui.Option1, 600, 5400, 1215, 375);

    // Labels.
    auto label = [&](QLabel*& l, const char* name, const QString& caption, int left, int top, int w, int h,
                     const QFont& f) {
        l = new QLabel(caption, this);
        l->setObjectName(QString::fromLatin1(name));
        l->setFont(f);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        l->setWordWrap(true); // narrow labels stand their two characters one above the other
        place(l, left, top, w, h);
    };
    const QFont sans = shopFont(kSans, 9.75);
    const QFont small = shopFont(kSans, 8.25);
    const QFont underlined = shopFont(kSans, 8.25, false, true);
    label(ui.Label3, "Label3", QStringLiteral("客戶"), 600, 1200, 255, 495, sans);
    label(ui.Label4, "Label4", QStringLiteral("電話"), 600, 1800, 375, 495, sans);
    label(ui.Label5, "Label5", QStringLiteral("姓名"), 600, 2400, 255, 495, sans);
    label(ui.Label13, "Label13", QStringLiteral("最後租片日期"), 600, 3000, 1095, 255, small);
    label(ui.Label6, "Label6", QStringLiteral("租片"), 600, 3720, 255, 615, sans);
    label(ui.Label8, "Label8", QStringLiteral("還片"), 600, 4680, 255, 615, sans);
    label(ui.Label20, "Label20", QStringLiteral("附註"), 600, 5880, 255, 495, windowFont);
    label(ui.Label9, "Label9", QStringLiteral("住址"), 600, 6360, 255, 495, sans);
    label(ui.Label1, "Label1", QStringLiteral("條碼"), 3120, 240, 615, 255, sans);
    label(ui.Label2, "Label2", QStringLiteral("片名"), 3120, 600, 615, 255, sans);
    label(ui.Label10, "Label10", QStringLiteral("計片"), 3120, 960, 495, 375, sans);
    label(ui.Label23[0], "Label23_0", QStringLiteral("天"), 5040, 960, 255, 255, windowFont);
    label(ui.Label7, "Label7", QStringLiteral("剩餘點數"), 3120, 1440, 495, 495, sans);
    setForeground(ui.Label7, QColor(0xFF, 0x00, 0x00));
    label(ui.Label26, "Label26", QStringLiteral("逾期扣片"), 4440, 1440, 375, 375, shopFont(kWindowFont, 8.25));
    label(ui.Label14, "Label14", QStringLiteral("新片期限設定"), 3120, 1920, 1335, 255, windowFont);
    ui.Label14->setVisible(false);
    label(ui.Label23[1], "Label23_1", QStringLiteral("天"), 5040, 1920, 255, 255, windowFont);
    ui.Label23[1]->setVisible(false);
    label(ui.Label24[0], "Label24_0", QStringLiteral("新片租日"), 3120, 2280, 975, 255, windowFont);
    label(ui.Label23[3], "Label23_3", QStringLiteral("天"), 5040, 2280, 255, 255, windowFont);
    label(ui.Label24[1], "Label24_1", QStringLiteral("舊片租日"), 3120, 2640, 975, 255, windowFont);
    label(ui.Label23[2], "Label23_2", QStringLiteral("天"), 5040, 2640, 255, 255, windowFont);
    label(ui.Label25, "Label25", QStringLiteral("天"), 2520, 5520, 255, 255, windowFont);
    label(ui.Label11, "Label11", QStringLiteral("歡迎使用[tivelko]影片管理系統"), 5880, 120, 3375, 255,
          shopFont(kKai, 11.25));
    {
        QPalette p = ui.Label11->palette();
        p.setColor(QPalette::WindowText, QColor(0x80, 0x00, 0x00));
        p.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
        ui.Label11->setPalette(p);
        ui.Label11->setAutoFillBackground(true);
    }
    label(ui.Label21, "Label21", QStringLiteral("客戶"), 5880, 3840, 495, 255, underlined);
    label(ui.Label15, "Label15", QStringLiteral("收到"), 7200, 3960, 375, 255, underlined);
    label(ui.Label17, "Label17", QStringLiteral("電話"), 5880, 4440, 375, 255, underlined);
    label(ui.Label16, "Label16", QStringLiteral("支出"), 7200, 4440, 375, 255, underlined);
    label(ui.Label18, "Label18", QStringLiteral("說明"), 7200, 4920, 495, 255, underlined);
    label(ui.Label19, "Label19", QStringLiteral("日期"), 5880, 5040, 495, 255, underlined);
    label(ui.Label22, "Label22", QStringLiteral("員工"), 7200, 5400, 375, 255, shopFont(kWindowFont, 9));
    label(ui.Label12, "Label12", QStringLiteral("Osmira 影片出租櫃台 © 2026"), 5880, 6360, 3495, 255,
          shopFont(kSans, 9.75, true));
    setForeground(ui.Label12, Qt::black);

    ui.Picture1 = new QLabel(this);
    ui.Picture1->setObjectName(QStringLiteral("Picture1"));
    place(ui.Picture1, 6000, 600, 3135, 2535);
    ui.Picture1->setFrameShape(QFrame::Panel);
    ui.Picture1->setFrameShadow(QFrame::Sunken);
    ui.Picture1->setPixmap(shopPicture(ui.Picture1->contentsRect().size()));
    ui.Picture1->setFocusPolicy(Qt::StrongFocus); // a picture box takes its turn in the Tab order

    // Tab order as designed; hidden controls are passed over while hidden.
    const QList<QWidget*> order = {
        ui.Command2, ui.Text3,    ui.Text4,    ui.Text5,     ui.Text6,    ui.Command3, ui.Text7,    ui.Text8,
        ui.Text9,    ui.Text10,   ui.Command5, ui.Picture1,  ui.Text12,   ui.Text15,   ui.Text17,   ui.Text18,
        ui.Command7, ui.Command8, ui.Text19,   ui.DBCombo2,  ui.DBCombo3, ui.DBCombo1, ui.DBCombo4, ui.Text20,
        ui.Text11,   ui.Text2,    ui.Text1,    ui.Command6,  ui.Command1, ui.Text13,   ui.Option1,  ui.Text14,
        ui.Text16,   ui.Text21,   ui.Text22,   ui.Command10, ui.Text24,   ui.Command4};
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void Form22::wireHandlers()
{
    auto& ui = m_ui;
    connect(ui.Command2, &QPushButton::clicked, this, [this] { guarded([this] { lookUpByNumber(); }); });
    connect(ui.Command3, &QPushButton::clicked, this, [this] { guarded([this] { lookUpByTelephone(); }); });
    connect(ui.Command5, &QPushButton::clicked, this, [this] { guarded([this] { saveCustomer(); }); });
    connect(ui.Command1, &QPushButton::clicked, this, [this] { guarded([this] { rentalScan(); }); });
    connect(ui.Command6, &QPushButton::clicked, this, [this] { guarded([this] { returnScan(); }); });
    connect(ui.Command4, &QPushButton::clicked, this, [this] { guarded([this] { deductDays(); }); });
    connect(ui.Command7, &QPushButton::clicked, this, [this] { guarded([this] { askNewEntry(); }); });
    connect(ui.Command8, &QPushButton::clicked, this, [this] { guarded([this] { saveEntryWithPoints(); }); });
    connect(ui.Command10, &QPushButton::clicked, this, [this] { guarded([this] { openSettingsSignIn(); }); });
    ui.Option1->installEventFilter(this);
    ui.Command5->installEventFilter(this);
    for (QPlainTextEdit* log : {ui.Text6, ui.Text8, ui.Text18})
        log->installEventFilter(this);
}

void Form22::guarded(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const DataError& e) {
        m_services.messages.inform(e.message());
    } catch (const std::exception& e) {
        m_services.messages.inform(QStringLiteral("資料庫發生錯誤：%1").arg(QString::fromUtf8(e.what())));
    }
}

bool Form22::eventFilter(QObject* watched, QEvent* event)
{
    // Any mouse button on Option1 stamps the return date; choosing it with the keyboard does not.
    if (watched == m_ui.Option1 && event->type() == QEvent::MouseButtonPress)
        guarded([this] { stampReturnDate(); });
    // LostFocus means the focus moved on inside the desk; switching to another window and back does not.
    // In the logs too, Enter presses the default button; Ctrl+Enter is how a clerk breaks a line there.
    if (event->type() == QEvent::KeyPress &&
        (watched == m_ui.Text6 || watched == m_ui.Text8 || watched == m_ui.Text18)) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            auto* log = static_cast<QPlainTextEdit*>(watched);
            if (!key->modifiers().testFlag(Qt::ControlModifier))
                m_ui.Command1->click();
            else if (!log->isReadOnly())
                log->textCursor().insertBlock();
            return true;
        }
    }
    if (watched == m_ui.Command5 && event->type() == QEvent::FocusOut &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::ActiveWindowFocusReason)
        clearSaveMark();
    return QWidget::eventFilter(watched, event);
}

void Form22::keyPressEvent(QKeyEvent* event)
{
    // Command1 is the window's default button: Enter presses it, unless another button has the focus.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        auto* focused = qobject_cast<QPushButton*>(focusWidget());
        (focused ? focused : m_ui.Command1)->click();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Form22::printLine(const QString& text)
{
    m_printed << text;
    update(0, 0, width(), height());
}

void Form22::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The print column: one line each, from the top-left, never clipped at Line1.
    p.setFont(font());
    p.setPen(Qt::black);
    const QFontMetrics metrics(font());
    int y = 0;
    for (const QString& text : m_printed) {
        p.drawText(0, y + metrics.ascent(), text);
        y += metrics.height();
    }

    // The lines of the design lie over what was printed: a long number runs under Line1, not across it.
    p.setPen(QPen(QColor(0xFF, 0x00, 0x00), 1));
    p.drawLine(twips::point(480, 0), twips::point(480, 6840)); // Line1: edge of the print column
    p.setPen(QPen(Qt::black, 1));
    p.drawLine(twips::point(5640, 0), twips::point(5640, 6720));    // Line2
    p.drawLine(twips::point(3120, 1320), twips::point(5280, 1320)); // Line3
}

void Form22::unlockAfterSignIn()
{
    m_ui.Text24->setReadOnly(false);
    for (ListCombo* c : {m_ui.DBCombo1, m_ui.DBCombo2, m_ui.DBCombo3, m_ui.DBCombo4})
        c->setLocked(false);
}

void Form22::unlockSettings()
{
    m_ui.Text9->setReadOnly(false);
    m_ui.Text14->setVisible(true);
    m_ui.Text14->setReadOnly(false);
    m_ui.Label14->setVisible(true);
    m_ui.Label23[1]->setVisible(true);
    m_ui.Text21->setReadOnly(false);
    m_ui.Text22->setReadOnly(false);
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
    try {
        RecordCursor::writeTogether({m_ui.Data1, m_ui.Data2, m_ui.Data3, m_ui.Data4});
    } catch (const DataError& e) {
        m_services.messages.inform(e.message());
        event->ignore();
        return;
    }
    for (RecordCursor* c : {m_ui.Data1, m_ui.Data2, m_ui.Data3, m_ui.Data4})
        c->close(); // nothing is pending any more: this writes nothing and cannot fail
    for (QWidget* dialog :
         {static_cast<QWidget*>(m_form44), static_cast<QWidget*>(m_form55), static_cast<QWidget*>(m_form33)})
        if (dialog)
            dialog->close();
    event->accept();
}

} // namespace osmira
