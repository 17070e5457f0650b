/*
 * Shows the classes with their accounts, reads in class lists and runs the teacher's actions on
 * both as jobs of m_job. An action copies what its work needs, the work opens its own connection
 * and fills a shared result, and the callback then updates labels, history and table on the
 * interface thread. m_accounts holds the accounts behind the table's rows, so both change
 * together. createAccounts() needs the pupils that loadClassList() accepted, and printCards() and
 * saveCardsPdf() need the cards that afterCards() kept.
 */
#include "desk/ClassesTab.h"

#include "admin/AdminError.h"
#include "admin/AdminMessages.h"
#include "admin/ClassImport.h"
#include "admin/OutputFiles.h"
#include "admin/PupilRecords.h"
#include "desk/BackgroundJob.h"
#include "desk/CardSheet.h"
#include "desk/ChangeHistory.h"
#include "desk/CodeDialog.h"
#include "desk/DeskActions.h"
#include "desk/DeskLogin.h"
#include "desk/DeskUi.h"
#include "desk/Questions.h"
#include "desk/RowProblems.h"
#include "errors/LtError.h"
#include "store/Database.h"
#include "store/DbError.h"

#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTableView>
#include <QVBoxLayout>

using DeskUi::named;

namespace {

// Role of the first column's item that holds the account's index in m_accounts. Qt::UserRole
// itself is taken by the time of the last login.
constexpr int AccountRole = Qt::UserRole + 1;

// A number kept as text would sort 10 before 9. The item belongs to the model once its row is
// appended.
QStandardItem* lineItem(int line)
{
    auto* item = new QStandardItem;
    item->setData(line, Qt::DisplayRole); // sorts as a number
    return item;
}

} // namespace

// Builds the upper part for existing accounts and the lower part for a new class list. Nothing is
// read from the database here: the table stays empty until refresh() is called. job and history
// are used by reference and must outlive the tab.
ClassesTab::ClassesTab(const DeskLogin& login, BackgroundJob& job, ChangeHistory& history,
                       QWidget* parent)
    : QWidget(parent), m_login(login), m_job(job), m_history(history)
{
    auto* layout = new QVBoxLayout(this);
    // The teacher can give either part more room; the list of accounts gets most.
    auto* split = named(new QSplitter(Qt::Vertical, this), QStringLiteral("Teiler Klassen"));
    layout->addWidget(split);

    auto* listBox = new QGroupBox(QStringLiteral("Klassen und Konten"), split);
    auto* listLayout = new QVBoxLayout(listBox);
    auto* top = new QHBoxLayout;
    auto* classLabel = new QLabel(QStringLiteral("K&lasse:"), listBox);
    m_classes = named(new QComboBox(listBox), QStringLiteral("Klasse"));
    m_classes->setMinimumContentsLength(10);
    classLabel->setBuddy(m_classes);
    auto* reload = named(new QPushButton(QStringLiteral("Neu laden"), listBox),
                         QStringLiteral("Klassen neu laden"));
    reload->setShortcut(QKeySequence::Refresh);
    auto* search = named(new QLineEdit(listBox), QStringLiteral("Schüler durchsuchen"));
    top->addWidget(classLabel);
    top->addWidget(m_classes);
    top->addWidget(reload);
    top->addWidget(search, 1);
    // The order of the columns is relied on elsewhere: selectPupils() looks for the user name in
    // column 2, and the account index sits on column 0. The headers here and the row built in
    // showMembers() must change together.
    m_members = new QStandardItemModel(0, 6, this);
    m_members->setHorizontalHeaderLabels({QStringLiteral("Nachname"), QStringLiteral("Vorname"),
                                          QStringLiteral("Anmeldename"), QStringLiteral("Aktiv"),
                                          QStringLiteral("Einrichtung offen"),
                                          QStringLiteral("Letzte Anmeldung")});
    m_memberView = named(new QTableView(listBox), QStringLiteral("Schüler der Klasse"));
    // From here on the view shows a sort and filter proxy over m_members, so a row number of the
    // view is not a row number of m_members or m_accounts. selectedAccounts() translates between
    // them.
    DeskUi::searchable(m_members, search, m_memberView);
    m_memberView->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Password and activation actions take several rows at once; the actions for one pupil check
    // through selectedPupil() that exactly one is chosen.
    m_memberView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_memberView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_memberView->horizontalHeader()->setStretchLastSection(true);
    m_memberView->verticalHeader()->hide();
    auto* actions = new QHBoxLayout;
    auto* reset = named(new QPushButton(QStringLiteral("&Passwort neu"), listBox),
                        QStringLiteral("Passwort neu setzen"));
    auto* deactivate = named(new QPushButton(QStringLiteral("Deak&tivieren"), listBox),
                             QStringLiteral("Konten deaktivieren"));
    auto* activate = named(new QPushButton(QStringLiteral("Akti&vieren"), listBox),
                           QStringLiteral("Konten aktivieren"));
    auto* move = named(new QPushButton(QStringLiteral("Verset&zen …"), listBox),
                       QStringLiteral("Klasse versetzen"));
    for (QPushButton* b : {reset, deactivate, activate, move})
        actions->addWidget(b);
    actions->addStretch(1);
    // One pupil: another class, a corrected name, their data on request, deletion.
    auto* pupilActions = new QHBoxLayout;
    auto* movePupilButton = named(new QPushButton(QStringLiteral("In andere Klasse …"), listBox),
                                  QStringLiteral("Schüler in andere Klasse"));
    auto* renameButton = named(new QPushButton(QStringLiteral("Name berichtigen …"), listBox),
                               QStringLiteral("Namen berichtigen"));
    auto* exportButton = named(new QPushButton(QStringLiteral("Daten ausgeben …"), listBox),
                               QStringLiteral("Gespeicherte Daten ausgeben"));
    auto* deleteButton = named(new QPushButton(QStringLiteral("Löschen …"), listBox),
                               QStringLiteral("Schüler löschen"));
    for (QPushButton* b : {movePupilButton, renameButton, exportButton, deleteButton})
        pupilActions->addWidget(b);
    pupilActions->addStretch(1);
    // The number picks the dialog in askPupilDetails(): 0 asks for a class, 1 for a name, and 2
    // for the file to write.
    connect(movePupilButton, &QPushButton::clicked, this, [this] { askPupilDetails(0); });
    connect(renameButton, &QPushButton::clicked, this, [this] { askPupilDetails(1); });
    connect(exportButton, &QPushButton::clicked, this, [this] { askPupilDetails(2); });
    connect(deleteButton, &QPushButton::clicked, this, &ClassesTab::deletePupil);
    m_careMessage = named(new QLabel(listBox), QStringLiteral("Meldung zu den Konten"));
    m_careMessage->setWordWrap(true);
    m_careMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);
    listLayout->addLayout(top);
    listLayout->addWidget(m_memberView, 1);
    listLayout->addLayout(actions);
    listLayout->addLayout(pupilActions);
    listLayout->addWidget(m_careMessage);
    split->addWidget(listBox);

    auto* importBox = new QGroupBox(QStringLiteral("Klassenliste einlesen"), split);
    auto* importLayout = new QVBoxLayout(importBox);
    auto* form = new QFormLayout;
    m_className = named(new QLineEdit(importBox), QStringLiteral("Name der Klasse"));
    m_className->setMaxLength(60);
    // The field may stay empty; loadClassList() then relies on the class in the list or on the
    // name of the file.
    m_className->setPlaceholderText(QStringLiteral("aus der Liste oder dem Dateinamen"));
    auto* nameLabel = new QLabel(QStringLiteral("Name der Kla&sse:"), importBox);
    nameLabel->setBuddy(m_className);
    form->addRow(nameLabel, m_className);
    m_cardFolder = named(new QLineEdit(importBox), QStringLiteral("Ordner für die Zugangskarten"));
    m_cardFolder->setText(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    auto* chooseFolder = named(new QPushButton(QStringLiteral("…"), importBox),
                               QStringLiteral("Ordner für die Zugangskarten wählen"));
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(m_cardFolder, 1);
    folderRow->addWidget(chooseFolder);
    auto* folderLabel = new QLabel(QStringLiteral("Karten &in:"), importBox);
    folderLabel->setBuddy(m_cardFolder);
    form->addRow(folderLabel, folderRow);
    connect(chooseFolder, &QPushButton::clicked, this, &ClassesTab::chooseCardFolder);
    m_school = named(new QLineEdit(importBox), QStringLiteral("Name der Schule auf den Karten"));
    // Uses the same settings key as the handler below, so the name is there again at the next
    // start. editingFinished comes from the user's input and not from setText(), so neither this
    // line nor setSchool() writes the setting.
    m_school->setText(QSettings().value(QStringLiteral("Lehrkraefte/Schule")).toString());
    connect(m_school, &QLineEdit::editingFinished, this, [this] {
        QSettings().setValue(QStringLiteral("Lehrkraefte/Schule"), m_school->text().trimmed());
    });
    m_perPage = named(new QComboBox(importBox), QStringLiteral("Karten je Seite"));
    // The number given as item data is what printCards() and saveCardsPdf() pass to CardSheet.
    // setCardsPerPage() relies on the order, with 8 at index 0 and 10 at index 1.
    m_perPage->addItem(QStringLiteral("8 Karten je A4-Seite"), 8);
    m_perPage->addItem(QStringLiteral("10 Karten je A4-Seite"), 10);
    auto* schoolLabel = new QLabel(QStringLiteral("Sc&hule:"), importBox);
    schoolLabel->setBuddy(m_school);
    auto* cardRow = new QHBoxLayout;
    cardRow->addWidget(m_school, 1);
    cardRow->addWidget(m_perPage);
    form->addRow(schoolLabel, cardRow);
    importLayout->addLayout(form);

    m_preview = new QStandardItemModel(0, 5, this);
    m_preview->setHorizontalHeaderLabels({QStringLiteral("Zeile"), QStringLiteral("Vorname"),
                                          QStringLiteral("Nachname"), QStringLiteral("Klasse"),
                                          QStringLiteral("Prüfung")});
    auto* previewSearch = named(new QLineEdit(importBox), QStringLiteral("Namen durchsuchen"));
    m_previewView = named(new QTableView(importBox), QStringLiteral("Namen der Klassenliste"));
    DeskUi::searchable(m_preview, previewSearch, m_previewView);
    m_previewView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_previewView->horizontalHeader()->setStretchLastSection(true);
    m_previewView->verticalHeader()->hide();
    importLayout->addWidget(previewSearch);
    importLayout->addWidget(m_previewView, 1);

    m_message = named(new QLabel(importBox), QStringLiteral("Meldung"));
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    importLayout->addWidget(m_message);

    auto* buttons = new QHBoxLayout;
    auto* load = named(new QPushButton(QStringLiteral("Klassenliste &einlesen …"), importBox),
                       QStringLiteral("Klassenliste laden"));
    m_create = named(new QPushButton(QStringLiteral("Konten anle&gen"), importBox),
                     QStringLiteral("Konten anlegen"));
    m_print = named(new QPushButton(QStringLiteral("Karten d&rucken …"), importBox),
                    QStringLiteral("Zugangskarten drucken"));
    // Both buttons wait for their data: this one for a list that loadClassList() accepts, the
    // print button for cards from afterCards().
    m_create->setEnabled(false);
    m_print->setEnabled(false);
    for (QPushButton* b : {load, m_create, m_print})
        buttons->addWidget(b);
    buttons->addStretch(1);
    importLayout->addLayout(buttons);
    split->addWidget(importBox);
    // The parts share the height 3 to 2, so of 500 extra pixels the accounts get 300 and the class
    // list 200.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);

    // clicked carries a bool, which is no class name. The lambda leaves it out and calls refresh()
    // with its default, which keeps the chosen class.
    connect(reload, &QPushButton::clicked, this, [this] { refresh(); });
    // This signal also fires when code changes the box, not just on a choice by the user, which is
    // why refresh() blocks it while it refills the list.
    connect(m_classes, &QComboBox::currentTextChanged, this, &ClassesTab::showClass);
    connect(reset, &QPushButton::clicked, this, &ClassesTab::resetPasswords);
    connect(deactivate, &QPushButton::clicked, this, [this] { setSelectedActive(false); });
    connect(activate, &QPushButton::clicked, this, [this] { setSelectedActive(true); });
    connect(move, &QPushButton::clicked, this, &ClassesTab::askMoveClass);
    connect(load, &QPushButton::clicked, this, &ClassesTab::chooseList);
    connect(m_create, &QPushButton::clicked, this, &ClassesTab::createAccounts);
    connect(m_print, &QPushButton::clicked, this, &ClassesTab::printCards);

    // Each call puts the second widget right after the first, so the calls form one chain from the
    // class box to the print button. A new widget has to be linked on both sides, or the keyboard
    // order jumps.
    setTabOrder(m_classes, reload);
    setTabOrder(reload, search);
    setTabOrder(search, m_memberView);
    setTabOrder(m_memberView, reset);
    setTabOrder(reset, deactivate);
    setTabOrder(deactivate, activate);
    setTabOrder(activate, move);
    setTabOrder(move, movePupilButton);
    setTabOrder(movePupilButton, renameButton);
    setTabOrder(renameButton, exportButton);
    setTabOrder(exportButton, deleteButton);
    setTabOrder(deleteButton, m_className);
    setTabOrder(m_className, m_cardFolder);
    setTabOrder(m_cardFolder, chooseFolder);
    setTabOrder(chooseFolder, m_school);
    setTabOrder(m_school, m_perPage);
    setTabOrder(m_perPage, previewSearch);
    setTabOrder(previewSearch, m_previewView);
    setTabOrder(m_previewView, load);
    setTabOrder(load, m_create);
    setTabOrder(m_create, m_print);
}

void ClassesTab::setCardFolder(const QString& folder)
{
    m_cardFolder->setText(folder);
}

void ClassesTab::chooseCardFolder()
{
    const QString folder = QFileDialog::getExistingDirectory(
        this, QStringLiteral("Ordner für die Zugangskarten"), m_cardFolder->text().trimmed());
    // An empty answer means the dialog was cancelled, and the folder stays as it was.
    if (!folder.isEmpty())
        setCardFolder(folder);
}

// Reads the class names and the members of one class in a single job. select names the class to
// show; when it is empty, the class shown now is kept.
void ClassesTab::refresh(const QString& select)
{
    const QString wanted = select.isEmpty() ? m_classes->currentText() : select;
    // Filled by the work and read by the callback after the work has ended. Both lambdas hold it
    // through the shared pointer, so it lives as long as the later of them.
    struct Read
    {
        QStringList names;
        QString shown;
        QList<AccountInfo> members;
    };
    auto read = std::make_shared<Read>();
    // The work gets its own copy of the login and does not reach into the widget from its thread.
    const DeskLogin login = m_login;
    m_job.start(
        QStringLiteral("Klassen werden gelesen"),
        [login, wanted, read](JobControl& control) {
            auto db = login.open();
            AccountCare care(*db);
            read->names = care.classNames();
            // A wanted class that is gone gives way to the first one: with 5a and 5b stored, 4a
            // leads to 5a. Without any class value(0) is an empty text, and no members are read.
            read->shown = read->names.contains(wanted) ? wanted : read->names.value(0);
            // Between the two queries is the one place where this read can stop early;
            // BackgroundJob catches the exception and treats it as a cancel.
            if (control.cancelled())
                throw JobCancelled();
            if (!read->shown.isEmpty())
                read->members = care.classMembers(read->shown);
        },
        this,
        [this, read](bool ok, bool cancelled, const QString& message) {
            // After a cancel the worker may still be writing to read, so this returns without
            // looking at it. The box and the table keep what they showed.
            if (!ok) {
                m_careMessage->setText(
                    cancelled ? QStringLiteral("Das Lesen der Klassen wurde abgebrochen.")
                              : message);
                return;
            }
            // Clearing and filling the box would otherwise call showClass(), which empties the
            // table and starts another read of members that are already here.
            const QSignalBlocker quiet(m_classes);
            m_classes->clear();
            m_classes->addItems(read->names);
            // indexOf() gives -1 when there are no classes; max() turns that into 0, which selects
            // nothing in an empty box.
            m_classes->setCurrentIndex(std::max(0, int(read->names.indexOf(read->shown))));
            showMembers(read->members);
        });
}

// Empties the table and m_accounts at once and fills them when the read is done. In between there
// is nothing to select, so no action can hit accounts of the class shown before.
void ClassesTab::showClass(const QString& className)
{
    m_members->removeRows(0, m_members->rowCount());
    m_accounts.clear();
    if (className.isEmpty())
        return;
    auto members = std::make_shared<QList<AccountInfo>>();
    const DeskLogin login = m_login;
    m_job.start(
        QStringLiteral("Klasse wird gelesen"),
        [login, className, members](JobControl&) {
            auto db = login.open();
            *members = AccountCare(*db).classMembers(className);
        },
        this,
        [this, className, members](bool ok, bool, const QString& message) {
            // If 5a is chosen and then 5b, the result for 5a arrives while the box already says
            // 5b. It is dropped, and the job queued for 5b fills the table.
            if (m_classes->currentText() != className)
                return; // another class was chosen meanwhile
            if (!ok) {
                // A cancelled read brings an empty message, which clears the label; the table
                // stays empty.
                m_careMessage->setText(message);
                return;
            }
            showMembers(*members);
        });
}

// Replaces the rows and m_accounts together. The index stored with each row is valid just for this
// list, so m_accounts must not be reordered or shortened without building the rows again.
void ClassesTab::showMembers(const QList<AccountInfo>& members)
{
    m_members->removeRows(0, m_members->rowCount());
    m_accounts = members;
    for (int i = 0; i < m_accounts.size(); ++i) {
        const AccountInfo& a = m_accounts.at(i);
        auto* last = new QStandardItem(
            a.lastLogin.isValid() ? a.lastLogin.toString(QStringLiteral("dd.MM.yyyy hh:mm"))
                                  : QStringLiteral("nie"));
        last->setData(a.lastLogin, Qt::UserRole); // sorts by time, not by text
        QList<QStandardItem*> row{
            new QStandardItem(a.lastName),
            new QStandardItem(a.firstName),
            new QStandardItem(a.userName),
            new QStandardItem(a.active ? QStringLiteral("ja") : QStringLiteral("nein")),
            new QStandardItem(a.awaitingSetUp ? QStringLiteral("ja") : QStringLiteral("nein")),
            last};
        // The index travels with the item, so it still names the right account after the view has
        // been sorted or filtered.
        row.first()->setData(i, AccountRole);
        m_members->appendRow(row);
    }
    m_memberView->resizeColumnsToContents();
}

// Replaces the selection by the accounts with these user names. It goes through the rows of the
// view's own model, so names that the search hides or that belong to another class are passed
// over.
void ClassesTab::selectPupils(const QStringList& userNames)
{
    m_memberView->clearSelection();
    QAbstractItemModel* model = m_memberView->model();
    for (int r = 0; r < model->rowCount(); ++r)
        if (userNames.contains(model->index(r, 2).data().toString()))
            m_memberView->selectionModel()->select(
                model->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Translates the selected rows into copies of their accounts; an empty list means that nothing is
// selected. The copies stay valid when a later read replaces m_accounts.
QList<AccountInfo> ClassesTab::selectedAccounts() const
{
    auto* proxy = qobject_cast<QSortFilterProxyModel*>(m_memberView->model());
    QList<AccountInfo> chosen;
    for (const QModelIndex& index : m_memberView->selectionModel()->selectedRows()) {
        // After sorting, row 0 of the view may be row 4 of m_members; its first item holds 4, and
        // the account is m_accounts.at(4).
        const int i = proxy->mapToSource(index).siblingAtColumn(0).data(AccountRole).toInt();
        if (i >= 0 && i < m_accounts.size())
            chosen << m_accounts.at(i);
    }
    return chosen;
}

// Sets new passwords for the selected accounts one by one and collects their cards. Each account
// stands for itself: when one fails, the loop stops, those before it keep their new password, and
// those after it are untouched. The callback therefore has to report a partial result too.
void ClassesTab::resetPasswords()
{
    QList<AccountInfo> chosen = selectedAccounts();
    if (chosen.isEmpty()) {
        m_careMessage->setText(QStringLiteral("Bitte zuerst Schülerinnen oder Schüler wählen."));
        return;
    }
    const DeskUi::Answer answer = DeskUi::ask(this, Questions::resetPasswords(chosen));
    if (answer == DeskUi::Answer::No) {
        m_careMessage->setText(QStringLiteral("Nichts geändert."));
        return;
    }
    // The third answer narrows the choice to accounts that have not been set up yet; pupils who
    // already have their own login keep their password.
    if (answer == DeskUi::Answer::Alternative)
        chosen.removeIf([](const AccountInfo& a) { return !a.awaitingSetUp; });
    // Collects what happened up to the point where the loop stopped. An account that went through
    // adds to files, cards and done; one whose commit is in doubt adds at most its file.
    struct Outcome
    {
        QStringList files;
        QStringList done;
        QList<PupilAccount> cards;
        // Stays empty as long as all goes well. The work fills it and returns normally instead of
        // throwing, so that the accounts already done are still reported.
        QString failure;
        // The passwords before and after, for "Rückgängig".
        QList<StoredPassword> earlier;
        QList<StoredPassword> replacing;
    };
    auto outcome = std::make_shared<Outcome>();
    const DeskLogin login = m_login;
    const QString folder = m_cardFolder->text().trimmed();
    // A copy for the work, which builds its own error texts for single accounts.
    const QString configPath = m_login.path();
    m_job.start(
        QStringLiteral("Passwörter werden neu gesetzt"),
        [login, chosen, folder, outcome, configPath](JobControl& control) {
            auto db = login.open();
            for (int i = 0; i < chosen.size(); ++i) {
                // Reports the accounts finished so far: with three accounts the steps are 0, 1 and
                // 2 of 3, and the call after the loop gives 3 of 3.
                control.progress(i, int(chosen.size()));
                const AccountInfo& a = chosen.at(i);
                QString card;
                PupilAccount printed;
                printed.pupil.firstName = a.firstName;
                printed.pupil.lastName = a.lastName;
                printed.pupil.className = a.className;
                printed.userName = a.userName;
                try {
                    // Has to be read before the reset overwrites it, or there would be nothing to
                    // go back to.
                    const StoredPassword before = PupilRecords(*db).storedPassword(a);
                    printed.password = DeskActions::resetPassword(*db, a, folder, &card);
                    outcome->earlier << before;
                    outcome->replacing << PupilRecords(*db).storedPassword(a);
                } catch (const DbCommitUnknownError& e) {
                    // Perhaps stored: the card, if written, is the only copy of the password.
                    if (!card.isEmpty())
                        outcome->files << card;
                    // The account does not go into done, because its state is unknown, and so it
                    // is neither reported as changed nor offered for undo by name. The loop ends
                    // here as well.
                    outcome->failure =
                        QStringLiteral("%1\nOb das Passwort für %2 neu ist, ist unklar; die "
                                       "Karte wird aufbewahrt.")
                            .arg(adminErrorText(e, configPath, false), accountLabel(a));
                    return;
                } catch (const std::exception& e) {
                    // The last argument is false, unlike for a failed write in BackgroundJob:
                    // accounts earlier in the loop may already be stored, so the text must not say
                    // that nothing was.
                    outcome->failure =
                        QStringLiteral("%1\nDas Passwort für %2 wurde nicht "
                                       "geändert.")
                            .arg(adminErrorText(e, configPath, false), accountLabel(a));
                    return;
                }
                // Reached just when the reset and both reads of the stored password succeeded, so
                // these three lists grow in step.
                outcome->files << card;
                outcome->cards << printed;
                outcome->done << accountLabel(a);
            }
            control.progress(int(chosen.size()), int(chosen.size()));
        },
        this,
        [this, outcome, folder](bool, bool, const QString& message) {
            QString text;
            // The first flag of the callback is no help here, as it is also true when an account
            // failed inside the loop. failure holds such an error; message holds one from outside
            // it, for example from opening the database.
            if (!outcome->failure.isEmpty() || !message.isEmpty()) {
                text = outcome->failure.isEmpty() ? message : outcome->failure;
                if (!outcome->done.isEmpty())
                    text += QStringLiteral("\nNeues Passwort schon für: %1")
                                .arg(outcome->done.join(QStringLiteral(", ")));
            } else {
                text = QStringLiteral("Neues Passwort für %1. Die Karten liegen in %2 (nach dem "
                                      "Austeilen löschen).")
                           .arg(outcome->done.join(QStringLiteral(", ")),
                                QDir::toNativeSeparators(folder));
            }
            // Holds after a partial failure too, so the accounts that did change can be taken
            // back.
            if (!outcome->done.isEmpty()) {
                // Taking it back gives each account its earlier password, unless the pupil
                // has chosen a new one since; the new cards are then worthless.
                const QList<StoredPassword> earlier = outcome->earlier;
                const QList<StoredPassword> replacing = outcome->replacing;
                m_history.add(QStringLiteral("Neues Passwort für %1")
                                  .arg(outcome->done.join(QStringLiteral(", "))),
                              [earlier, replacing](Database& db) {
                                  PupilRecords(db).restorePasswords(earlier, replacing);
                              });
            }
            m_careMessage->setText(text);
            // Runs after a failure as well: accounts already changed can be entered with their new
            // cards alone. Without any file the call changes nothing.
            afterCards(outcome->files, outcome->cards);
            // Reads the class again, since the table still shows the accounts as they were before
            // the reset. This also clears the selection.
            showClass(m_classes->currentText());
        },
        BackgroundJob::Writes);
}

// Activates or deactivates the selected accounts in one job and notes the accounts that really
// changed, so that undo can switch exactly those back.
void ClassesTab::setSelectedActive(bool active)
{
    const QList<AccountInfo> chosen = selectedAccounts();
    if (chosen.isEmpty()) {
        m_careMessage->setText(QStringLiteral("Bitte zuerst Schülerinnen oder Schüler wählen."));
        return;
    }
    if (DeskUi::ask(this, Questions::setActive(chosen, active)) != DeskUi::Answer::Yes) {
        m_careMessage->setText(QStringLiteral("Nichts geändert."));
        return;
    }
    // Receives what AccountCare::setActive() returns, which may be fewer accounts than were
    // chosen.
    auto changed = std::make_shared<QList<AccountInfo>>();
    const DeskLogin login = m_login;
    m_job.start(
        active ? QStringLiteral("Konten werden aktiviert")
               : QStringLiteral("Konten werden deaktiviert"),
        [login, chosen, active, changed](JobControl&) {
            auto db = login.open();
            *changed = AccountCare(*db).setActive(chosen, active);
        },
        this,
        [this, chosen, active, changed](bool ok, bool, const QString& message) {
            if (!ok) {
                m_careMessage->setText(message);
                return;
            }
            // If three accounts were chosen and two came back as changed, this reads "2 von 3
            // Konten".
            m_careMessage->setText(
                QStringLiteral("%1 von %2 Konten %3.")
                    .arg(changed->size())
                    .arg(chosen.size())
                    .arg(active ? QStringLiteral("aktiviert; das bisherige Passwort gilt wieder")
                                : QStringLiteral("deaktiviert; die Ergebnisse bleiben")));
            // Without a change there is nothing to take back, and the history gets no entry.
            if (!changed->isEmpty()) {
                // Undo works on the returned accounts and not on the selection. An account that
                // was already in the wanted state would otherwise be switched over by the undo.
                const QList<AccountInfo> back = *changed;
                m_history.add(
                    QStringLiteral("%1 Konten %2: %3")
                        .arg(back.size())
                        .arg(active ? QStringLiteral("aktiviert") : QStringLiteral("deaktiviert"),
                             Questions::names(back)),
                    [back, active](Database& db) { AccountCare(db).setActive(back, !active); });
            }
            showClass(m_classes->currentText());
        },
        BackgroundJob::Writes);
}

void ClassesTab::askMoveClass()
{
    const QString from = m_classes->currentText();
    if (from.isEmpty())
        return;
    bool ok = false;
    // The box starts with the old name, and ok tells a cancelled dialog from an entered text. An
    // unchanged name is dropped in moveClass().
    const QString to = QInputDialog::getText(
        this, QStringLiteral("Klasse versetzen"),
        QStringLiteral("Neuer Name der Klasse %1 (z. B. für das nächste Schuljahr):").arg(from),
        QLineEdit::Normal, from, &ok);
    if (ok)
        moveClass(to.trimmed());
}

// Renames the class shown in the box for all its accounts, whatever is selected or hidden by the
// search. It asks for consent itself, so it can be called without the name dialog.
void ClassesTab::moveClass(const QString& newName)
{
    const QString from = m_classes->currentText();
    if (from.isEmpty() || newName == from)
        return;
    // The number in the question is the size of the list shown, while the message afterwards uses
    // the count that the database work returned. The two can differ if accounts were added or
    // moved elsewhere meanwhile.
    if (DeskUi::ask(this, Questions::moveClass(from, newName, int(m_accounts.size()))) !=
        DeskUi::Answer::Yes) {
        m_careMessage->setText(QStringLiteral("Nichts geändert."));
        return;
    }
    auto moved = std::make_shared<int>(0);
    const DeskLogin login = m_login;
    m_job.start(
        QStringLiteral("Klasse wird versetzt"),
        [login, from, newName, moved](JobControl&) {
            auto db = login.open();
            *moved = AccountCare(*db).moveClass(from, newName);
        },
        this,
        [this, from, newName, moved](bool ok, bool, const QString& message) {
            if (!ok) {
                m_careMessage->setText(message);
                return;
            }
            // The number goes in first and both names together in one call, so a percent sign in a
            // class name is not taken for a place marker.
            m_careMessage->setText(QStringLiteral("%1 Konten von %2 nach %3 versetzt.")
                                       .arg(*moved)
                                       .arg(from, newName));
            m_history.add(
                QStringLiteral("Klasse %1 nach %2 versetzt (%3 Konten)")
                    .arg(from, newName)
                    .arg(*moved),
                [from, newName](Database& db) { AccountCare(db).moveClass(newName, from); });
            // Asks for the new name explicitly, because the box still holds the old one, which
            // refresh() would otherwise look for.
            refresh(newName);
            emit classesChanged();
        },
        BackgroundJob::Writes);
}

// Returns the one selected account. With none or several selected it writes the request to choose
// one into the label itself, so callers simply return.
std::optional<AccountInfo> ClassesTab::selectedPupil()
{
    const QList<AccountInfo> chosen = selectedAccounts();
    if (chosen.size() != 1) {
        m_careMessage->setText(QStringLiteral("Bitte genau eine Schülerin oder einen Schüler "
                                              "wählen."));
        return std::nullopt;
    }
    return chosen.first();
}

// Asks for what the action needs and hands it on. The pupil read here serves the prompts and
// suggestions; movePupil(), renamePupil() and exportPupil() read the selection again and so work
// without these dialogs too.
void ClassesTab::askPupilDetails(int what)
{
    const std::optional<AccountInfo> pupil = selectedPupil();
    if (!pupil)
        return;
    bool ok = false;
    if (what == 0) {
        // The list can be edited (the argument true), so a class that does not exist yet can be
        // typed in. It starts on the class shown now, which movePupil() takes as no change.
        const QString to = QInputDialog::getItem(
            this, QStringLiteral("In andere Klasse"),
            QStringLiteral("Neue Klasse für %1:").arg(accountLabel(*pupil)),
            [this] {
                QStringList names;
                for (int i = 0; i < m_classes->count(); ++i)
                    names << m_classes->itemText(i);
                return names;
            }(),
            m_classes->currentIndex(), true, &ok);
        if (ok)
            movePupil(to);
    } else if (what == 1) {
        const QString first = QInputDialog::getText(this, QStringLiteral("Name berichtigen"),
                                                    QStringLiteral("Vorname:"), QLineEdit::Normal,
                                                    pupil->firstName, &ok);
        // Cancelling the first box skips the second, and cancelling the second also drops the
        // first name just entered: the two change together or not at all.
        if (!ok)
            return;
        const QString last = QInputDialog::getText(this, QStringLiteral("Name berichtigen"),
                                                   QStringLiteral("Nachname:"), QLineEdit::Normal,
                                                   pupil->lastName, &ok);
        if (ok)
            renamePupil(first, last);
    } else {
        // Suggests a file in the card folder named after the user name. The result is empty when
        // the dialog is cancelled, and then nothing is written.
        const QString path = QFileDialog::getSaveFileName(
            this, QStringLiteral("Gespeicherte Daten ausgeben"),
            QDir(m_cardFolder->text().trimmed())
                .filePath(fileNamePart(pupil->userName) + QStringLiteral("-Daten.html")),
            QStringLiteral("HTML-Seite (*.html)"));
        if (!path.isEmpty())
            exportPupil(path);
    }
}

// The common path of moving and renaming one pupil. change runs on the worker thread with the
// work's own connection, so it must not touch a widget or hold references to locals of its caller.
// done is the text for both the label and the history.
void ClassesTab::changePupil(const AccountInfo& pupil, const QString& title, const QString& done,
                             std::function<AccountInfo(Database&, const AccountInfo&)> change)
{
    auto after = std::make_shared<AccountInfo>();
    const DeskLogin login = m_login;
    m_job.start(
        title,
        [login, pupil, change, after](JobControl&) {
            auto db = login.open();
            *after = change(*db, pupil);
        },
        this,
        [this, pupil, done, after](bool ok, bool, const QString& message) {
            if (!ok) {
                m_careMessage->setText(message);
                return;
            }
            m_careMessage->setText(done);
            // The account as it was when the action began, kept by value, because the selection
            // and m_accounts are replaced by the refresh below.
            const AccountInfo before = pupil;
            // Sets both the name and the class back, so the same undo serves a move and a rename.
            // After a move from 5a to 5b it writes the old name again and returns the pupil to 5a.
            m_history.add(done, [before](Database& db) {
                PupilRecords records(db);
                records.rename(before, before.firstName, before.lastName);
                records.moveToClass(before, before.className);
            });
            // Keeps the class that is shown, so a pupil who has been moved disappears from the
            // table.
            refresh();
            emit classesChanged();
        },
        BackgroundJob::Writes);
}

void ClassesTab::movePupil(const QString& className)
{
    const std::optional<AccountInfo> pupil = selectedPupil();
    // Spaces around the name do not count: "5b " for a pupil in 5b starts no job and leaves no
    // entry in the history.
    if (!pupil || className.trimmed().isEmpty() || className.trimmed() == pupil->className)
        return;
    const QString to = className.trimmed();
    changePupil(
        *pupil, QStringLiteral("Schüler wird versetzt"),
        QStringLiteral("%1 in die Klasse %2 versetzt").arg(accountLabel(*pupil), to),
        [to](Database& db, const AccountInfo& p) { return PupilRecords(db).moveToClass(p, to); });
}

void ClassesTab::renamePupil(const QString& firstName, const QString& lastName)
{
    const std::optional<AccountInfo> pupil = selectedPupil();
    if (!pupil)
        return;
    // The message shows the names with extra spaces removed, so "Anna  Maria" appears as "Anna
    // Maria"; PupilRecords::rename() gets them as they were typed.
    changePupil(*pupil, QStringLiteral("Name wird berichtigt"),
                QStringLiteral("%1 heißt jetzt %2 %3")
                    .arg(accountLabel(*pupil), firstName.simplified(), lastName.simplified()),
                [firstName, lastName](Database& db, const AccountInfo& p) {
                    return PupilRecords(db).rename(p, firstName, lastName);
                });
}

// Writes the pupil's stored data to an HTML file. The job runs with the default kind, Reads, since
// it changes nothing in the database; it can therefore be cancelled, and the label is then cleared
// by the empty message.
void ClassesTab::exportPupil(const QString& path)
{
    const std::optional<AccountInfo> pupil = selectedPupil();
    if (!pupil)
        return;
    // The path that writeReportFile() returned. The message names this one and not the path that
    // was asked for.
    auto written = std::make_shared<QString>();
    const DeskLogin login = m_login;
    const AccountInfo who = *pupil;
    m_job.start(
        QStringLiteral("Daten werden ausgegeben"),
        [login, who, path, written](JobControl&) {
            auto db = login.open();
            *written =
                writeReportFile(path, PupilRecords(*db).exportHtml(who), QStringLiteral("html"));
        },
        this,
        [this, who, written](bool ok, bool, const QString& message) {
            m_careMessage->setText(
                ok ? QStringLiteral("Alle gespeicherten Daten von %1: %2 (nur für Sie lesbar).")
                         .arg(accountLabel(who), QDir::toNativeSeparators(*written))
                   : message);
        });
}

// Deletes one pupil in two jobs with a question between them: a read counts the rows, its callback
// asks, and just a yes starts the write that removes them.
void ClassesTab::deletePupil()
{
    const std::optional<AccountInfo> pupil = selectedPupil();
    if (!pupil)
        return;
    // Taken once and used for the count, the question and the deletion, so a click on another row
    // while the count runs cannot change who is deleted.
    const AccountInfo who = *pupil;
    auto rows = std::make_shared<PupilRowCounts>();
    const DeskLogin login = m_login;
    // The question names what will go, so the rows are counted first.
    m_job.start(
        QStringLiteral("Daten werden gezählt"),
        [login, who, rows](JobControl&) {
            auto db = login.open();
            *rows = PupilRecords(*db).count(who);
        },
        this,
        [this, who, rows, login](bool ok, bool, const QString& message) {
            if (!ok) {
                m_careMessage->setText(message);
                return;
            }
            // The callback runs on the interface thread, so it may open a dialog. BackgroundJob
            // has already let go of the finished count, and other jobs can run while the question
            // is open.
            if (DeskUi::ask(this, Questions::deletePupil(who, *rows)) != DeskUi::Answer::Yes) {
                m_careMessage->setText(QStringLiteral("Nichts geändert."));
                return;
            }
            // The counts of the deletion itself. The final message uses these, as pupils may have
            // gone on working between the count and the answer.
            auto gone = std::make_shared<PupilRowCounts>();
            m_job.start(
                QStringLiteral("Schüler wird gelöscht"),
                [login, who, gone](JobControl&) {
                    auto db = login.open();
                    *gone = PupilRecords(*db).remove(who);
                },
                this,
                [this, who, gone](bool ok, bool, const QString& message) {
                    if (!ok) {
                        m_careMessage->setText(message);
                        return;
                    }
                    const QString text =
                        QStringLiteral("%1 gelöscht, mit %2 Anmeldungen, %3 Übungsversuchen und "
                                       "%4 falschen Antworten.")
                            .arg(accountLabel(who))
                            .arg(gone->logins)
                            .arg(gone->progress)
                            .arg(gone->wrong);
                    m_careMessage->setText(text);
                    // Entered without an undo, so lastUndoable() passes over it and offers an
                    // earlier change instead.
                    m_history.add(text + QStringLiteral(" (nicht rückgängig zu machen)"));
                    refresh();
                    emit classesChanged();
                },
                BackgroundJob::Writes);
        });
}

void ClassesTab::chooseList()
{
    const QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("Klassenliste laden"), QString(),
        QStringLiteral("Listen (*.csv *.txt *.tsv);;Alle Dateien (*)"));
    // A cancelled dialog gives an empty path; the list loaded before then stays ready.
    if (!path.isEmpty())
        loadClassList(path);
}

// Reads a class list into the preview and returns whether accounts can be created from it. A list
// is taken whole or not at all: one faulty line refuses it. The database is not involved yet.
bool ClassesTab::loadClassList(const QString& path)
{
    // The earlier list goes first, together with the button. If the new one is refused, the old
    // pupils cannot be created by mistake under the new message.
    m_preview->removeRows(0, m_preview->rowCount());
    m_pupils.clear();
    m_create->setEnabled(false);
    DeskActions::ClassListPreview list;
    try {
        // A name typed in the field is passed along; an empty text leaves the class to the list or
        // the file name.
        list = DeskActions::readClassList(path, m_className->text().trimmed());
    } catch (const InputRejected& e) {
        showMessage(adminErrorText(e, m_login.path(), true), true);
        return false;
    }
    // Gathers remarks that do not refuse the list, so they appear with the final message in either
    // case.
    QStringList lines;
    if (!list.notice.isEmpty())
        lines << list.notice;
    if (!list.ignored.isEmpty())
        lines << QStringLiteral("Nicht gelesene Spalten: %1")
                     .arg(list.ignored.join(QStringLiteral(", ")));
    // Shows the records as they were read and not the pupils made from them, so that each faulty
    // line can be found in the file by its number.
    if (!list.problems.isEmpty()) {
        for (const CsvRecord& rec : list.records) {
            // A line can have several problems, one below the other in the cell. A line without
            // any gets an empty cell and still appears.
            auto* problem = new QStandardItem(list.problems.byLine.value(rec.line).join(u'\n'));
            problem->setForeground(Qt::darkRed);
            // value() gives an empty text for a field that the line lacks, so a record with one
            // field still makes a full row.
            m_preview->appendRow({lineItem(rec.line), new QStandardItem(rec.fields.value(0)),
                                  new QStandardItem(rec.fields.value(1)),
                                  new QStandardItem(rec.fields.value(2)), problem});
        }
        lines << list.problems.general;
        // Put in front of the remarks collected so far, so that the refusal is read first.
        lines.prepend(QStringLiteral("Die Liste wird so nicht eingelesen (siehe Spalte "
                                     "„Prüfung“). Es wurde nichts gespeichert."));
        showMessage(lines.join(u'\n'), true);
        // A cell with several problems needs a taller row to show them all.
        m_previewView->resizeRowsToContents();
        return false;
    }
    try {
        // Tried just for a list without problems. It stands before m_pupils is set, so when no
        // class can be found in this way, m_pupils stays empty and the button disabled.
        classFromFileName(
            list.pupils, path,
            QStringLiteral("bitte oben einen Namen angeben und die Liste neu laden."));
    } catch (const InputRejected& e) {
        showMessage(e.problems().join(u'\n'), true);
        return false;
    }
    // The one place that fills m_pupils; from here on createAccounts() has something to do.
    m_pupils = list.pupils;
    for (const Pupil& p : m_pupils)
        m_preview->appendRow({lineItem(p.line), new QStandardItem(p.firstName),
                              new QStandardItem(p.lastName), new QStandardItem(p.className),
                              new QStandardItem(QStringLiteral("in Ordnung"))});
    m_previewView->resizeColumnsToContents();
    lines << QStringLiteral("%1 Namen gelesen. Bitte prüfen und dann „Konten anlegen“.")
                 .arg(m_pupils.size());
    showMessage(lines.join(u'\n'), false);
    m_create->setEnabled(true);
    return true;
}

// Creates accounts for the accepted list in one job and then passes the new cards, the history
// entry and the refreshed class on. After a failure the button stays enabled, so the same list can
// be tried again.
void ClassesTab::createAccounts()
{
    // The button is disabled without a list, but the method can also be called directly.
    if (m_pupils.isEmpty())
        return;
    const QString folder = m_cardFolder->text().trimmed();
    if (DeskUi::ask(this, Questions::createAccounts(m_pupils, folder)) != DeskUi::Answer::Yes) {
        showMessage(QStringLiteral("Nichts angelegt."), false);
        return;
    }
    auto made = std::make_shared<QList<PupilAccount>>();
    // Filled by importClass() through the pointer with the card files it wrote; the shared pointer
    // keeps it alive until the callback has read it.
    auto files = std::make_shared<QStringList>();
    const DeskLogin login = m_login;
    // A copy, so loading another list while this job waits or runs does not change which accounts
    // are created.
    const QList<Pupil> pupils = m_pupils;
    m_job.start(
        QStringLiteral("Konten werden angelegt"),
        [login, pupils, folder, made, files](JobControl&) {
            auto db = login.open();
            *made = DeskActions::importClass(*db, pupils, folder, files.get());
        },
        this,
        [this, made, files](bool ok, bool, const QString& message) {
            if (!ok) {
                showMessage(message, true);
                return;
            }
            // made also lists pupils who already had an account. With 28 entries, 3 of them marked
            // as existing, fresh becomes 25 and existing 3.
            int fresh = 0;
            for (const PupilAccount& a : *made)
                fresh += a.existed ? 0 : 1;
            const qsizetype existing = made->size() - fresh;
            QString text = QStringLiteral("%1 neue Konten angelegt.").arg(fresh);
            if (existing > 0)
                text += QStringLiteral(" %1 schon vorhanden und übersprungen.").arg(existing);
            if (!files->isEmpty())
                text += QStringLiteral("\nZugangskarten: %1 (enthalten die Passwörter: nach "
                                       "dem Austeilen löschen).")
                            .arg(QDir::toNativeSeparators(files->join(QStringLiteral(", "))));
            // This list is done, so the button stays off until another one is loaded.
            m_create->setEnabled(false);
            showMessage(text, false);
            // Just the new accounts get a card to print; the existing ones were skipped and keep
            // the login they have.
            QList<PupilAccount> cards;
            for (const PupilAccount& a : *made)
                if (!a.existed)
                    cards << a;
            afterCards(*files, cards);
            if (fresh > 0)
                m_history.add(QStringLiteral("%1 neue Konten angelegt (nicht rückgängig zu "
                                             "machen: die Karten sind geschrieben)")
                                  .arg(fresh));
            // Shows the class of the first pupil. If made is empty, the empty text keeps the class
            // that is shown.
            refresh(made->isEmpty() ? QString() : made->first().pupil.className);
            emit classesChanged();
            emit imported(made->isEmpty() ? QString() : made->first().pupil.className, fresh);
        },
        BackgroundJob::Writes);
}

void ClassesTab::setSchool(const QString& school)
{
    m_school->setText(school);
}

void ClassesTab::setCardsPerPage(int perPage)
{
    // Anything but 10 selects the entry for 8, the same fallback as in CardSheet.
    m_perPage->setCurrentIndex(perPage == 10 ? 1 : 0);
}

// Keeps the cards of the latest action for printing and replaces the earlier ones instead of
// adding to them. Without new files the earlier cards stay available.
void ClassesTab::afterCards(const QStringList& files, const QList<PupilAccount>& cards)
{
    if (files.isEmpty())
        return;
    m_cardFiles = files;
    m_cards = cards;
    // There can be a file without a card in the list, when a single reset ended with an unclear
    // commit; printing is then disabled.
    m_print->setEnabled(!m_cards.isEmpty());
}

void ClassesTab::printCards()
{
    if (m_cards.isEmpty())
        return;
    // Declared before the dialog, which writes the user's choices into it and must be destroyed
    // first.
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("Zugangskarten drucken"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    // print() sets A4 portrait and its margins on the printer itself, so these replace a paper
    // size or orientation chosen in the dialog; the choice of printer remains.
    CardSheet(m_school->text().trimmed(), m_perPage->currentData().toInt()).print(printer, m_cards);
}

// Writes the kept cards as a PDF. Unlike printCards(), which returns quietly, it throws when there
// are none, so the caller has to handle the error.
void ClassesTab::saveCardsPdf(const QString& path)
{
    if (m_cards.isEmpty())
        throw LtError(QStringLiteral("Es gibt noch keine Zugangskarten."));
    // The cards hold passwords: the file goes through the tool's writer, for its owner.
    QBuffer bytes;
    // The PDF writer needs a buffer that is already open for writing.
    bytes.open(QIODevice::WriteOnly);
    {
        // The inner block destroys the writer before the bytes are read, so that the document is
        // complete by then.
        QPdfWriter pdf(&bytes);
        pdf.setTitle(QStringLiteral("Zugangskarten"));
        CardSheet(m_school->text().trimmed(), m_perPage->currentData().toInt()).print(pdf, m_cards);
    }
    writeOutputFile(path, bytes.data(), Readers::OwnerOnly);
}

// Messages of the import part; those about existing accounts go to m_careMessage. An empty style
// sheet takes back the red of an earlier error.
void ClassesTab::showMessage(const QString& text, bool error)
{
    m_message->setText(text);
    m_message->setStyleSheet(error ? QStringLiteral("color: darkred") : QString());
}
