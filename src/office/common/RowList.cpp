/*
 * Builds the search widgets and the read-only row list a page places. Each function only creates
 * and sets up widgets under the given parent; the page lays them out. The object names let tests
 * find each widget.
 */
#include "office/common/RowList.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

namespace osmira::office {

SearchControls makeSearchControls(const QString& prefix, const QStringList& kinds, const QString& showAllText,
                                  QWidget* parent)
{
    // Each widget gets its parent at once, so Qt frees it with the parent even before a layout
    // takes it.
    SearchControls c;
    c.kind = new QComboBox(parent);
    c.kind->setObjectName(prefix + QStringLiteral("SearchKind"));
    c.kind->addItems(kinds);
    c.edit = new QLineEdit(parent);
    c.edit->setObjectName(prefix + QStringLiteral("SearchEdit"));
    c.search = new QPushButton(QStringLiteral("搜尋"), parent);
    c.search->setObjectName(prefix + QStringLiteral("SearchButton"));
    c.showAll = new QPushButton(showAllText, parent);
    c.showAll->setObjectName(prefix + QStringLiteral("ShowAllButton"));
    return c;
}

QTableView* makeRowList(const QString& objectName, QAbstractItemModel* model, QWidget* parent)
{
    auto* table = new QTableView(parent);
    table->setObjectName(objectName);
    table->setModel(model);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setAlternatingRowColors(true);
    // The default section size of font height plus 8 pixels gives every row the same height, with
    // no sizing to each row's contents.
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 8);
    return table;
}

} // namespace osmira::office
