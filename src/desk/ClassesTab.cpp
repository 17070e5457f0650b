#include "desk/ClassesTab.h"

#include "admin/AdminError.h"
#include "desk/BackgroundJob.h"
#include "desk/CodeDialog.h"
#include "desk/DeskActions.h"
#include "desk/DeskLogin.h"
#include "desk/DeskUi.h"
#include "desk/RowProblems.h"
#include "errors/ErrorText.h"
#include "errors/LtError.h"
#include "store/Database.h"
#include "store/DbError.h"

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
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTableView>
#include <QTextDocument>
#include <QVBoxLayout>

using DeskUi::named;

namespace {

constexpr int AccountRole = Qt::UserRole + 1;

QStandardItem* lineItem(int line)
{
    auto* item = new QStandardItem;
    item->setData(line, Qt::DisplayRole); // sorts as a number
    return item;
}

QString readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw LtError(QStringLiteral("Die Datei %1 kann nicht gelesen werden")
                          .arg(QDir::toNativeSeparators(path)));
    return QString::fromUtf8(file.readAll());
}

} // namespace

ClassesTab::ClassesTab(const DeskLogin& login, BackgroundJob& job, QWidget* parent)
    : QWidget(parent), m_login(login), m_job(job)
{
    auto* layout = new QVBoxLayout(this);

    auto* listBox = new QGroupBox(QStringLiteral("Klassen und Konten"), this);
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
    m_members = new QStandardItemModel(0, 6, this);
    m_members->setHorizontalHeaderLabels({QStringLiteral("Nachname"), QStringLiteral("Vorname"),
                                          QStringLiteral("Anmeldename"), QStringLiteral("Aktiv"),
                                          QStringLiteral("Einrichtung offen"),
                                          QStringLiteral("Letzte Anmeldung")});
    m_memberView = named(new QTableView(listBox), QStringLiteral("Schüler der Klasse"));
    DeskUi::searchable(m_members, search, m_memberView);
    m_memberView->setSelectionBehavior(QAbstractItemView::SelectRows);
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
    m_careMessage = named(new QLabel(listBox), QStringLiteral("Meldung zu den Konten"));
    m_careMessage->setWordWrap(true);
    m_careMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);
    listLayout->addLayout(top);
    listLayout->addWidget(m_memberView, 1);
    listLayout->addLayout(actions);
    listLayout->addWidget(m_careMessage);
    layout->addWidget(listBox, 1);

    auto* importBox = new QGroupBox(QStringLiteral("Klassenliste einlesen"), this);
    auto* importLayout = new QVBoxLayout(importBox);
    auto* form = new QFormLayout;
    m_className = named(new QLineEdit(importBox), QStringLiteral("Name der Klasse"));
    m_className->setMaxLength(60);
    m_className->setPlaceholderText(QStringLiteral("aus der Liste oder dem Dateinamen"));
    auto* nameLabel = new QLabel(QStringLiteral("Name der Kla&sse:"), importBox);
    nameLabel->setBuddy(m_className);
    form->addRow(nameLabel, m_className);
    m_cardFolder = named(new QLineEdit(importBox), QStringLiteral("Ordner für die Zugangskarten"));
    m_cardFolder->setText(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    auto* folderLabel = new QLabel(QStringLiteral("Karten &in:"), importBox);
    folderLabel->setBuddy(m_cardFolder);
    form->addRow(folderLabel, m_cardFolder);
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
    m_create->setEnabled(false);
    m_print->setEnabled(false);
    for (QPushButton* b : {load, m_create, m_print})
        buttons->addWidget(b);
    buttons->addStretch(1);
    importLayout->addLayout(buttons);
    layout->addWidget(importBox, 1);

    connect(reload, &QPushButton::clicked, this, &ClassesTab::refresh);
    connect(m_classes, &QComboBox::currentTextChanged, this, &ClassesTab::showClass);
    connect(reset, &QPushButton::clicked, this, &ClassesTab::resetPasswords);
    connect(deactivate, &QPushButton::clicked, this, [this] { setSelectedActive(false); });
    connect(activate, &QPushButton::clicked, this, [this] { setSelectedActive(true); });
    connect(move, &QPushButton::clicked, this, &ClassesTab::askMoveClass);
    connect(load, &QPushButton::clicked, this, &ClassesTab::chooseList);
    connect(m_create, &QPushButton::clicked, this, &ClassesTab::createAccounts);
    connect(m_print, &QPushButton::clicked, this, &ClassesTab::printCards);

    setTabOrder(m_classes, reload);
    setTabOrder(reload, search);
    setTabOrder(search, m_memberView);
    setTabOrder(m_memberView, reset);
    setTabOrder(reset, deactivate);
    setTabOrder(deactivate, activate);
    setTabOrder(activate, move);
    setTabOrder(move, m_className);
    setTabOrder(m_className, m_cardFolder);
    setTabOrder(m_cardFolder, previewSearch);
    setTabOrder(previewSearch, m_previewView);
    setTabOrder(m_previewView, load);
    setTabOrder(load, m_create);
    setTabOrder(m_create, m_print);
}

void ClassesTab::setCardFolder(const QString& folder)
{
    m_cardFolder->setText(folder);
}

void ClassesTab::refresh()
{
    const QString shown = m_classes->currentText();
    try {
        const QStringList names = AccountCare(m_login.shared()).classNames();
        const QSignalBlocker quiet(m_classes);
        m_classes->clear();
        m_classes->addItems(names);
        m_classes->setCurrentIndex(std::max(0, int(names.indexOf(shown))));
    } catch (const std::exception& e) {
        m_careMessage->setText(standardErrorText(e));
        return;
    }
    showClass(m_classes->currentText());
}

void ClassesTab::showClass(const QString& className)
{
    m_members->removeRows(0, m_members->rowCount());
    m_accounts.clear();
    if (className.isEmpty())
        return;
    try {
        m_accounts = AccountCare(m_login.shared()).classMembers(className);
    } catch (const std::exception& e) {
        m_careMessage->setText(standardErrorText(e));
        return;
    }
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
        row.first()->setData(i, AccountRole);
        m_members->appendRow(row);
    }
    m_memberView->resizeColumnsToContents();
}

void ClassesTab::selectPupils(const QStringList& userNames)
{
    m_memberView->clearSelection();
    QAbstractItemModel* model = m_memberView->model();
    for (int r = 0; r < model->rowCount(); ++r)
        if (userNames.contains(model->index(r, 2).data().toString()))
            m_memberView->selectionModel()->select(
                model->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

QList<AccountInfo> ClassesTab::selectedAccounts() const
{
    auto* proxy = qobject_cast<QSortFilterProxyModel*>(m_memberView->model());
    QList<AccountInfo> chosen;
    for (const QModelIndex& index : m_memberView->selectionModel()->selectedRows()) {
        const int i = proxy->mapToSource(index).siblingAtColumn(0).data(AccountRole).toInt();
        if (i >= 0 && i < m_accounts.size())
            chosen << m_accounts.at(i);
    }
    return chosen;
}

void ClassesTab::resetPasswords()
{
    const QList<AccountInfo> chosen = selectedAccounts();
    if (chosen.isEmpty()) {
        m_careMessage->setText(QStringLiteral("Bitte zuerst Schülerinnen oder Schüler wählen."));
        return;
    }
    QStringList files;
    QStringList done;
    QString failure;
    for (const AccountInfo& a : chosen) {
        QString card;
        try {
            DeskActions::resetPassword(m_login.shared(), a, m_cardFolder->text().trimmed(), &card);
        } catch (const DbCommitUnknownError& e) {
            // Perhaps stored: the card, if written, is the only copy of the password.
            if (!card.isEmpty())
                files << card;
            failure = QStringLiteral("%1\nOb das Passwort für %2 neu ist, ist unklar; die Karte "
                                     "wird aufbewahrt.")
                          .arg(standardErrorText(e), accountLabel(a));
            break;
        } catch (const std::exception& e) {
            failure = QStringLiteral("%1\nDas Passwort für %2 wurde nicht geändert.")
                          .arg(standardErrorText(e), accountLabel(a));
            break;
        }
        files << card;
        done << accountLabel(a);
    }
    if (!failure.isEmpty()) {
        if (!done.isEmpty())
            failure += QStringLiteral("\nNeues Passwort schon für: %1")
                           .arg(done.join(QStringLiteral(", ")));
        m_careMessage->setText(failure);
        afterCards(files);
        showClass(m_classes->currentText());
        return;
    }
    m_careMessage->setText(
        QStringLiteral("Neues Passwort für %1. Die Karten liegen in %2 (nach dem Austeilen "
                       "löschen).")
            .arg(done.join(QStringLiteral(", ")),
                 QDir::toNativeSeparators(m_cardFolder->text().trimmed())));
    afterCards(files);
    showClass(m_classes->currentText());
}

void ClassesTab::setSelectedActive(bool active)
{
    const QList<AccountInfo> chosen = selectedAccounts();
    if (chosen.isEmpty()) {
        m_careMessage->setText(QStringLiteral("Bitte zuerst Schülerinnen oder Schüler wählen."));
        return;
    }
    try {
        const QList<AccountInfo> changed = AccountCare(m_login.shared()).setActive(chosen, active);
        m_careMessage->setText(
            QStringLiteral("%1 von %2 Konten %3.")
                .arg(changed.size())
                .arg(chosen.size())
                .arg(active ? QStringLiteral("aktiviert; das bisherige Passwort gilt wieder")
                            : QStringLiteral("deaktiviert; die Ergebnisse bleiben")));
    } catch (const std::exception& e) {
        m_careMessage->setText(standardErrorText(e) +
                               QStringLiteral("\nEs wurde nichts geändert."));
    }
    showClass(m_classes->currentText());
}

void ClassesTab::askMoveClass()
{
    const QString from = m_classes->currentText();
    if (from.isEmpty())
        return;
    bool ok = false;
    const QString to = QInputDialog::getText(
        this, QStringLiteral("Klasse versetzen"),
        QStringLiteral("Neuer Name der Klasse %1 (z. B. für das nächste Schuljahr):").arg(from),
        QLineEdit::Normal, from, &ok);
    if (ok)
        moveClass(to.trimmed());
}

void ClassesTab::moveClass(const QString& newName)
{
    const QString from = m_classes->currentText();
    try {
        const int moved = AccountCare(m_login.shared()).moveClass(from, newName);
        m_careMessage->setText(
            QStringLiteral("%1 Konten von %2 nach %3 versetzt.").arg(moved).arg(from, newName));
        refresh();
        m_classes->setCurrentText(newName);
    } catch (const std::exception& e) {
        m_careMessage->setText(standardErrorText(e) +
                               QStringLiteral("\nEs wurde nichts geändert."));
    }
}

void ClassesTab::chooseList()
{
    const QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("Klassenliste laden"), QString(),
        QStringLiteral("Listen (*.csv *.txt *.tsv);;Alle Dateien (*)"));
    if (!path.isEmpty())
        loadClassList(path);
}

bool ClassesTab::loadClassList(const QString& path)
{
    m_preview->removeRows(0, m_preview->rowCount());
    m_pupils.clear();
    m_create->setEnabled(false);
    DeskActions::ClassListPreview list;
    try {
        list = DeskActions::readClassList(path, m_className->text().trimmed());
    } catch (const InputRejected& e) {
        showMessage(e.problems().join(u'\n') + QStringLiteral("\nEs wurde nichts gespeichert."),
                    true);
        return false;
    }
    QStringList lines;
    if (!list.notice.isEmpty())
        lines << list.notice;
    if (!list.ignored.isEmpty())
        lines << QStringLiteral("Nicht gelesene Spalten: %1")
                     .arg(list.ignored.join(QStringLiteral(", ")));
    if (!list.problems.isEmpty()) {
        for (const CsvRecord& rec : list.records) {
            auto* problem = new QStandardItem(list.problems.byLine.value(rec.line).join(u'\n'));
            problem->setForeground(Qt::darkRed);
            m_preview->appendRow({lineItem(rec.line), new QStandardItem(rec.fields.value(0)),
                                  new QStandardItem(rec.fields.value(1)),
                                  new QStandardItem(rec.fields.value(2)), problem});
        }
        lines << list.problems.general;
        lines.prepend(QStringLiteral("Die Liste wird so nicht eingelesen (siehe Spalte "
                                     "„Prüfung“). Es wurde nichts gespeichert."));
        showMessage(lines.join(u'\n'), true);
        m_previewView->resizeRowsToContents();
        return false;
    }
    const QString fileClass = QFileInfo(path).completeBaseName().trimmed();
    for (Pupil& p : list.pupils)
        if (p.className.isEmpty()) {
            if (const QString why = classNameProblem(fileClass); !why.isEmpty()) {
                showMessage(QStringLiteral("Die Liste nennt keine Klasse und ihr Dateiname taugt "
                                           "nicht als Klassenname (%1): bitte oben einen Namen "
                                           "angeben und die Liste neu laden.")
                                .arg(why),
                            true);
                return false;
            }
            p.className = fileClass;
        }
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

void ClassesTab::createAccounts()
{
    if (m_pupils.isEmpty())
        return;
    const QString folder = m_cardFolder->text().trimmed();
    if (!QDir(folder).exists()) {
        showMessage(
            QStringLiteral("Den Ordner %1 gibt es nicht.").arg(QDir::toNativeSeparators(folder)),
            true);
        return;
    }
    auto made = std::make_shared<QList<PupilAccount>>();
    auto files = std::make_shared<QStringList>();
    const DeskLogin login = m_login;
    const QList<Pupil> pupils = m_pupils;
    const bool started = m_job.start(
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
            m_create->setEnabled(false);
            showMessage(text, false);
            afterCards(*files);
            refresh();
            if (!made->isEmpty())
                m_classes->setCurrentText(made->first().pupil.className);
            emit imported(made->isEmpty() ? QString() : made->first().pupil.className, fresh);
        },
        BackgroundJob::Writes);
    if (!started)
        showMessage(QStringLiteral("Bitte warten, bis die laufende Arbeit fertig ist."), true);
}

void ClassesTab::afterCards(const QStringList& files)
{
    if (files.isEmpty())
        return;
    m_cardFiles = files;
    m_print->setEnabled(true);
}

void ClassesTab::printCards()
{
    if (m_cardFiles.isEmpty())
        return;
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("Zugangskarten drucken"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    try {
        QString html;
        for (const QString& file : m_cardFiles)
            html += readText(file);
        QTextDocument doc;
        doc.setHtml(html);
        doc.print(&printer);
    } catch (const std::exception& e) {
        showMessage(standardErrorText(e), true);
    }
}

void ClassesTab::saveCardsPdf(const QString& path)
{
    if (m_cardFiles.isEmpty())
        throw LtError(QStringLiteral("Es gibt noch keine Zugangskarten."));
    QString html;
    for (const QString& file : m_cardFiles)
        html += readText(file);
    printHtmlToPdf(html, path);
}

void ClassesTab::showMessage(const QString& text, bool error)
{
    m_message->setText(text);
    m_message->setStyleSheet(error ? QStringLiteral("color: darkred") : QString());
}
