#pragma once

#include "jobs/Reports.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <vector>

namespace osmira::office {

// A report's own list as the page shows it, growing piece by piece while the report is still being read. Each row
// is kept as one text (its cells one after another) and where each cell ends, so a list of hundreds of thousands
// of films takes little memory.
class ReportTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit ReportTableModel(QObject* parent = nullptr);

    // Empties the list and gives it these columns.
    void start(const std::vector<jobs::ReportColumn>& columns);
    void append(const QList<QStringList>& rows);
    // The cells of a row, as the report wrote them.
    QStringList cells(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QString cell(int row, int column) const;

    std::vector<jobs::ReportColumn> m_columns;
    std::vector<QString> m_rows;
    std::vector<qint32> m_ends; // by row, then column: where the cell ends in its row's text
};

} // namespace osmira::office
