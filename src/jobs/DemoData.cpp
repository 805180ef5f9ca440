#include "access/Passwords.h"
#include "data/Shop.h"
#include "jobs/ShopFile.h"
#include "jobs/ShopTables.h"
#include "shop/CounterRules.h"
#include "shop/ShopText.h"

#include <optional>
#include <variant>

namespace osmira::jobs {

namespace {

struct DemoFilm {
    const char* barcode;
    const char* title;
    int points;
    const char* medium;
    std::optional<int> daysSinceRelease; // none: the shop never noted a release date
};

// New titles cost two points and are released within the new-film period, so the desk's contract
// days differ between them and the older ones. 夏日 is on the shelf twice.
const DemoFilm kFilms[] = {
    {"V0001", "夏日", 1, "DVD", 400},
    {"V0002", "夏日", 1, "VCD", 400},
    {"V0003", "夏日續集", 2, "DVD", 5},
    {"V0004", "山城故事", 1, "VCD", 900},
    {"V0005", "月光下的約定", 2, "DVD", 0},
    {"V0006", "城市獵人", 1, "DVD", 120},
    {"V0007", "老街的午後", 1, "VCD", std::nullopt},
    {"V0008", "追風少年", 2, "DVD", 12},
    {"V0009", "雨夜花", 1, "VCD", 2000},
    {"V0010", "鐵道員的冬天", 1, "DVD", 365},
    {"V0011", "星空下的約定", 2, "DVD", 28},
    {"V0012", "港口的燈塔", 1, "VCD", 29},
    {"V0013", "第七封信", 1, "DVD", 60},
    {"V0014", "回家的路", 1, "VCD", std::nullopt},
    {"V0015", "紅色手帕", 1, "VCD", 1500},
    {"V0016", "練習曲", 1, "DVD", 700},
    {"V0017", "大稻埕傳奇", 2, "DVD", 20},
    {"V0018", "藍色大門外", 1, "DVD", 250},
    {"V0019", "無聲的河", 1, "VCD", 45},
    {"V0020", "白鷺鷥", 1, "VCD", std::nullopt},
    {"V0021", "颱風天", 2, "DVD", 3},
    {"V0022", "阿里山之戀", 1, "VCD", 3000},
    {"V0023", "夜市人生", 1, "DVD", 90},
    {"V0024", "少林足球隊", 1, "DVD", 800},
    {"V0025", "海邊的卡車", 2, "DVD", 9},
    {"V0026", "龍門客棧", 1, "VCD", 5000},
    {"V0027", "飛躍青春", 1, "DVD", 31},
    {"V0028", "小鎮醫生", 1, "VCD", 180},
    {"V0029", "稻草人", 1, "VCD", std::nullopt},
    {"V0030", "機器人總動員", 2, "DVD", 1},
};

struct DemoCustomer {
    const char* number;
    const char* phone;
    const char* name;
    const char* address;
    int points;
};

const DemoCustomer kCustomers[] = {
    {"A001", "0912345001", "王小明", "台北市中山區民生東路一段10號", 40},
    {"A002", "0912345002", "李美玲", "台北市大同區延平北路二段5號", 18},
    {"A003", "0223456003", "陳大同", "新北市板橋區文化路一段88號", 25},
    {"A004", "0912345004", "林志明", "台北市士林區中正路120號", 0},
    {"A005", "0223456005", "張淑芬", "台北市信義區松仁路30號", 60},
    {"A006", "0912345006", "黃建國", "新北市三重區重新路三段7號", 12},
    {"A007", "0912345007", "吳佩君", "台北市萬華區西園路一段66號", 33},
    {"A008", "0223456008", "劉家豪", "台北市北投區光明路15號", 5},
    {"A009", "0912345009", "蔡雅婷", "新北市永和區中和路200號", 47},
    {"A010", "0912345010", "楊宗翰", "台北市內湖區成功路四段9號", 21},
    {"A011", "0223456011", "許志偉", "台北市松山區八德路三段101號", 8},
    {"A012", "0912345012", "鄭惠如", "新北市新莊區中正路52號", 30},
    {"A013", "0912345013", "謝文傑", "台北市文山區木柵路二段18號", 15},
    {"A014", "0223456014", "郭怡君", "台北市中正區羅斯福路三段3號", 27},
    {"A015", "0912345015", "洪俊傑", "新北市中和區景平路77號", 2},
    {"A016", "0912345016", "曾雅雯", "台北市南港區南港路一段40號", 50},
    {"A017", "0223456017", "邱振宇", "台北市大安區和平東路二段11號", 36},
    {"A018", "0912345018", "廖淑惠", "新北市蘆洲區長安街90號", 9},
    {"A019", "0912345019", "賴冠宇", "台北市中山區林森北路300號", 44},
    {"A020", "0223456020", "周芷若", "新北市土城區金城路二段6號", 16},
};

// Films out at the counter, so the overdue list and the films-out report have something to show: one long overdue,
// one a day over, one not yet due (older films, three contract days). One film per member: only a member's last
// rental is charged from the day after the contract ends, so each here is.
struct DemoRental {
    const char* customer;
    const char* barcode;
    int daysAgo;
};

const DemoRental kRentals[] = {
    {"A003", "V0009", 10}, // due 7 days ago
    {"A006", "V0004", 4},  // due yesterday
    {"A010", "V0016", 1},  // due the day after tomorrow
};

const DemoFilm& film(const char* barcode)
{
    for (const auto& f : kFilms)
        if (qstrcmp(f.barcode, barcode) == 0)
            return f;
    return kFilms[0];
}

QString releaseText(const DemoFilm& f, const QDate& today)
{
    return f.daysSinceRelease ? text::dateText(today.addDays(-*f.daysSinceRelease)) : QString();
}

// A rental as the desk's rental scan makes it on the day it happened: the counter's own rule gives the member's
// log, points and last rental day, and the film's contract days as the settings stood then.
counter::Rental rentOnDemoDay(const DemoRental& r, const QDate& today, int memberPoints)
{
    const DemoFilm& f = film(r.barcode);
    const auto result = counter::rentFilm({today.addDays(-r.daysAgo),
                                           releaseText(f, today),
                                           QString::fromUtf8(f.title),
                                           QString::number(f.points),
                                           QString::number(memberPoints),
                                           QString(),
                                           QString(),
                                           {}});
    // The demo's own values: a refusal here is a fault in this table, not in the shop being made.
    Q_ASSERT(std::holds_alternative<counter::Rental>(result));
    return std::get<counter::Rental>(result);
}

struct DemoEntry {
    const char* customer;
    int daysAgo;
    const char* received;
    const char* paid;
    const char* description;
    const char* clerk;
};

const DemoEntry kDaily[] = {
    {"A001", 20, "1000", "", "入會", "小美"}, {"A002", 12, "500", "", "入會", "阿明"},
    {"A005", 6, "1000", "", "續卡", "小美"},  {"A003", 2, "", "100", "罰款", "阿明"},
    {"A009", 0, "500", "", "續卡", "小美"},
};

// Card types: fee and price per film.
const char* const kCardTypes[][2] = {{"1000", "25"}, {"500", "30"}, {"2000", "20"}};

// The seven lists, each on its own rows after the staff and card types; a list may be shorter than
// another, its later rows then leave it empty.
const char* const kDescriptions[] = {"入會", "續卡", "租片", "罰款"};
const char* const kReceived[] = {"500", "1000"};
const char* const kPaid[] = {"0", "100"};
const char* const kBonus[] = {"0", "2", "5"};
const char* const kPeriods[] = {"30", "60", "90"};
const char* const kPerDay[] = {"3", "5"};
const char* const kPerVisit[] = {"2", "3"};

QStringList emptyRow(const schema::Table& table)
{
    return QStringList(static_cast<qsizetype>(table.columns.size()));
}

void set(QStringList& row, const schema::Table& table, const char* column, const QString& value)
{
    row[table.indexOf(QString::fromUtf8(column))] = value;
}

template <std::size_t N>
void setListValue(QStringList& row, const schema::Table& table, const char* column, const char* const (&values)[N],
                  std::size_t i)
{
    if (i < N)
        set(row, table, column, QString::fromUtf8(values[i]));
}

void fillOptions(Store& db)
{
    const auto& t = schema::table(QString::fromUtf8(schema::kOptions));
    RowInserter rows(db, t);

    // The first clerk shares the first row with the settings person, so the sign-in opens on a clerk.
    const Account boss = demoSettingsPerson();
    bool first = true;
    for (const Account& clerk : demoClerks()) {
        QStringList staff = emptyRow(t);
        if (first) {
            set(staff, t, "設定人員", boss.name);
            set(staff, t, "設定人員密碼", passwords::hash(boss.password));
            first = false;
        }
        set(staff, t, "員工姓名", clerk.name);
        set(staff, t, "員工密碼", passwords::hash(clerk.password));
        rows.insert(staff);
    }

    for (const auto& card : kCardTypes) {
        QStringList row = emptyRow(t);
        set(row, t, "(卡別)繳費", QString::fromUtf8(card[0]));
        set(row, t, "每支", QString::fromUtf8(card[1]));
        rows.insert(row);
    }

    for (std::size_t i = 0; i < std::size(kDescriptions); ++i) {
        QStringList row = emptyRow(t);
        setListValue(row, t, "選項", kDescriptions, i);
        setListValue(row, t, "收到", kReceived, i);
        setListValue(row, t, "支出", kPaid, i);
        setListValue(row, t, "加片", kBonus, i);
        setListValue(row, t, "限期", kPeriods, i);
        setListValue(row, t, "每天最多", kPerDay, i);
        setListValue(row, t, "每次最多", kPerVisit, i);
        rows.insert(row);
    }
}

void fillFilms(Store& db, const QDate& today)
{
    const auto& t = schema::table(QString::fromUtf8(schema::kFilms));
    RowInserter rows(db, t);
    for (const auto& film : kFilms) {
        QStringList row = emptyRow(t);
        set(row, t, "條碼", QString::fromUtf8(film.barcode));
        set(row, t, "片名", QString::fromUtf8(film.title));
        set(row, t, "計片點數", QString::number(film.points));
        set(row, t, "DVD or VCD", QString::fromUtf8(film.medium));
        set(row, t, "租約天數", QStringLiteral("3"));
        if (film.daysSinceRelease)
            set(row, t, "出片日期", releaseText(film, today));
        for (const auto& rental : kRentals)
            if (qstrcmp(rental.barcode, film.barcode) == 0) {
                if (const auto days = rentOnDemoDay(rental, today, 0).contractDays)
                    set(row, t, "租約天數", *days);
            }
        rows.insert(row);
    }
}

const DemoCustomer& customer(const char* number)
{
    for (const auto& c : kCustomers)
        if (qstrcmp(c.number, number) == 0)
            return c;
    return kCustomers[0];
}

void fillCustomers(Store& db, const QDate& today)
{
    const auto& t = schema::table(QString::fromUtf8(schema::kCustomers));
    RowInserter rows(db, t);
    for (const auto& c : kCustomers) {
        QStringList row = emptyRow(t);
        set(row, t, "客戶", QString::fromUtf8(c.number));
        set(row, t, "電話", QString::fromUtf8(c.phone));
        set(row, t, "姓名", QString::fromUtf8(c.name));
        set(row, t, "地址", QString::fromUtf8(c.address));
        set(row, t, "片數", QString::number(c.points));
        for (const auto& rental : kRentals)
            if (qstrcmp(rental.customer, c.number) == 0) {
                const counter::Rental out = rentOnDemoDay(rental, today, c.points);
                set(row, t, "租片", out.rentalsLog);
                set(row, t, "片數", out.points);
                set(row, t, "租片日期", out.lastRentalDate);
            }
        rows.insert(row);
    }
}

void fillDaily(Store& db, const QDate& today)
{
    const auto& t = schema::table(QString::fromUtf8(schema::kDaily));
    RowInserter rows(db, t);
    for (const auto& e : kDaily) {
        QStringList row = emptyRow(t);
        set(row, t, "客戶", QString::fromUtf8(e.customer));
        set(row, t, "電話", QString::fromUtf8(customer(e.customer).phone));
        set(row, t, "日期", text::dateText(today.addDays(-e.daysAgo)));
        set(row, t, "收到", QString::fromUtf8(e.received));
        set(row, t, "支出", QString::fromUtf8(e.paid));
        set(row, t, "說明", QString::fromUtf8(e.description));
        set(row, t, "員工姓名", QString::fromUtf8(e.clerk));
        rows.insert(row);
    }
}

} // namespace

Account demoSettingsPerson()
{
    return {QStringLiteral("店長"), QStringLiteral("boss123")};
}

std::vector<Account> demoClerks()
{
    return {{QStringLiteral("小美"), QStringLiteral("1234")}, {QStringLiteral("阿明"), QStringLiteral("5678")}};
}

void createDemoFile(const QString& path, const QDate& today)
{
    createShopFile(path, [&](Shop& db) {
        Transaction tx(db.store());
        fillOptions(db.store());
        fillFilms(db.store(), today);
        fillCustomers(db.store(), today);
        fillDaily(db.store(), today);
        tx.commit();
    });
}

} // namespace osmira::jobs
