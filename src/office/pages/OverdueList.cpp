/*
 * Reads the overdue list for one day through a read-only connection of its own and serves it to a
 * table view. readOverdueList takes the overdue films, gives each row barcodes (the copy record's
 * copies out with the member, else every copy of the title from a piecewise scan of the film
 * table) and adds the contact marks; a DataError leaves no rows and keeps the message.
 * OverdueModel keeps every row in m_rows, and choose() rebuilds m_shown, the indexes of the rows
 * on view, inside each model reset. Row numbers from the view are shown rows, mapped through
 * m_shown, not indexes into allRows.
 */
#include "office/pages/OverdueList.h"

#include "data/DataError.h"
#include "data/Schema.h"
#include "data/Shop.h"
#include "jobs/CopyWhereabouts.h"
#include "shop/ShopText.h"

#include <QBrush>
#include <QSet>

namespace osmira::office {

namespace {

// Rows read by one statement of the film table: a file is let go between pieces, so a desk saving meanwhile does
// not wait for the whole catalogue.
constexpr int kRowsPerRead = 5000;
// Barcodes a row shows before it says how many more copies there are.
constexpr int kBarcodesShown = 3;

// The copies of the given titles, read off the film table.
QHash<QString, QStringList> barcodesOf(Store& store, const QSet<QString>& titles)
{
    QHash<QString, QStringList> out;
    // With no overdue titles the film table is not scanned at all.
    if (titles.isEmpty())
        return out;
    const schema::Table& films = schema::table(QString::fromUtf8(schema::kFilms));
    const int barcode = films.indexOf(schema::films::kBarcode);
    const int title = films.indexOf(schema::films::kTitle);
    // Carries the id of the last row seen into the next forEachRow call, so each piece picks up
    // where the one before stopped.
    Store::RowId last = 0;
    for (;;) {
        int inPiece = 0;
        store.forEachRow(
            films, {barcode, title},
            [&](Store::RowId id, const Store::Values& values) {
                last = id;
                // Values come in the order of the column list {barcode, title}, so [1] is the
                // title and [0] the barcode; a row lacking either is skipped, and a title's
                // barcodes keep the order they were read in.
                if (values[1] && values[0] && titles.contains(*values[1]))
                    out[*values[1]] << *values[0];
                // Every row read counts toward the piece, kept or not; returning false ends the
                // piece after kRowsPerRead rows.
                return ++inPiece < kRowsPerRead;
            },
            last);
        // A short piece means the table ran out: 12000 rows read as 5000, 5000 and 2000, and the
        // scan ends after the third; a full piece always leads to one more call.
        if (inPiece < kRowsPerRead)
            return out;
    }
}

QString barcodeText(const QStringList& barcodes)
{
    // Three barcodes show as they are; five show the first three, then the total, 5, not the two
    // left over.
    if (barcodes.size() <= kBarcodesShown)
        return barcodes.join(QStringLiteral("、"));
    return QStringLiteral("%1 等 %2 片")
        .arg(barcodes.mid(0, kBarcodesShown).join(QStringLiteral("、")))
        .arg(barcodes.size());
}

} // namespace

OverdueReading readOverdueList(const QString& location, const QDate& day, const std::function<void(qint64)>& rowsRead)
{
    OverdueReading reading;
    reading.day = day;
    try {
        // A connection of its own, opened read-only, lets this run off the window's thread.
        const auto db = Shop::open(location, Store::OpenMode::ReadOnly);
        QSet<QString> titles;
        // Titles go into a set, so the film table is searched once however many members hold the
        // same title.
        for (OverdueFilm& film : overdueFilms(*db, day, rowsRead)) {
            titles.insert(film.title);
            reading.rows.push_back({std::move(film), {}});
        }
        const QHash<QString, QStringList> barcodes = barcodesOf(db->store(), titles);
        // The copy record names the copy a member took where it knows it; else every copy of the title, as the
        // rentals log names none.
        const copyrecord::Reading record = copyrecord::replay(copies::readRecord(db->store()));
        for (OverdueRow& row : reading.rows) {
            // The copy record is asked first; only where it names no copy does the whole title's
            // list stand in.
            row.barcodes = copyrecord::copiesOutWith(record, row.film.member, row.film.title, row.film.rentalDate);
            if (row.barcodes.isEmpty())
                row.barcodes = barcodes.value(row.film.title);
        }
        reading.contacts = readContacts(db->store());
    } catch (const DataError& e) {
        // Rows filled before the failure are dropped, so a half-read list is never shown; the
        // error text alone tells the page it failed.
        reading.rows.clear();
        reading.error = e.message();
    }
    return reading;
}

void OverdueModel::setReading(OverdueReading reading)
{
    // choose() runs between begin and end, so the view never sees m_shown out of step with m_rows.
    beginResetModel();
    m_day = reading.day;
    m_rows = std::move(reading.rows);
    m_contacts = std::move(reading.contacts);
    choose();
    endResetModel();
}

void OverdueModel::setContacts(ContactBook contacts)
{
    beginResetModel();
    m_contacts = std::move(contacts);
    choose();
    endResetModel();
}

void OverdueModel::setOnlyNotContacted(bool only)
{
    // An unchanged setting returns before a reset, which would clear the view's selection for
    // nothing.
    if (only == m_onlyNotContacted)
        return;
    beginResetModel();
    m_onlyNotContacted = only;
    choose();
    endResetModel();
}

void OverdueModel::choose()
{
    m_shown.clear();
    // A row stays when the filter is off or it has no mark on m_day; m_shown keeps the order of
    // m_rows.
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (!m_onlyNotContacted || !m_contacts.value(m_rows[i].key()).on(m_day))
            m_shown.push_back(static_cast<int>(i));
}

const OverdueRow& OverdueModel::shownRow(int row) const
{
    return m_rows.at(static_cast<std::size_t>(m_shown.at(static_cast<std::size_t>(row))));
}

bool OverdueModel::contactedToday(int row) const
{
    return m_contacts.value(shownRow(row).key()).on(m_day);
}

int OverdueModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_shown.size());
}

int OverdueModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString OverdueModel::contactText(const OverdueRow& row) const
{
    const Contacts contacts = m_contacts.value(row.key());
    // A mark on the list's day wins; otherwise the latest earlier day is shown, and a film never
    // reached shows nothing.
    if (contacts.on(m_day))
        return QStringLiteral("已聯絡");
    if (const auto last = contacts.lastBefore(m_day))
        return QStringLiteral("上次聯絡：%1").arg(text::dateText(*last));
    return {};
}

// Every day the member was reached about the film, and by whom.
QString OverdueModel::contactDetail(const OverdueRow& row) const
{
    QStringList lines;
    for (const auto& [day, who] : m_contacts.value(row.key()).days)
        lines << QStringLiteral("%1 %2").arg(text::dateText(day), who);
    return lines.join(QLatin1Char('\n'));
}

QVariant OverdueModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const OverdueRow& row = shownRow(index.row());
    const OverdueFilm& film = row.film;
    if (role == Qt::ForegroundRole)
        return row.judged() ? QVariant() : QVariant(QBrush(Qt::darkGray));
    if (role == Qt::TextAlignmentRole && index.column() == DaysOver)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (role == Qt::ToolTipRole) {
        // The tooltip gives the full barcode list, not cut short as barcodeText cuts it.
        if (index.column() == Barcode)
            return row.barcodes.join(QStringLiteral("、"));
        if (index.column() == Contacted)
            return contactDetail(row);
    }
    // Tooltips of the other columns fall through and repeat the display text.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    switch (index.column()) {
    case Member:
        return film.member;
    case Name:
        return film.name;
    case Telephone:
        return film.telephone;
    case Barcode:
        return barcodeText(row.barcodes);
    case Title:
        return film.title;
    case RentalDate:
        return film.rentalDate;
    case Due:
        return film.due;
    case DaysOver:
        return film.daysOver;
    case Contacted:
        return contactText(row);
    case Note:
        return film.note;
    default:
        return {};
    }
}

QVariant OverdueModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    static const QStringList titles{QStringLiteral("客戶"),   QStringLiteral("姓名"),     QStringLiteral("電話"),
                                    QStringLiteral("條碼"),   QStringLiteral("片名"),     QStringLiteral("租片日期"),
                                    QStringLiteral("到期日"), QStringLiteral("逾期天數"), QStringLiteral("聯絡"),
                                    QStringLiteral("備註")};
    // A section past the ten titles gets an empty string from value().
    return titles.value(section);
}

} // namespace osmira::office
