// A clerk who presses anything in any order and types anything: the real desk, with the dialogs it opens, is
// driven through long seeded runs of random actions with a pool of nasty answers. Whatever happens, no exception
// leaves a handler, the desk stays up on open cursors, every notice is a Traditional-Chinese sentence, a refused
// press changed nothing, and at the end the file is whole, the options table untouched and the desk closes with
// its pending changes written.
#include "access/PasswordDialog.h"
#include "account/Form33.h"
#include "data/RecordCursor.h"
#include "data/Schema.h"
#include "desk/Form22.h"
#include "shop/ShopText.h"
#include "support/DesignNames.h"
#include "support/TestShop.h"
#include "widgets/BoundFields.h"
#include "widgets/NavigationBar.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

#include <SQLiteCpp/SQLiteCpp.h>
#include <sodium.h>

#include <functional>
#include <optional>
#include <stdexcept>

using namespace osmira;
using osmira::test::TestShop;
using Answer = MessageBox::Answer;

namespace {

const QString kOptions = QString::fromUtf8(schema::kOptions);
const QString kFilms = QString::fromUtf8(schema::kFilms);
const QString kCustomers = QString::fromUtf8(schema::kCustomers);
const QString kDaily = QString::fromUtf8(schema::kDaily);

// The shop's hashes at the cheapest work factor: every sign-in attempt verifies one, and at the desk's own
// factor a tenth of a second each would spend the run's time on hashing instead of on the clerk's actions.
QString cheapHash(const QString& password)
{
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium could not start");
    const QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, utf8.constData(), static_cast<unsigned long long>(utf8.size()),
                          crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN) != 0)
        throw std::runtime_error("out of memory while hashing a password");
    return QString::fromLatin1(out);
}

struct Hashes {
    QString ming = cheapHash(QStringLiteral("a"));
    QString hua = cheapHash(QStringLiteral("b"));
    QString boss = cheapHash(QStringLiteral("c"));
};

const Hashes& hashes()
{
    static const Hashes h;
    return h;
}

QString longLogOfRentals(qsizetype atLeast)
{
    QString log = QStringLiteral(" ");
    while (log.size() < atLeast)
        log += QStringLiteral("~星河2000/8/1");
    return log;
}

// A small shop with every oddity a real file has shown: a film without a title, one without a release date,
// two copies of a title, a title that is the start of another, unreadable numbers and dates, a member without a
// number, logs holding stray marks, and one log past the longest the return scan reads.
void fill(TestShop& shop)
{
    const Hashes& h = hashes();
    shop.addOption({{"員工姓名", "阿明"},
                    {"員工密碼", h.ming},
                    {"設定人員", "老闆"},
                    {"設定人員密碼", h.boss},
                    {"選項", "入會"},
                    {"收到", "500"},
                    {"支出", "0"},
                    {"(卡別)繳費", "1000"},
                    {"每支", "25"},
                    {"加片", "5"},
                    {"限期", "30"},
                    {"每天最多", "5"},
                    {"每次最多", "3"}});
    shop.addOption({{"員工姓名", "小華"},
                    {"員工密碼", h.hua},
                    {"選項", "退費"},
                    {"收到", "0"},
                    {"支出", "200"},
                    {"(卡別)繳費", "abc"},
                    {"每支", "0"},
                    {"加片", "1e400"}});
    shop.addOption({{"員工姓名", "O'Neil"},
                    {"選項", "[!a-z]*"},
                    {"收到", "abc"},
                    {"支出", "1,000"},
                    {"(卡別)繳費", "1e308"},
                    {"每支", "1e-308"},
                    {"加片", "-0"},
                    {"限期", "~"}});
    shop.addOption({{"員工姓名", ""}, {"員工密碼", "not a hash"}, {"收到", " "}, {"支出", "nan"}, {"每支", "nan"}});

    shop.addFilm({{"條碼", "V001"}, {"片名", "夏日"}, {"計片點數", "1"}, {"出片日期", "2000/1/1"}});
    shop.addFilm({{"條碼", "V002"}, {"片名", "夏日續集"}, {"計片點數", "2"}, {"出片日期", "2000/7/25"}});
    shop.addFilm({{"條碼", "V003"}, {"片名", "星河"}, {"計片點數", "2"}, {"出片日期", "2000/8/1"}});
    shop.addFilm({{"條碼", "V004"}, {"片名", "星河"}, {"計片點數", "2"}, {"出片日期", "2000/8/1"}});
    shop.addFilm({{"條碼", "V005"}, {"片名", ""}, {"計片點數", "1"}, {"出片日期", "2000/1/1"}});
    shop.addFilm({{"條碼", "V006"}, {"片名", "海風"}, {"計片點數", "1"}, {"租約天數", "3"}});
    shop.addFilm({{"條碼", "V007"}, {"片名", "It's 夏"}, {"計片點數", "abc"}, {"出片日期", "2000/2/30"}});
    shop.addFilm({{"條碼", "V008"}, {"片名", "[!a-z]*?#"}, {"計片點數", "1e400"}, {"租約天數", "0"}});
    shop.addFilm({{"條碼", "V009"}, {"片名", "星~河"}, {"計片點數", "1"}, {"出片日期", "1/1/1"}});
    shop.addFilm({{"條碼", "A*1"}, {"片名", "零天"}, {"計片點數", "-0"}, {"租約天數", "-1"}});

    shop.addCustomer({{"客戶", "M001"},
                      {"電話", "0912345678"},
                      {"姓名", "王大同"},
                      {"片數", "10"},
                      {"租片", " ~夏日2000/8/1~星河2000/8/1~夏日續集2000/2/30"},
                      {"還片", " ~夏日續集2000/7/1[2000/7/4]#12(7/4)#11"},
                      {"租片日期", "2000/8/1"},
                      {"天數", "2"}});
    shop.addCustomer({{"客戶", ""},
                      {"電話", "0222"},
                      {"姓名", ""},
                      {"片數", "abc"},
                      {"租片", "~~~[[*?#'"},
                      {"還片", "(8/5)#"},
                      {"租片日期", "2000/2/30"},
                      {"天數", "1e400"},
                      {"附註", "'; DROP TABLE"}});
    shop.addCustomer({{"客戶", "O'Brien"},
                      {"電話", "*"},
                      {"片數", "-0"},
                      {"租片", "夏日"},
                      {"還片", ""},
                      {"租片日期", "9999/12/31"}});
    shop.addCustomer({{"客戶", "M004"},
                      {"電話", "0912345678"},
                      {"片數", "3"},
                      {"租片", longLogOfRentals(32790)},
                      {"還片", " "},
                      {"租片日期", "0/0/0"}});
    shop.addCustomer({{"客戶", "m005"}, {"電話", "[!a-z]"}, {"片數", "1,000"}, {"租片", longLogOfRentals(32755)}});

    shop.addDaily({{"客戶", "M001"}, {"電話", "0912345678"}, {"日期", "2000/8/1"}, {"收到", "100"}});
    shop.addDaily({{"客戶", ""}, {"電話", "0222"}, {"日期", "2000/2/30"}, {"收到", "abc"}, {"說明", "~"}});
}

// What a clerk may type or scan: existing keys, near misses, pattern marks, odd spaces, huge texts, numbers and
// dates that are not.
QStringList answerPool()
{
    return {
        QString(),
        QStringLiteral("   "),
        QStringLiteral("M001"),
        QStringLiteral("m001"),
        QStringLiteral("O'Brien"),
        QStringLiteral("M004"),
        QStringLiteral("m005"),
        QStringLiteral("0912345678"),
        QStringLiteral("0222"),
        QStringLiteral("V001"),
        QStringLiteral("V002"),
        QStringLiteral("V003"),
        QStringLiteral("V004"),
        QStringLiteral("V005"),
        QStringLiteral("V006"),
        QStringLiteral("V007"),
        QStringLiteral("V008"),
        QStringLiteral("V009"),
        QStringLiteral("A*1"),
        QStringLiteral(" v001 "),
        QStringLiteral("Z999"),
        QStringLiteral("'"),
        QStringLiteral("*"),
        QStringLiteral("?"),
        QStringLiteral("#"),
        QStringLiteral("["),
        QStringLiteral("[!a-z]"),
        QStringLiteral("~"),
        QStringLiteral("%"),
        QStringLiteral("_"),
        QStringLiteral("\\"),
        QStringLiteral("\""),
        QStringLiteral("\u00A0"),
        QStringLiteral("\u3000"),
        QStringLiteral("\u3000V001\u3000"),
        QStringLiteral("\u00A0M001"),
        QString(40000, u'9'),
        QString(40000, u'夏'),
        QStringLiteral("abc"),
        QStringLiteral("1,000"),
        QStringLiteral("1e400"),
        QStringLiteral("nan"),
        QStringLiteral("-0"),
        QStringLiteral("-1"),
        QStringLiteral("0"),
        QStringLiteral("3"),
        QStringLiteral("0.1"),
        QStringLiteral("1e308"),
        QStringLiteral("-1e308"),
        QStringLiteral("1e-308"),
        QStringLiteral("2000/2/30"),
        QStringLiteral("0/0/0"),
        QStringLiteral("9999/12/31"),
        QStringLiteral("1/1/1"),
        QStringLiteral("2000/8/2"),
        QStringLiteral("夏日"),
        QStringLiteral("夏日續集"),
        QStringLiteral("星~河"),
        QStringLiteral("a\nb"),
        QStringLiteral("\t"),
        QStringLiteral("🎬"),
    };
}

// The days the clock is set to: the shop's own, around month and year ends, a leap day, far past and far future.
const QList<QDate> kDays = {QDate(2000, 8, 2),   QDate(2000, 8, 5), QDate(2000, 2, 29), QDate(2000, 12, 31),
                            QDate(2001, 1, 1),   QDate(1999, 7, 1), QDate(1900, 1, 1),  QDate(1, 1, 1),
                            QDate(9999, 12, 31), QDate(2100, 3, 1)};

// Characters only the simplified script writes; a notice holding one is not the shop's language.
const QString kSimplifiedOnly = QStringLiteral("们这个为没时间会费点员设确认过还读写开关将于发该帐账选项长请输码记录"
                                               "无数据库错误条钱单页标题删进问题实现应对类处理务给");

// Whether a notice is a sentence in Traditional Chinese: some CJK writing of its own outside the quoted values,
// no simplified-only characters, and no English words (a raw library error shown to the clerk).
QString notChinese(const QString& notice)
{
    if (notice.trimmed().isEmpty())
        return QStringLiteral("empty notice");
    QString own = notice;
    own.remove(QRegularExpression(QStringLiteral("「[^」]*」")));
    static const QRegularExpression cjk(QStringLiteral("[\\x{4E00}-\\x{9FFF}]"));
    if (!own.contains(cjk))
        return QStringLiteral("no Chinese of its own: ") + notice.left(200);
    for (QChar c : own)
        if (kSimplifiedOnly.contains(c))
            return QStringLiteral("simplified character %1 in: ").arg(c) + notice.left(200);
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{4,}"));
    if (own.contains(word))
        return QStringLiteral("English words in: ") + notice.left(200);
    return QString();
}

// Every column of the options table, byte for byte, with each value's storage class.
QString optionsDump(const QString& path)
{
    SQLite::Database file(path.toStdString(), SQLite::OPEN_READONLY);
    QStringList columns;
    for (const auto& c : schema::table(kOptions).columns)
        columns << QStringLiteral("typeof(%1) || ':' || coalesce(hex(%1), '')").arg(schema::quoted(c.name));
    SQLite::Statement st(file, QStringLiteral("SELECT rowid, %1 FROM %2 ORDER BY rowid")
                                   .arg(columns.join(QStringLiteral(" || '|' || ")), schema::quoted(kOptions))
                                   .toStdString());
    QString out;
    while (st.executeStep())
        out +=
            QString::number(st.getColumn(0).getInt64()) + u'=' + QString::fromUtf8(st.getColumn(1).getText()) + u'\n';
    return out;
}

QString integrityCheck(const QString& path)
{
    SQLite::Database file(path.toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement st(file, "PRAGMA integrity_check");
    QStringList lines;
    while (st.executeStep())
        lines << QString::fromUtf8(st.getColumn(0).getText());
    return lines.join(u'\n');
}

// A number column reads back as the file stores it: "-0" as 0, "1e400" as Inf. The same number, or an
// overflow the desk never read as a number, is the same value.
bool sameValue(const schema::Column& column, const QString& desk, const QString& file)
{
    if (desk == file)
        return true;
    if (column.kind != schema::Kind::Number)
        return false;
    const auto a = text::parseNumber(desk);
    const auto b = text::parseNumber(file);
    if (a && b)
        return *a == *b;
    return !a && (file.compare(QStringLiteral("Inf"), Qt::CaseInsensitive) == 0 ||
                  file.compare(QStringLiteral("-Inf"), Qt::CaseInsensitive) == 0);
}

// The row a cursor holds just before the desk closes, to compare with the file afterwards.
struct HeldRow {
    QString table;
    RecordCursor::Position position = RecordCursor::Position::None;
    std::optional<qint64> rowId;
    std::vector<QString> texts;
};

HeldRow held(const RecordCursor& cursor)
{
    HeldRow row{cursor.table().name, cursor.position(), cursor.rowId(), {}};
    for (std::size_t i = 0; i < cursor.table().columns.size(); ++i)
        row.texts.push_back(cursor.text(static_cast<int>(i)));
    return row;
}

qint64 lastRowId(const TestShop& shop, const QString& table)
{
    SQLite::Database file(shop.path().toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement st(file, QStringLiteral("SELECT max(rowid) FROM %1").arg(schema::quoted(table)).toStdString());
    st.executeStep();
    return st.getColumn(0).getInt64();
}

bool isOpen(const QWidget* window)
{
    return window && window->isVisible();
}

void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// One seeded run of a random clerk at one desk.
class RandomClerk {
public:
    RandomClerk(TestShop& shop, Form22& desk, quint32 seed) : m_shop(shop), m_desk(desk), m_rng(seed) {}

    // One action; returns what it was, for the failure message.
    QString act();

    // What went wrong after the latest action, if anything.
    QString check();

private:
    // Two answers in five are keys the shop has, so that runs go deep into rentals and returns.
    const QString& pick()
    {
        const QStringList& from = chance(40) ? m_known : m_pool;
        return from[m_rng.bounded(static_cast<int>(from.size()))];
    }
    bool chance(int percent) { return m_rng.bounded(100) < percent; }
    void scriptYesNo();
    QString scan(QPushButton* button, const char* name);
    QString typeSomewhere();
    QString form44Action();
    QString form55Action();
    QString form33Action();
    void setText(QLineEdit* box, const QString& text);
    QStringList customerShown() const;

    TestShop& m_shop;
    Form22& m_desk;
    QRandomGenerator m_rng;
    const QStringList m_pool = answerPool();
    const QStringList m_known = {"M001", "0912345678", "0222", "O'Brien", "M004", "m005", "V001", "V002",  "V003",
                                 "V004", "V005",       "V006", "V007",    "V008", "V009", "A*1",  " v001 "};
    qsizetype m_checkedNotices = 0;
    QString m_halfApplied; // a refused press that still changed something
};

void RandomClerk::scriptYesNo()
{
    m_shop.messages.answers.clear();
    for (int n = m_rng.bounded(4); n > 0; --n)
        m_shop.messages.answers << (chance(50) ? Answer::Yes : Answer::No);
}

QStringList RandomClerk::customerShown() const
{
    const auto ui = test::controls(m_desk);
    return {plainText(ui.Text6), ui.Text7->text(), plainText(ui.Text8), ui.Text12->text(), ui.Text9->text()};
}

// A scan; with one code only, a refusal must leave the customer exactly as the press found it.
QString RandomClerk::scan(QPushButton* button, const char* name)
{
    const int codes = m_rng.bounded(4);
    m_shop.input.answers.clear();
    for (int i = 0; i < codes; ++i)
        m_shop.input.answers << pick();
    const QStringList before = customerShown();
    const qsizetype notices = m_shop.messages.informed.size();
    button->click();
    if (codes == 1 && m_shop.messages.informed.size() > notices && customerShown() != before)
        m_halfApplied = QStringLiteral("refused %1 changed the customer").arg(QString::fromUtf8(name));
    return QStringLiteral("%1 with %2")
        .arg(QString::fromUtf8(name),
             m_shop.input.answers.isEmpty() ? QStringLiteral("(all used)") : QStringLiteral("(left over)"));
}

void RandomClerk::setText(QLineEdit* box, const QString& text)
{
    // Short texts are typed key by key into the focused box, as a clerk does; long ones are set as code does.
    // QTest types only printable ASCII key by key.
    static const QRegularExpression typeable(QStringLiteral("^[ -~]{0,20}$"));
    if (typeable.match(text).hasMatch() && chance(30) && !box->isReadOnly() && box->isVisible()) {
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, text);
        return;
    }
    box->setText(text);
}

QString RandomClerk::typeSomewhere()
{
    const auto ui = test::controls(m_desk);
    QString text = pick();
    const int which = m_rng.bounded(22);
    QLineEdit* boxes[] = {ui.Text3,  ui.Text4,  ui.Text5,  ui.Text12, ui.Text10, ui.Text1,  ui.Text2,  ui.Text11,
                          ui.Text20, ui.Text13, ui.Text16, ui.Text14, ui.Text21, ui.Text22, ui.Text24, ui.Text9};
    if (which < 16) {
        QLineEdit* box = boxes[which];
        // Code sets Text2 and Text16; a clerk types only where the box takes input.
        if (box->isReadOnly() && box != ui.Text2 && box != ui.Text16)
            return QStringLiteral("nothing (%1 locked)").arg(box->objectName());
        // A film whose barcode is the empty text would be found by every Cancel; that chain has no end.
        if (box == ui.Text1 && text.isEmpty())
            text = QStringLiteral("V00");
        setText(box, text);
        return QStringLiteral("type %1 chars into %2").arg(text.size()).arg(box->objectName());
    }
    if (which < 18) {
        QPlainTextEdit* log = which == 16 ? ui.Text6 : ui.Text8;
        log->setPlainText(chance(50) ? text : plainText(log) + text);
        return QStringLiteral("type %1 chars into %2").arg(text.size()).arg(log->objectName());
    }
    ListCombo* combos[] = {ui.DBCombo1, ui.DBCombo2, ui.DBCombo3, ui.DBCombo4};
    ListCombo* combo = combos[which - 18];
    if (combo->isLocked())
        return QStringLiteral("nothing (%1 locked)").arg(combo->objectName());
    if (chance(50) && combo->count() > 0)
        combo->setCurrentIndex(m_rng.bounded(combo->count()));
    else
        combo->setText(text);
    return QStringLiteral("pick in %1").arg(combo->objectName());
}

// The re-verification: walk the staff rows, type a password (right for 阿明 or 小華, or anything), sign in,
// cancel.
QString RandomClerk::form44Action()
{
    PasswordDialog* dialog = m_desk.form44();
    const auto& ui = test::passwordDialogControls(*dialog);
    switch (m_rng.bounded(4)) {
    case 0: {
        QToolButton* moves[] = {ui.Data1Bar->firstButton(), ui.Data1Bar->previousButton(), ui.Data1Bar->nextButton(),
                                ui.Data1Bar->lastButton()};
        moves[m_rng.bounded(4)]->click();
        return QStringLiteral("Form44 moves to %1").arg(ui.Text3->text());
    }
    case 1: {
        const QString typed =
            chance(70) ? (ui.Text3->text() == QStringLiteral("小華") ? QStringLiteral("b") : QStringLiteral("a"))
                       : pick();
        setText(ui.Text1, typed);
        return QStringLiteral("Form44 password typed");
    }
    case 2:
        ui.Command1->click();
        return QStringLiteral("Form44 登入");
    default:
        ui.Command2->click();
        settle();
        return QStringLiteral("Form44 取消");
    }
}

QString RandomClerk::form55Action()
{
    PasswordDialog* dialog = m_desk.form55();
    const auto& ui = test::passwordDialogControls(*dialog);
    switch (m_rng.bounded(3)) {
    case 0:
        setText(ui.Text1, chance(60) ? QStringLiteral("c") : pick());
        return QStringLiteral("Form55 password typed");
    case 1:
        ui.Command1->click();
        settle();
        return QStringLiteral("Form55 登入");
    default:
        ui.Command2->click();
        settle();
        return QStringLiteral("Form55 取消");
    }
}

// The points calculator: scroll to a card, pick plan values, type over the result, compute, confirm, close.
QString RandomClerk::form33Action()
{
    Form33* calculator = m_desk.form33();
    const auto& ui = test::form33Controls(*calculator);
    switch (m_rng.bounded(6)) {
    case 0: {
        QToolButton* moves[] = {ui.Data1Bar->firstButton(), ui.Data1Bar->previousButton(), ui.Data1Bar->nextButton(),
                                ui.Data1Bar->lastButton()};
        moves[m_rng.bounded(4)]->click();
        return QStringLiteral("Form33 moves");
    }
    case 1: {
        ListCombo* combos[] = {ui.DBCombo3, ui.DBCombo4, ui.DBCombo5, ui.DBCombo6};
        ListCombo* combo = combos[m_rng.bounded(4)];
        if (chance(50) && combo->count() > 0)
            combo->setCurrentIndex(m_rng.bounded(combo->count()));
        else
            combo->setText(pick());
        return QStringLiteral("Form33 picks in %1").arg(combo->objectName());
    }
    case 2:
        setText(ui.Text1, pick());
        return QStringLiteral("Form33 Text1 typed");
    case 3: {
        const QString before = ui.Text1->text();
        const qsizetype notices = m_shop.messages.informed.size();
        ui.Command1->click();
        if (m_shop.messages.informed.size() > notices && ui.Text1->text() != before)
            m_halfApplied = QStringLiteral("refused 計算 changed Text1");
        return QStringLiteral("Form33 計算");
    }
    case 4:
        ui.Command2->click();
        settle();
        return QStringLiteral("Form33 確定");
    default:
        calculator->close();
        settle();
        return QStringLiteral("Form33 closed");
    }
}

QString RandomClerk::act()
{
    const auto ui = test::controls(m_desk);
    scriptYesNo();
    if (chance(5))
        m_shop.clock.day = kDays[m_rng.bounded(static_cast<int>(kDays.size()))];

    // The dialogs get a share of the actions while they are open.
    if (isOpen(m_desk.form33()) && chance(30))
        return form33Action();
    if (isOpen(m_desk.form44()) && chance(25))
        return form44Action();
    if (isOpen(m_desk.form55()) && chance(25))
        return form55Action();

    switch (m_rng.bounded(18)) {
    case 0:
        m_shop.input.answers = {pick()};
        ui.Command2->click();
        return QStringLiteral("查詢客戶");
    case 1:
        m_shop.input.answers = {pick()};
        ui.Command3->click();
        return QStringLiteral("查詢電話");
    case 2:
    case 3:
        return scan(ui.Command1, "租片");
    case 4:
        return scan(ui.Command6, "還片");
    case 5: {
        const QStringList before = customerShown();
        const QString days = ui.Text24->text();
        const qsizetype notices = m_shop.messages.informed.size();
        const Qt::MouseButton buttons[] = {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton};
        QTest::mouseClick(ui.Option1, buttons[m_rng.bounded(3)]);
        if (m_shop.messages.informed.size() > notices && (customerShown() != before || ui.Text24->text() != days))
            m_halfApplied = QStringLiteral("refused 還片日期 changed the customer");
        return QStringLiteral("還片日期");
    }
    case 6: {
        const QStringList before = customerShown();
        const QString days = ui.Text24->text();
        const qsizetype notices = m_shop.messages.informed.size();
        ui.Command4->click();
        if (m_shop.messages.informed.size() > notices && (customerShown() != before || ui.Text24->text() != days))
            m_halfApplied = QStringLiteral("refused 減 changed the customer");
        return QStringLiteral("減");
    }
    case 7:
        ui.Command5->click();
        return QStringLiteral("儲存");
    case 8:
    case 9:
    case 10:
    case 11:
        return typeSomewhere();
    case 12:
        ui.Command7->click();
        return QStringLiteral("該帳新增");
    case 13: {
        const QString remarks = plainText(ui.Text18);
        const bool calculatorWasOpen = isOpen(m_desk.form33());
        const qsizetype notices = m_shop.messages.informed.size();
        ui.Command8->click();
        if (m_shop.messages.informed.size() > notices &&
            (plainText(ui.Text18) != remarks || isOpen(m_desk.form33()) != calculatorWasOpen))
            m_halfApplied = QStringLiteral("refused 儲存+點數 changed the remarks or opened the calculator");
        return QStringLiteral("儲存+點數");
    }
    case 14:
        ui.Command10->click();
        return QStringLiteral("設定登入");
    case 15:
        // Enter on the desk presses the button that has the focus, else the rental scan.
        m_shop.input.answers = {pick()};
        QTest::keyClick(&m_desk, Qt::Key_Return);
        return QStringLiteral("Enter");
    case 16: {
        // Enter in a log presses the rental scan; Ctrl+Enter breaks a line where the log takes input.
        QPlainTextEdit* logs[] = {ui.Text6, ui.Text8, ui.Text18};
        QPlainTextEdit* log = logs[m_rng.bounded(3)];
        m_shop.input.answers = {pick()};
        log->setFocus();
        QTest::keyClick(log, Qt::Key_Return, chance(50) ? Qt::ControlModifier : Qt::NoModifier);
        return QStringLiteral("Enter in %1").arg(log->objectName());
    }
    default:
        QCoreApplication::processEvents();
        settle();
        return QStringLiteral("events");
    }
}

QString RandomClerk::check()
{
    const auto ui = test::controls(m_desk);
    if (!m_halfApplied.isEmpty())
        return std::exchange(m_halfApplied, QString());
    if (!m_desk.isVisible())
        return QStringLiteral("the desk is gone");
    for (RecordCursor* cursor : {ui.Data1, ui.Data2, ui.Data3, ui.Data4})
        if (!cursor->isOpen())
            return QStringLiteral("cursor on %1 closed").arg(cursor->table().name);
    const QStringList& informed = m_shop.messages.informed;
    for (; m_checkedNotices < informed.size(); ++m_checkedNotices)
        if (const QString problem = notChinese(informed[m_checkedNotices]); !problem.isEmpty())
            return problem;
    return QString();
}

} // namespace

class TstDeskRobustness : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void randomClerk_data();
    void randomClerk();
};

void TstDeskRobustness::initTestCase()
{
    hashes();
}

void TstDeskRobustness::randomClerk_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<bool>("signedIn"); // the start-up sign-in unlocked the day count and the lists
    for (quint32 seed = 1; seed <= 30; ++seed)
        QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed << (seed % 5 != 0);
}

void TstDeskRobustness::randomClerk()
{
    QFETCH(quint32, seed);
    QFETCH(bool, signedIn);
    constexpr int kActions = 200;

    TestShop shop;
    fill(shop);
    const QString options = optionsDump(shop.path());
    const qint64 films = shop.count(kFilms);
    const qint64 customers = shop.count(kCustomers);

    Form22 desk(shop.services());
    desk.show();
    if (signedIn)
        desk.unlockAfterSignIn();

    RandomClerk clerk(shop, desk, seed);
    QStringList done;
    for (int i = 0; i < kActions; ++i) {
        done << clerk.act();
        if (done.size() > 8)
            done.removeFirst();
        const QString problem = clerk.check();
        QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("action %1: %2\nlast actions: %3")
                                                   .arg(i)
                                                   .arg(problem.left(300), done.join(QStringLiteral(" | ")))));
    }

    // Closing writes what the cursors still hold.
    const auto ui = test::controls(desk);
    const std::vector<HeldRow> rows = {held(*ui.Data1), held(*ui.Data2), held(*ui.Data3)};
    const qint64 lastDaily = lastRowId(shop, kDaily);
    QVERIFY(desk.close());
    settle();
    for (const HeldRow& row : rows) {
        std::optional<qint64> id = row.rowId;
        if (row.position == RecordCursor::Position::New) {
            const qint64 added = lastRowId(shop, row.table);
            if (added == lastDaily)
                continue; // a new row nobody filled in leaves no trace
            id = added;
        }
        if (!id)
            continue;
        const auto& columns = schema::table(row.table).columns;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const QString inFile = shop.value(row.table, *id, columns[i].name).value_or(QString());
            QVERIFY2(sameValue(columns[i], row.texts[i], inFile),
                     qPrintable(QStringLiteral("%1.%2 row %3: desk held %4, file has %5")
                                    .arg(row.table, columns[i].name)
                                    .arg(*id)
                                    .arg(row.texts[i].left(80), inFile.left(80))));
        }
    }

    QCOMPARE(integrityCheck(shop.path()), QStringLiteral("ok"));
    QCOMPARE(optionsDump(shop.path()), options);
    QCOMPARE(shop.count(kFilms), films);
    QCOMPARE(shop.count(kCustomers), customers);
}

QTEST_MAIN(TstDeskRobustness)
#include "tst_deskrobustness.moc"
