#include "desk/ClassesTab.h"

#include "admin/AdminError.h"
#include "admin/LoginSheet.h"
#include "desk/BackgroundJob.h"
#include "desk/CodeDialog.h"
#include "desk/DeskActions.h"
#include "desk/DeskLogin.h"
#include "desk/DeskUi.h"
#include "desk/RowProblems.h"
#include "errors/LtError.h"
#include "store/Database.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTableView>
#include <QTextDocument>
#include <QVBoxLayout>

using DeskUi::named;

namespace {

QString fileNamePart(const QString& text)
{
    QString part;
    for (const QChar c : text)
        part += c.isLetterOrNumber() || c == u'-' || c == u'_' ? c : u'_';
    return part.isEmpty() ? QStringLiteral("Klasse") : part;
}

// A file that holds passwords: readable by its owner only.
void writePrivate(const QString& path, const QByteArray& data)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(data) != data.size() || !file.commit())
        throw LtError(QStringLiteral("Die Datei %1 kann nicht geschrieben werden: %2")
                          .arg(path, file.errorString()));
}

} // namespace

ClassesTab::ClassesTab(const DeskLogin& login, BackgroundJob& job, QWidget* parent)
    : QWidget(parent), m_login(login), m_job(job)
{
    auto* layout = new QVBoxLayout(this);

    // The classes there are, with their pupils. Looking after accounts belongs to the
    // teachers' library; until it offers it these controls stay off and say so.
    auto* listBox = new QGroupBox(QStringLiteral("Klassen und Konten"), this);
    auto* listLayout = new QVBoxLayout(listBox);
    auto* top = new QHBoxLayout;
    auto* classes = named(new QComboBox(listBox), QStringLiteral("Klasse"));
    auto* search = named(new QLineEdit(listBox), QStringLiteral("Schüler durchsuchen"));
    top->addWidget(classes);
    top->addWidget(search, 1);
    auto* members = new QStandardItemModel(0, 5, this);
    members->setHorizontalHeaderLabels({QStringLiteral("Nachname"), QStringLiteral("Vorname"),
                                        QStringLiteral("Anmeldename"), QStringLiteral("Aktiv"),
                                        QStringLiteral("Letzte Anmeldung")});
    auto* memberView = named(new QTableView(listBox), QStringLiteral("Schüler der Klasse"));
    DeskUi::searchable(members, search, memberView);
    memberView->setSelectionBehavior(QAbstractItemView::SelectRows);
    memberView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    memberView->horizontalHeader()->setStretchLastSection(true);
    memberView->setMaximumHeight(150);
    auto* actions = new QHBoxLayout;
    QList<QPushButton*> care{named(new QPushButton(QStringLiteral("&Passwort neu …"), listBox),
                                   QStringLiteral("Passwort neu setzen")),
                             named(new QPushButton(QStringLiteral("&Deaktivieren"), listBox),
                                   QStringLiteral("Konten deaktivieren")),
                             named(new QPushButton(QStringLiteral("A&ktivieren"), listBox),
                                   QStringLiteral("Konten aktivieren")),
                             named(new QPushButton(QStringLiteral("&Versetzen …"), listBox),
                                   QStringLiteral("Klasse versetzen"))};
    for (QPushButton* b : care) {
        b->setEnabled(false);
        actions->addWidget(b);
    }
    classes->setEnabled(false);
    auto* later = new QLabel(QStringLiteral("Kontenpflege folgt mit der nächsten Fassung der "
                                            "Verwaltung."),
                             listBox);
    later->setWordWrap(true);
    actions->addWidget(later, 1);
    listLayout->addLayout(top);
    listLayout->addWidget(memberView);
    listLayout->addLayout(actions);
    layout->addWidget(listBox);

    auto* importBox = new QGroupBox(QStringLiteral("Klassenliste einlesen"), this);
    auto* importLayout = new QVBoxLayout(importBox);
    auto* form = new QFormLayout;
    m_className = named(new QLineEdit(importBox), QStringLiteral("Name der Klasse"));
    m_className->setMaxLength(60);
    auto* classLabel = new QLabel(QStringLiteral("&Klasse:"), importBox);
    classLabel->setBuddy(m_className);
    form->addRow(classLabel, m_className);
    m_cardFolder = named(new QLineEdit(importBox), QStringLiteral("Ordner für die Zugangskarten"));
    m_cardFolder->setText(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    auto* folderLabel = new QLabel(QStringLiteral("Karten &in:"), importBox);
    folderLabel->setBuddy(m_cardFolder);
    form->addRow(folderLabel, m_cardFolder);
    importLayout->addLayout(form);

    m_preview = new QStandardItemModel(0, 4, this);
    m_preview->setHorizontalHeaderLabels({QStringLiteral("Zeile"), QStringLiteral("Vorname"),
                                          QStringLiteral("Nachname"), QStringLiteral("Prüfung")});
    auto* previewSearch = named(new QLineEdit(importBox), QStringLiteral("Namen durchsuchen"));
    m_previewView = named(new QTableView(importBox), QStringLiteral("Namen der Klassenliste"));
    DeskUi::searchable(m_preview, previewSearch, m_previewView);
    m_previewView->horizontalHeader()->setStretchLastSection(true);
    m_previewView->verticalHeader()->hide();
    importLayout->addWidget(previewSearch);
    importLayout->addWidget(m_previewView, 1);

    m_message = named(new QLabel(importBox), QStringLiteral("Meldung"));
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    importLayout->addWidget(m_message);

    auto* buttons = new QHBoxLayout;
    auto* load = named(new QPushButton(QStringLiteral("Klassenliste &laden …"), importBox),
                       QStringLiteral("Klassenliste laden"));
    m_create = named(new QPushButton(QStringLiteral("Konten &anlegen"), importBox),
                     QStringLiteral("Konten anlegen"));
    m_print = named(new QPushButton(QStringLiteral("Karten &drucken …"), importBox),
                    QStringLiteral("Zugangskarten drucken"));
    m_create->setEnabled(false);
    m_print->setEnabled(false);
    for (QPushButton* b : {load, m_create, m_print})
        buttons->addWidget(b);
    buttons->addStretch(1);
    importLayout->addLayout(buttons);
    layout->addWidget(importBox, 1);

    connect(load, &QPushButton::clicked, this, &ClassesTab::chooseList);
    connect(m_create, &QPushButton::clicked, this, &ClassesTab::createAccounts);
    connect(m_print, &QPushButton::clicked, this, &ClassesTab::printCards);

    setTabOrder(load, m_className);
    setTabOrder(m_className, m_cardFolder);
    setTabOrder(m_cardFolder, previewSearch);
    setTabOrder(previewSearch, m_previewView);
    setTabOrder(m_previewView, m_create);
    setTabOrder(m_create, m_print);
}

void ClassesTab::setCardFolder(const QString& folder)
{
    m_cardFolder->setText(folder);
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
    QList<CsvRecord> records;
    try {
        records = readCsvFile(path);
    } catch (const InputRejected& e) {
        showMessage(e.problems().join(u'\n'), true);
        return false;
    }
    if (m_className->text().trimmed().isEmpty())
        m_className->setText(QFileInfo(path).completeBaseName());
    try {
        m_pupils = parseClassList(records);
    } catch (const InputRejected& e) {
        const RowProblems problems = sortProblems(e.problems());
        for (const CsvRecord& rec : records) {
            auto* problem = new QStandardItem(problems.byLine.value(rec.line).join(u'\n'));
            problem->setForeground(Qt::darkRed);
            m_preview->appendRow({new QStandardItem(QString::number(rec.line)),
                                  new QStandardItem(rec.fields.value(0)),
                                  new QStandardItem(rec.fields.value(1)), problem});
        }
        QStringList lines = problems.general;
        lines.prepend(QStringLiteral("Die Liste wird so nicht eingelesen (siehe Spalte "
                                     "„Prüfung“). Es wurde nichts gespeichert."));
        showMessage(lines.join(u'\n'), true);
        m_previewView->resizeRowsToContents();
        return false;
    }
    for (const Pupil& p : m_pupils)
        m_preview->appendRow({new QStandardItem(QString::number(p.line)),
                              new QStandardItem(p.firstName), new QStandardItem(p.lastName),
                              new QStandardItem(QStringLiteral("in Ordnung"))});
    m_previewView->resizeColumnsToContents();
    showMessage(QStringLiteral("%1 Namen gelesen. Bitte prüfen und dann „Konten anlegen“.")
                    .arg(m_pupils.size()),
                false);
    m_create->setEnabled(true);
    return true;
}

void ClassesTab::createAccounts()
{
    const QString className = m_className->text().trimmed();
    if (m_pupils.isEmpty())
        return;
    if (className.isEmpty() || className.size() > 60) {
        showMessage(QStringLiteral("Bitte einen Klassennamen von 1 bis 60 Zeichen angeben."), true);
        return;
    }
    const QDir folder(m_cardFolder->text().trimmed());
    if (!folder.exists()) {
        showMessage(QStringLiteral("Den Ordner %1 gibt es nicht.")
                        .arg(QDir::toNativeSeparators(folder.path())),
                    true);
        return;
    }
    // An earlier sheet holds passwords that exist nowhere else: never overwrite it.
    QString base = folder.filePath(fileNamePart(className) + QStringLiteral("-Zugangsdaten"));
    for (int n = 2; QFileInfo::exists(base + QStringLiteral(".html")) ||
                    QFileInfo::exists(base + QStringLiteral(".csv"));
         ++n)
        base = folder.filePath(fileNamePart(className) + QStringLiteral("-Zugangsdaten-%1").arg(n));
    const QString html = base + QStringLiteral(".html");
    const QString csv = base + QStringLiteral(".csv");

    auto made = std::make_shared<QList<PupilAccount>>();
    auto* connection = new QObject(this);
    connect(&m_job, &BackgroundJob::finished, connection,
            [this, made, html, className, connection](bool ok, bool, const QString& message) {
                connection->deleteLater();
                if (!ok) {
                    showMessage(message + QStringLiteral("\nEs wurde nichts gespeichert."), true);
                    return;
                }
                int fresh = 0;
                for (const PupilAccount& a : *made)
                    fresh += a.existed ? 0 : 1;
                const qsizetype existing = made->size() - fresh;
                QString text =
                    QStringLiteral("Klasse %1: %2 neue Konten angelegt.").arg(className).arg(fresh);
                if (existing > 0)
                    text += QStringLiteral(" %1 schon vorhanden und übersprungen.").arg(existing);
                if (fresh > 0) {
                    m_cardsHtml = html;
                    m_print->setEnabled(true);
                    text += QStringLiteral("\nZugangskarten: %1 (enthält die Passwörter: nach "
                                           "dem Austeilen löschen).")
                                .arg(QDir::toNativeSeparators(html));
                }
                m_create->setEnabled(false);
                showMessage(text, false);
                emit imported(className, fresh);
            });
    const DeskLogin login = m_login;
    const QList<Pupil> pupils = m_pupils;
    if (!m_job.start(
            QStringLiteral("Konten werden angelegt"),
            [login, pupils, className, html, csv, made](JobControl&) {
                auto db = login.open();
                bool written = false;
                try {
                    *made = DeskActions::importClass(
                        *db, pupils, className, [&](const QList<PupilAccount>& accounts) {
                            for (const PupilAccount& a : accounts)
                                if (!a.existed) {
                                    written = true;
                                    writePrivate(html, loginSheetHtml(accounts, className));
                                    writePrivate(csv, loginSheetCsv(accounts, className));
                                    break;
                                }
                        });
                } catch (...) {
                    if (written) {
                        QFile::remove(html);
                        QFile::remove(csv);
                    }
                    throw;
                }
            },
            false)) {
        delete connection;
        showMessage(QStringLiteral("Bitte warten, bis die laufende Arbeit fertig ist."), true);
    }
}

void ClassesTab::printCards()
{
    QFile file(m_cardsHtml);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("Zugangskarten drucken"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    QTextDocument doc;
    doc.setHtml(QString::fromUtf8(file.readAll()));
    doc.print(&printer);
}

void ClassesTab::saveCardsPdf(const QString& path)
{
    QFile file(m_cardsHtml);
    if (!file.open(QIODevice::ReadOnly))
        throw LtError(QStringLiteral("Es gibt noch keine Zugangskarten."));
    printHtmlToPdf(QString::fromUtf8(file.readAll()), path);
}

void ClassesTab::showMessage(const QString& text, bool error)
{
    m_message->setText(text);
    m_message->setStyleSheet(error ? QStringLiteral("color: darkred") : QString());
}
