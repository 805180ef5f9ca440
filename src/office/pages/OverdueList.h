#pragma once

#include "office/common/OwnerJobs.h"
#include "office/pages/ContactMarks.h"

#include <QAbstractTableModel>
#include <QDate>
#include <QStringList>

#include <functional>
#include <vector>

// The overdue list to telephone from: the films overdue today as the report lists them, each with its barcodes and
// the marks of who was reached when.
namespace osmira::office {

// One film on the list.
struct OverdueRow {
    OverdueFilm film;
    // The copies the copy record has out with the member since the entry's day; where it knows none, every copy of
    // the title in the film table, in row order (the log names no barcode).
    QStringList barcodes;

    ContactKey key() const { return {film.member, film.title, film.rentalDate}; }
    // False for an entry the report cannot judge (listed at the end, without a due day).
    bool judged() const { return !film.due.isEmpty(); }
};

// The list as read for one day.
struct OverdueReading {
    QDate day;
    std::vector<OverdueRow> rows;
    ContactBook contacts;
    QString error; // the shop could not be read, in the shop's language; the rows are empty then
};

// Reads the list as of day through a connection of its own to the shop at location (as Shop::path() names it),
// so it may run on a thread of its own while the window goes on. rowsRead: told now and then how many rows a table
// has given so far.
OverdueReading readOverdueList(const QString& location, const QDate& day,
                               const std::function<void(qint64 rowsRead)>& rowsRead = {});

// The list as the page shows it, all of it or only the films nobody has reached today.
class OverdueModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { Member, Name, Telephone, Barcode, Title, RentalDate, Due, DaysOver, Contacted, Note, ColumnCount };

    using QAbstractTableModel::QAbstractTableModel;

    // A list read anew.
    void setReading(OverdueReading reading);
    // The marks as they stand now, for the same list.
    void setContacts(ContactBook contacts);
    void setOnlyNotContacted(bool only);
    bool onlyNotContacted() const { return m_onlyNotContacted; }

    const QDate& day() const { return m_day; }
    const ContactBook& contacts() const { return m_contacts; }
    // Every film on the list, shown or not.
    const std::vector<OverdueRow>& allRows() const { return m_rows; }
    // The film on a shown row, and whether it was marked on the list's day.
    const OverdueRow& shownRow(int row) const;
    bool contactedToday(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    void choose();
    QString contactText(const OverdueRow& row) const;
    QString contactDetail(const OverdueRow& row) const;

    QDate m_day;
    std::vector<OverdueRow> m_rows;
    ContactBook m_contacts;
    bool m_onlyNotContacted = false;
    std::vector<int> m_shown; // indexes into m_rows
};

} // namespace osmira::office
