/*
 * A report's list for a view that grows while the report is read: start resets it to new columns,
 * and append adds each piece of rows by joining each row's cells into one text. Alongside, m_ends
 * holds one end offset per column per row, row after row, which cell uses to cut a cell back out
 * for data and cells. Every row gets exactly as many offsets as there are columns, so a cell's
 * offset is found by arithmetic alone.
 */
#include "office/reports/ReportTableModel.h"

namespace osmira::office {

ReportTableModel::ReportTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void ReportTableModel::start(const std::vector<jobs::ReportColumn>& columns)
{
    beginResetModel();
    m_columns = columns;
    m_rows.clear();
    // Releases the memory a previous long list held instead of only emptying it.
    m_rows.shrink_to_fit();
    m_ends.clear();
    m_ends.shrink_to_fit();
    endResetModel();
}

void ReportTableModel::append(const QList<QStringList>& rows)
{
    if (rows.isEmpty())
        return;
    const int first = static_cast<int>(m_rows.size());
    // The new rows take indices first to first plus the piece's size minus one, after every row
    // already shown.
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(rows.size()) - 1);
    for (const QStringList& cells : rows) {
        QString text;
        // The loop runs over the model's columns, not the row's cells: a missing cell is taken as
        // empty, and cells beyond the columns are dropped. With two columns and cells "ab","c",
        // text is "abc" and the ends pushed are 2 and 3.
        for (std::size_t c = 0; c < m_columns.size(); ++c) {
            text += cells.value(static_cast<qsizetype>(c));
            m_ends.push_back(static_cast<qint32>(text.size()));
        }
        text.squeeze();
        m_rows.push_back(std::move(text));
    }
    endInsertRows();
}

QString ReportTableModel::cell(int row, int column) const
{
    const std::size_t at = static_cast<std::size_t>(row) * m_columns.size() + static_cast<std::size_t>(column);
    // With rows "ab","c" and "de","f", m_ends is 2,3,2,3; cell(1,1) has at = 3, begins at
    // m_ends[2] = 2 and takes 3 − 2 = 1 character, "f".
    const qint32 begin = column == 0 ? 0 : m_ends[at - 1];
    return m_rows.at(static_cast<std::size_t>(row)).mid(begin, m_ends[at] - begin);
}

QStringList ReportTableModel::cells(int row) const
{
    QStringList out;
    for (int c = 0; c < columnCount(); ++c)
        out << cell(row, c);
    return out;
}

int ReportTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int ReportTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant ReportTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::TextAlignmentRole) {
        const bool right = m_columns.at(static_cast<std::size_t>(index.column())).align == jobs::Align::Right;
        return QVariant::fromValue(Qt::AlignVCenter | (right ? Qt::AlignRight : Qt::AlignLeft));
    }
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    return cell(index.row(), index.column());
}

QVariant ReportTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    return m_columns.at(static_cast<std::size_t>(section)).title;
}

} // namespace osmira::office
