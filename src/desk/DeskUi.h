#pragma once

#include <QString>

struct Question;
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

// In an editable table Tab leaves the table, from a cell being edited too (the edit is
// kept); Ctrl+Tab moves to the next cell.
void tabLeavesTable(QAbstractItemView* view);

// Asks the question in a box named "Rückfrage": "Nein" (the default, also Escape), the
// question's own button and, when it has one, its alternative.
enum class Answer
{
    No,
    Yes,
    Alternative
};
Answer ask(QWidget* parent, const Question& question);

// Loads Qt's own German texts (the buttons of boxes, the file and print dialogs) from
// Debian's qt6-translations-l10n; returns whether they were found.
bool loadGermanTranslations();

} // namespace DeskUi
