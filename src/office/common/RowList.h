#pragma once

#include <QString>
#include <QStringList>

class QAbstractItemModel;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTableView;
class QWidget;

namespace osmira::office {

// The search line above a list of the shop's rows: what to search by, the text, 「搜尋」 and a button that shows
// every row again. Their object names start with `prefix` (filmSearchKind, filmSearchEdit, filmSearchButton,
// filmShowAllButton), so a test finds them as an owner would.
struct SearchControls {
    QComboBox* kind = nullptr;
    QLineEdit* edit = nullptr;
    QPushButton* search = nullptr;
    QPushButton* showAll = nullptr;
};
SearchControls makeSearchControls(const QString& prefix, const QStringList& kinds, const QString& showAllText,
                                  QWidget* parent);

// A read-only list of rows, one chosen at a time, each row as high as the font. Column widths are the page's to
// set: the list never reads rows to lay itself out.
QTableView* makeRowList(const QString& objectName, QAbstractItemModel* model, QWidget* parent);

} // namespace osmira::office
