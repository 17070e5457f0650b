#pragma once

#include <QString>

class QAbstractItemView;
class QLineEdit;
class QSortFilterProxyModel;
class QStandardItemModel;
class QWidget;

// Small helpers that every tab of the desk uses alike.
namespace DeskUi {

// Gives a control name as its object name (by which the tests find it) and as its
// accessible name (what a screen reader says); no tool tip.
template <typename W> W* named(W* widget, const QString& name)
{
    widget->setObjectName(name);
    widget->setAccessibleName(name);
    return widget;
}

// A sortable list behind a search field: every column is searched, case aside.
QSortFilterProxyModel* searchable(QStandardItemModel* model, QLineEdit* search,
                                  QAbstractItemView* view);

} // namespace DeskUi
