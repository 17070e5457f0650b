/*
 * Supplies the widget behaviour the tabs share: keyboard handling in editable tables, a search and
 * sort layer over a model, the yes or no box and Qt's German texts. The helpers keep no state of
 * their own; what they create is given a Qt parent, so it lives as long as the view or the
 * application it serves.
 */
#include "desk/DeskUi.h"

#include "desk/Questions.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTranslator>

namespace {

// Item delegate that changes what Tab does inside an open cell editor. It sees the editor's keys
// first through eventFilter and passes on whatever it does not handle to the base class.
class TabLeaves : public QStyledItemDelegate
{
public:
    TabLeaves(QAbstractItemView* view) : QStyledItemDelegate(view), m_view(view) {}

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        auto* editor = qobject_cast<QWidget*>(object);
        if (editor && event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
            if (tab && key->modifiers().testFlag(Qt::ControlModifier)) {
                // Ctrl+Tab: on to the next cell, as Tab does in a spreadsheet.
                QKeyEvent plain(QEvent::KeyPress, key->key(),
                                key->modifiers() & ~Qt::ControlModifier);
                // The base delegate treats a plain Tab as "commit and edit the next cell", so
                // dropping the Ctrl modifier is enough to get that behaviour.
                return QStyledItemDelegate::eventFilter(object, &plain);
            }
            if (tab) {
                // The text is committed before the editor closes, otherwise the edit would be
                // lost. NoHint keeps the view from opening the neighbouring cell.
                emit commitData(editor);
                emit closeEditor(editor, QAbstractItemDelegate::NoHint);
                // The key is sent again to the view itself, where tabLeavesTable has switched off
                // Tab navigation, so the focus moves on to the next widget, or back with Shift.
                QKeyEvent leave(QEvent::KeyPress, key->key(), key->modifiers());
                QCoreApplication::sendEvent(m_view, &leave);
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    QAbstractItemView* m_view;
};

} // namespace

namespace DeskUi {

void tabLeavesTable(QAbstractItemView* view)
{
    view->setTabKeyNavigation(false);
    // The view does not take ownership of a delegate; TabLeaves is freed because its constructor
    // makes the view its parent.
    view->setItemDelegate(new TabLeaves(view));
}

QSortFilterProxyModel* searchable(QStandardItemModel* model, QLineEdit* search,
                                  QAbstractItemView* view)
{
    auto* proxy = new QSortFilterProxyModel(view);
    proxy->setSourceModel(model);
    // Column -1 makes the filter look at every column, so a row stays visible when one of its
    // cells contains the search text.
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
        // Switching sorting on sorts at once by the header's current indicator, so the indicator
        // has to be cleared before this call.
        table->setSortingEnabled(true);
    }
    search->setClearButtonEnabled(true);
    search->setPlaceholderText(QStringLiteral("Suchen …"));
    return proxy;
}

Answer ask(QWidget* parent, const Question& question)
{
    QMessageBox box(QMessageBox::Question, question.title, question.text, QMessageBox::NoButton,
                    parent);
    box.setObjectName(QStringLiteral("Rückfrage"));
    QPushButton* yes = box.addButton(question.yes, QMessageBox::AcceptRole);
    // Both this button and the first have the accept role, so the answer is found by comparing the
    // clicked button, not by its role. The pointer stays null when the question has no
    // alternative.
    QPushButton* alternative = question.alternative.isEmpty()
                                   ? nullptr
                                   : box.addButton(question.alternative, QMessageBox::AcceptRole);
    QPushButton* no = box.addButton(QMessageBox::No);
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    box.exec();
    if (box.clickedButton() == yes)
        return Answer::Yes;
    if (alternative && box.clickedButton() == alternative)
        return Answer::Alternative;
    return Answer::No;
}

bool loadGermanTranslations()
{
    // installTranslator does not take ownership, so the application object is the parent and has
    // to exist before this call. When loading fails the translator is deleted by hand.
    auto* qt = new QTranslator(QCoreApplication::instance());
    if (!qt->load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"),
                  QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete qt;
        return false;
    }
    QCoreApplication::installTranslator(qt);
    return true;
}

} // namespace DeskUi
