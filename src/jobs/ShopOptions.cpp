/*
 * Reads, checks and writes the shop page: the nine list columns of the options table
 * (descriptions, takings, plans and their limits) together with the shop settings. The options
 * table also holds staff columns, so list rows and staff rows share one table; storedRows reads
 * both kinds of column. saveShopPage checks every setting and every row before it writes anything.
 * It then writes in one transaction, touching only the columns that changed, and puts new rows
 * into rows that hold nothing. addStarterSet and starterSetText both work from starterRows, so the
 * text they print describes the same rows that were written.
 */
#include "jobs/ShopOptions.h"

#include "data/DataError.h"
#include "data/Schema.h"
#include "formats/Csv.h"
#include "jobs/ShopTables.h"
#include "shop/ShopText.h"

#include <cmath>

namespace osmira::jobs {

namespace {

namespace o = schema::options;

const schema::Table& optionsTable()
{
    return schema::table(QString::fromUtf8(schema::kOptions));
}

// Places in listColumns().
enum Place { Description, TakenIn, PaidOut, Fee, PricePerFilm, Bonus, Period, MostPerDay, MostPerVisit, Count };

// An empty list also counts as blank, and so does a row whose texts are only spaces.
bool blank(const QStringList& values)
{
    for (const QString& v : values)
        if (!v.trimmed().isEmpty())
            return false;
    return true;
}

// A number column's text read as the desk reads it and written back as the desk writes it; refused when it does not
// read, or is below zero (an amount at the desk and a fee are never negative), or has a fraction where the column
// counts films or days.
void numberAt(QStringList& values, int place, bool whole, bool aboveZero, Refusals& out)
{
    // place indexes listColumns(), so the Place enum must keep that list's order.
    const QString& column = listColumns().at(place);
    QString& text = values[place];
    text = text.trimmed();
    // An empty cell means no value and passes unchanged; a refused text stays trimmed but is not
    // rewritten.
    if (text.isEmpty())
        return;
    const auto number = text::parseNumber(text);
    if (!number) {
        out.push_back({column, QStringLiteral("「%1」不是數字：「%2」").arg(column, formats::excerpt(text))});
        return;
    }
    // With whole set, "2.5" is refused; "3.0" passes the check and is rewritten by numberText.
    if (whole && *number != std::floor(*number)) {
        out.push_back({column, QStringLiteral("「%1」要是整數：「%2」").arg(column, formats::excerpt(text))});
        return;
    }
    // With aboveZero, a fee of "0" is refused; a takings amount of "0" only has to be
    // non-negative, so it passes.
    if (aboveZero ? *number <= 0 : *number < 0) {
        out.push_back({column, aboveZero
                                   ? QStringLiteral("「%1」要大於 0：「%2」").arg(column, formats::excerpt(text))
                                   : QStringLiteral("「%1」不可以是負數：「%2」").arg(column, formats::excerpt(text))});
        return;
    }
    // The text is rewritten only when every check above has passed.
    text = text::numberText(*number);
}

// The range is 1 to 3650 inclusive: "0", "30.5" and "3651" are all refused. Empty passes but is
// trimmed.
Refusals wholeDays(const QString& key, QString& value)
{
    Refusals out;
    value = value.trimmed();
    if (value.isEmpty())
        return out;
    const auto number = text::parseNumber(value);
    if (!number || *number != std::floor(*number) || *number < 1 || *number > 3650)
        out.push_back(
            {key, QStringLiteral("「%1」要是 1 到 3650 之間的整數天數：「%2」").arg(key, formats::excerpt(value))});
    else
        value = text::numberText(*number);
    return out;
}

// lists holds one text per listColumns() entry, in that order; staff is true when any of the four
// staff columns holds text.
struct StoredRow {
    Store::RowId id = 0;
    QStringList lists;
    bool staff = false; // a clerk's or the settings person's columns are filled
};

std::vector<StoredRow> storedRows(Store& store)
{
    // The columns vector puts the nine list columns first and the four staff columns after them,
    // so v[0..Count) and v[Count..] follow that order. A missing value reads as empty.
    const schema::Table& t = optionsTable();
    std::vector<int> columns;
    for (const QString& c : listColumns())
        columns.push_back(t.indexOf(c));
    for (const QString& c : {o::kClerk, o::kClerkPassword, o::kSettingsPerson, o::kSettingsPassword})
        columns.push_back(t.indexOf(c));
    std::vector<StoredRow> rows;
    store.scanRows(t, columns, [&](Store::RowId id, const Store::Values& v) {
        StoredRow row;
        row.id = id;
        for (int i = 0; i < Count; ++i)
            row.lists << v[static_cast<std::size_t>(i)].value_or(QString());
        for (std::size_t i = Count; i < v.size(); ++i)
            row.staff = row.staff || !v[i].value_or(QString()).isEmpty();
        rows.push_back(std::move(row));
        return true;
    });
    return rows;
}

// shownRow counts from zero, as the page's rows do, so row 0 is reported as 第 1 列.
DataError rowChangedElsewhere(int shownRow)
{
    return DataError(DataError::Kind::ChangedElsewhere,
                     QStringLiteral("說明選項的第 %1 列已在別處（可能是另一個後台）改過，剛才的修改沒有存入。"
                                    "畫面已顯示最新的內容，請再做一次。")
                         .arg(shownRow + 1));
}

} // namespace

// The order is the Place enum's: numberAt, starterRows and every loop up to Count index this list
// by Place.
const QStringList& listColumns()
{
    static const QStringList columns = {o::kDescription, o::kTakenIn, o::kPaidOut,    o::kCardFee,     o::kPricePerFilm,
                                        o::kBonusFilms,  o::kPeriod,  o::kMostPerDay, o::kMostPerVisit};
    return columns;
}

ShopPage readShopPage(Store& store)
{
    ShopPage page;
    page.settings = readShopSettings(store);
    // Rows whose list columns are all blank, such as staff-only rows, are left off the page. Both
    // values and read start as the stored texts; saveShopPage compares them to find edits.
    for (StoredRow& row : storedRows(store)) {
        if (blank(row.lists))
            continue;
        page.rows.push_back({row.id, row.lists, row.lists});
    }
    return page;
}

Refusals checkOptionRow(QStringList& values)
{
    // Padding or cutting to Count lets every Place index work, even on a short list from the
    // window.
    values.resize(Count);
    Refusals out;
    QString& description = values[Description];
    description = description.trimmed();
    if (text::hasControlCharacter(description))
        out.push_back({o::kDescription, QStringLiteral("「選項」不可以含有換行、定位字元等控制字元。")});
    else if (description.contains(u'$') || description.contains(u'~'))
        // An account entry leaves 「說明$金額~日期」 in the member's 附註: these marks would blur where it ends.
        out.push_back({o::kDescription, QStringLiteral("「選項」不可以含有「$」或「~」（附註用它們分隔）：「%1」")
                                            .arg(formats::excerpt(description))});
    numberAt(values, TakenIn, false, false, out);
    numberAt(values, PaidOut, false, false, out);
    numberAt(values, Fee, false, true, out);
    numberAt(values, PricePerFilm, false, true, out);
    numberAt(values, Bonus, true, false, out);
    // The limits are text columns the plan remark writes as they are: 「每天限片5片每次限片3限期30天」.
    numberAt(values, Period, true, true, out);
    numberAt(values, MostPerDay, true, true, out);
    numberAt(values, MostPerVisit, true, true, out);
    const auto refused = [&](int place) {
        for (const Refusal& r : out)
            if (r.column == listColumns().at(place))
                return true;
        return false;
    };
    // The calculator divides the fee by the price per film: a plan needs both.
    if (!refused(Fee) && !refused(PricePerFilm)) {
        if (!values[Fee].isEmpty() && values[PricePerFilm].isEmpty())
            out.push_back({o::kPricePerFilm, QStringLiteral("有「(卡別)繳費」就要有「每支」，否則算不出點數。")});
        else if (values[Fee].isEmpty() && !values[PricePerFilm].isEmpty())
            out.push_back({o::kCardFee, QStringLiteral("有「每支」就要有「(卡別)繳費」，否則算不出點數。")});
    }
    return out;
}

Refusals checkSetting(const QString& key, QString& value)
{
    // The three film-age settings are day counts; any other key is checked as a one-line text.
    if (key == setting::kNewFilmPeriod || key == setting::kNewFilmDays || key == setting::kOldFilmDays)
        return wholeDays(key, value);
    value = value.trimmed();
    if (key == setting::kCloseSlipPaper) {
        // Empty is allowed, which leaves the paper unchosen.
        if (!value.isEmpty() && value != setting::kPaperA4 && value != setting::kPaperReceipt)
            return {{key, QStringLiteral("「%1」只能是「%2」或「%3」：「%4」")
                              .arg(key, setting::kPaperA4, setting::kPaperReceipt, formats::excerpt(value))}};
        return {};
    }
    if (text::hasControlCharacter(value))
        return {{key, QStringLiteral("「%1」只能是一行字，不可以含有換行、定位字元等控制字元。").arg(key)}};
    // size() counts UTF-16 code units, so a character outside the basic plane counts as two.
    if (value.size() > 100)
        return {{key, QStringLiteral("「%1」太長了（最多 100 個字）。").arg(key)}};
    return {};
}

std::vector<PageRefusal> saveShopPage(Store& store, const ShopPageSave& save)
{
    std::vector<PageRefusal> refusals;
    // The settings and rows are copies because the checks rewrite values in place; what gets saved
    // are the trimmed, rewritten texts.
    QList<SettingChange> settings = save.settings;
    for (SettingChange& c : settings)
        for (Refusal& r : checkSetting(c.key, c.value))
            refusals.push_back({-1, std::move(r)});
    std::vector<OptionRow> rows = save.rows;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // read is padded like values, so the column-by-column comparison below never reads past
        // its end.
        rows[i].read.resize(Count);
        for (Refusal& r : checkOptionRow(rows[i].values))
            refusals.push_back({static_cast<int>(i), std::move(r)});
    }
    if (!refusals.empty())
        return refusals;

    const schema::Table& t = optionsTable();
    Transaction tx(store);
    saveShopSettings(store, settings);
    const std::vector<StoredRow> stored = storedRows(store);
    // Only rows with no staff text and blank lists are reused; a staff row is never taken over by
    // a new list row.
    std::vector<Store::RowId> free; // rows left with no list and no staff: a new row takes one's place
    for (const StoredRow& s : stored)
        if (!s.staff && blank(s.lists))
            free.push_back(s.id);
    std::size_t nextFree = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const OptionRow& row = rows[i];
        // Untouched rows, including new rows never typed in, write nothing.
        if (row.values == row.read)
            continue;
        Store::RowId id = row.id;
        // Id 0 marks a row added on the page. A blank one is dropped. Otherwise it takes the next
        // free row, or is inserted with its staff columns empty when none is left.
        if (id == 0) {
            if (blank(row.values))
                continue;
            if (nextFree >= free.size()) {
                QStringList all(static_cast<qsizetype>(t.columns.size()));
                for (int c = 0; c < Count; ++c)
                    all[t.indexOf(listColumns().at(c))] = row.values.at(c);
                RowInserter(store, t).insert(all);
                continue;
            }
            id = free[nextFree++];
        }
        std::vector<Store::Change> changes;
        for (int c = 0; c < Count; ++c)
            if (row.values.at(c) != row.read.at(c))
                changes.push_back({t.indexOf(listColumns().at(c)), row.read.at(c), row.values.at(c)});
        try {
            store.update(t, id, changes);
        } catch (const DataError& e) {
            // The throw leaves before tx.commit(), so an edit rejected this way writes none of the
            // page's changes. Its message names the page row.
            if (e.kind() == DataError::Kind::ChangedElsewhere || e.kind() == DataError::Kind::Gone)
                throw rowChangedElsewhere(static_cast<int>(i));
            throw;
        }
    }
    tx.commit();
    return {};
}

// Every row with a fee also has a 每支, and each limit is a positive whole number, so the starter
// rows pass checkOptionRow.
const std::vector<QStringList>& starterRows()
{
    // 選項, 收到, 支出, (卡別)繳費, 每支, 加片, 限期, 每天最多, 每次最多. Descriptions for takings first, then the
    // shop's own expenses; plans of 500 to 3000 dollars at 25 down to 15 a film (20, 50, 111 and 200 points).
    static const std::vector<QStringList> rows = {
        {QStringLiteral("入會"), QStringLiteral("50"), QStringLiteral("50"), QStringLiteral("500"),
         QStringLiteral("25"), QStringLiteral("0"), QStringLiteral("30"), QStringLiteral("3"), QStringLiteral("2")},
        {QStringLiteral("儲值"), QStringLiteral("100"), QStringLiteral("100"), QStringLiteral("1000"),
         QStringLiteral("20"), QStringLiteral("2"), QStringLiteral("60"), QStringLiteral("5"), QStringLiteral("3")},
        {QStringLiteral("租片"), QStringLiteral("200"), QStringLiteral("200"), QStringLiteral("2000"),
         QStringLiteral("18"), QStringLiteral("5"), QStringLiteral("90"), QStringLiteral("10"), QStringLiteral("5")},
        {QStringLiteral("逾期費"), QStringLiteral("500"), QStringLiteral("500"), QStringLiteral("3000"),
         QStringLiteral("15"), QStringLiteral("10"), QStringLiteral("180"), QString(), QString()},
        {QStringLiteral("賣片"), QStringLiteral("1000"), QStringLiteral("1000"), {}, {}, {}, {}, {}, {}},
        {QStringLiteral("文具"), {}, {}, {}, {}, {}, {}, {}, {}},
        {QStringLiteral("水電"), {}, {}, {}, {}, {}, {}, {}, {}},
        {QStringLiteral("進貨"), {}, {}, {}, {}, {}, {}, {}, {}},
        {QStringLiteral("雜支"), {}, {}, {}, {}, {}, {}, {}, {}},
    };
    return rows;
}

void addStarterSet(Store& store)
{
    const schema::Table& t = optionsTable();
    Transaction tx(store);
    // The first row keeps its other columns: initShopFile has just put the settings person and
    // first clerk there, and this step only fills in its lists. On an empty table all nine rows
    // are inserted.
    const auto first = store.move(t, Store::Move::First);
    std::size_t next = 0;
    if (first) {
        std::vector<Store::Change> changes;
        for (int c = 0; c < Count; ++c) {
            const int column = t.indexOf(listColumns().at(c));
            changes.push_back({column, first->texts.at(column), starterRows().front().at(c)});
        }
        store.update(t, first->id, changes);
        next = 1;
    }
    {
        RowInserter inserter(store, t);
        for (; next < starterRows().size(); ++next) {
            QStringList all(static_cast<qsizetype>(t.columns.size()));
            for (int c = 0; c < Count; ++c)
                all[t.indexOf(listColumns().at(c))] = starterRows()[next].at(c);
            inserter.insert(all);
        }
    }
    tx.commit();
}

QString starterSetText()
{
    QStringList plans, descriptions;
    QStringList lists[4]; // 加片, 限期, 每天最多, 每次最多
    for (const QStringList& row : starterRows()) {
        if (!row.at(Fee).isEmpty()) {
            const int points = static_cast<int>(std::floor(row.at(Fee).toDouble() / row.at(PricePerFilm).toDouble()));
            plans << QStringLiteral("繳 %1 元、每支 %2 元（%3 點）").arg(row.at(Fee), row.at(PricePerFilm)).arg(points);
        }
        if (!row.at(Description).isEmpty())
            descriptions << row.at(Description);
        // Bonus, Period, MostPerDay and MostPerVisit are consecutive in Place, so Bonus + i walks
        // the four limit columns in the order the text prints them.
        for (int i = 0; i < 4; ++i)
            if (!row.at(Bonus + i).isEmpty())
                lists[i] << row.at(Bonus + i);
    }
    const QString sep = QStringLiteral("、");
    return QStringLiteral("本店先有這些方案與選項（可以在後台管理的「本店設定」修改）：\n"
                          "方案：%1\n說明：%2\n加片：%3；限期：%4 天；每天最多：%5 片；每次最多：%6 片")
        .arg(plans.join(QStringLiteral("；")), descriptions.join(sep), lists[0].join(sep), lists[1].join(sep),
             lists[2].join(sep), lists[3].join(sep));
}

QString shopHeading(const ShopSettings& settings)
{
    // Blank parts are left out and the rest are joined with an ideographic space. When all three
    // settings are blank, the heading is the empty text.
    QStringList parts;
    for (const QString& key : {setting::kShopName, setting::kAddress, setting::kTelephone})
        if (!settings.value(key).trimmed().isEmpty())
            parts << settings.value(key).trimmed();
    return parts.join(QStringLiteral("　"));
}

} // namespace osmira::jobs
