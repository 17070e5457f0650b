#include "desk/DeskUi.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QLineEdit>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>

namespace DeskUi {

QSortFilterProxyModel* searchable(QStandardItemModel* model, QLineEdit* search,
                                  QAbstractItemView* view)
{
    auto* proxy = new QSortFilterProxyModel(view);
    proxy->setSourceModel(model);
    proxy->setFilterKeyColumn(-1);
    proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    proxy->setSortCaseSensitivity(Qt::CaseInsensitive);
    proxy->setSortLocaleAware(true);
    QObject::connect(search, &QLineEdit::textChanged, proxy,
                     &QSortFilterProxyModel::setFilterFixedString);
    view->setModel(proxy);
    if (auto* table = qobject_cast<QTableView*>(view)) {
        // Rows stay in the order they were read until the teacher clicks a heading.
        table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
        table->setSortingEnabled(true);
    }
    search->setClearButtonEnabled(true);
    search->setPlaceholderText(QStringLiteral("Suchen …"));
    return proxy;
}

} // namespace DeskUi
