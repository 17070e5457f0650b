/*
 * Shows two kinds of report, the progress of a class and the wrong spellings in exercises, and
 * saves them as HTML or CSV. A run method collects the inputs and starts a job that opens its own
 * database and fills a shared result; when the job is done, showClass() or show() keeps the report
 * in m_class or m_reports and fills the tab's table, the chart and the message. Exports are
 * written from those kept reports without reading the database again, and the visible result tab
 * decides which one. A row of the class report leads on to that pupil's mistakes, so it relies on
 * m_class matching the table.
 */
#include "desk/ReportsTab.h"

#include "admin/AccountCare.h"
#include "admin/AdminMessages.h"
#include "admin/OutputFiles.h"
#include "desk/BackgroundJob.h"
#include "desk/DeskActions.h"
#include "desk/DeskLogin.h"
#include "desk/DeskUi.h"
#include "errors/LtError.h"
#include "statistics/BarChart.h"
#include "store/Database.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

using DeskUi::named;

namespace {

// Stores the value as a number and not as text, so that sorting by the displayed data puts 9
// before 10, where texts would put "10" first. The caller hands the item to a model, which then
// owns it.
QStandardItem* number(int value)
{
    auto* item = new QStandardItem;
    item->setData(value, Qt::DisplayRole);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

} // namespace

// Builds the inputs, the two result tables, the chart and the export buttons, and connects them.
// It starts no job; the class box stays empty until refreshClasses() has run.
ReportsTab::ReportsTab(const DeskLogin& login, BackgroundJob& job, QWidget* parent)
    : QWidget(parent), m_login(login), m_job(job)
{
    auto* layout = new QVBoxLayout(this);

    auto* classRow = new QHBoxLayout;
    auto* classLabel = new QLabel(QStringLiteral("K&lasse:"), this);
    m_classes = named(new QComboBox(this), QStringLiteral("Klasse für den Bericht"));
    m_classes->setMinimumContentsLength(10);
    classLabel->setBuddy(m_classes);
    auto* runClassButton = named(new QPushButton(QStringLiteral("Klasse ausw&erten"), this),
                                 QStringLiteral("Klasse auswerten"));
    auto* reloadClasses = named(new QPushButton(QStringLiteral("Neu laden"), this),
                                QStringLiteral("Klassen für den Bericht neu laden"));
    reloadClasses->setShortcut(QKeySequence::Refresh);
    connect(reloadClasses, &QPushButton::clicked, this, &ReportsTab::refreshClasses);
    connect(runClassButton, &QPushButton::clicked, this, &ReportsTab::runClass);
    auto* classMistakes = named(new QPushButton(QStringLiteral("&Fehler der Klasse"), this),
                                QStringLiteral("Fehler der Klasse auswerten"));
    connect(classMistakes, &QPushButton::clicked, this, &ReportsTab::runClassMistakes);
    auto* pick = new QHBoxLayout;
    auto* codesLabel = new QLabel(QStringLiteral("&Codes:"), this);
    m_codes = named(new QLineEdit(this), QStringLiteral("Codes der Übungen"));
    m_codes->setPlaceholderText(QStringLiteral("z. B. FX7AB, K3MNP"));
    codesLabel->setBuddy(m_codes);
    m_useFrom = named(new QCheckBox(QStringLiteral("vo&n"), this), QStringLiteral("Ab Datum"));
    m_from = named(new QDateEdit(QDate::currentDate().addMonths(-1), this),
                   QStringLiteral("Erster Tag"));
    m_useTo = named(new QCheckBox(QStringLiteral("b&is"), this), QStringLiteral("Bis Datum"));
    m_to = named(new QDateEdit(QDate::currentDate(), this), QStringLiteral("Letzter Tag"));
    for (QDateEdit* d : {m_from, m_to}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        // The dates start disabled because their check boxes start unchecked; range() treats an
        // unchecked one as no limit, whatever date it shows.
        d->setEnabled(false);
    }
    connect(m_useFrom, &QCheckBox::toggled, m_from, &QWidget::setEnabled);
    connect(m_useTo, &QCheckBox::toggled, m_to, &QWidget::setEnabled);
    auto* runButton =
        named(new QPushButton(QStringLiteral("&Auswerten"), this), QStringLiteral("Auswerten"));
    runButton->setDefault(true);
    connect(m_codes, &QLineEdit::returnPressed, this, &ReportsTab::run);
    connect(runButton, &QPushButton::clicked, this, &ReportsTab::run);
    // The layout order is set here, apart from the order in which the widgets were created.
    for (QWidget* w : std::initializer_list<QWidget*>{classLabel, m_classes, reloadClasses,
                                                      runClassButton, classMistakes})
        classRow->addWidget(w);
    classRow->addStretch(1);
    for (QWidget* w : std::initializer_list<QWidget*>{m_useFrom, m_from, m_useTo, m_to})
        classRow->addWidget(w);
    for (QWidget* w : std::initializer_list<QWidget*>{codesLabel, m_codes, runButton})
        pick->addWidget(w, w == m_codes ? 1 : 0);
    layout->addLayout(classRow);
    layout->addLayout(pick);
    // Each call puts its second widget right after its first, so the chain has to run from front
    // to back. Without it the Tab key would follow the order of creation, where the codes come
    // before the dates.
    setTabOrder(m_classes, reloadClasses);
    setTabOrder(reloadClasses, runClassButton);
    setTabOrder(runClassButton, classMistakes);
    setTabOrder(classMistakes, m_useFrom);
    setTabOrder(m_useFrom, m_from);
    setTabOrder(m_from, m_useTo);
    setTabOrder(m_useTo, m_to);
    setTabOrder(m_to, m_codes);
    setTabOrder(m_codes, runButton);

    auto* split = new QSplitter(Qt::Horizontal, this);
    m_results = named(new QTabWidget(split), QStringLiteral("Berichte"));
    auto* pupilSide = new QWidget(m_results);
    auto* pupilLayout = new QVBoxLayout(pupilSide);
    pupilLayout->setContentsMargins(0, 0, 0, 0);
    auto* pupilSearch = named(new QLineEdit(pupilSide), QStringLiteral("Bericht durchsuchen"));
    // The column order is shared with the rows built in showClass(), and runPupilMistakes() reads
    // the user name from column 2 and the code from column 3. A moved column needs all three
    // places changed.
    m_pupils = new QStandardItemModel(0, 12, this);
    m_pupils->setHorizontalHeaderLabels(
        {QStringLiteral("Nachname"), QStringLiteral("Vorname"), QStringLiteral("Anmeldename"),
         QStringLiteral("Code"), QStringLiteral("Titel"), QStringLiteral("Versuche"),
         QStringLiteral("Geschafft"), QStringLiteral("Falsch Stufe 1"),
         QStringLiteral("Falsch Stufe 2"), QStringLiteral("Falsch Stufe 3"),
         QStringLiteral("Zuletzt geübt"), QStringLiteral("Aktiv")});
    m_pupilView = named(new QTableView(pupilSide), QStringLiteral("Bericht je Schüler und Übung"));
    DeskUi::searchable(m_pupils, pupilSearch, m_pupilView);
    m_pupilView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pupilView->horizontalHeader()->setStretchLastSection(true);
    m_pupilView->verticalHeader()->hide();
    pupilLayout->addWidget(pupilSearch);
    pupilLayout->addWidget(m_pupilView, 1);
    m_pupilView->setToolTip(QStringLiteral("Doppelklick oder Eingabetaste: die Fehler dieses "
                                           "Schülers in dieser Übung"));
    // The index comes from the view, so its row counts the rows as currently shown, which is what
    // runPupilMistakes() expects.
    connect(m_pupilView, &QTableView::activated, this,
            [this](const QModelIndex& index) { runPupilMistakes(index.row()); });
    // Added first, so it is tab 0; showClass() and exportAs() rely on that number, and show()
    // relies on the next tab being 1.
    m_results->addTab(pupilSide, QStringLiteral("Je Schüler"));

    auto* tableSide = new QWidget(m_results);
    auto* tableLayout = new QVBoxLayout(tableSide);
    tableLayout->setContentsMargins(0, 0, 0, 0);
    auto* search = named(new QLineEdit(tableSide), QStringLiteral("Fehler durchsuchen"));
    // The columns of the tool's CSV export, so that the window shows its numbers.
    m_words = new QStandardItemModel(0, 12, this);
    m_words->setHorizontalHeaderLabels(
        {QStringLiteral("Code"), QStringLiteral("Englisch"), QStringLiteral("Deutsch"),
         QStringLiteral("Geübt von"), QStringLiteral("Falsch in Stufe 1"),
         QStringLiteral("Falsch in Stufe 2"), QStringLiteral("Falsch in Stufe 3"),
         QStringLiteral("Falsche Form"), QStringLiteral("Anzahl"), QStringLiteral("Schüler"),
         QStringLiteral("Vergleich"), QStringLiteral("Fehlerart")});
    m_words->setHeaderData(4, Qt::Horizontal, QStringLiteral("Schüler, die es falsch schrieben"),
                           Qt::ToolTipRole);
    m_view = named(new QTableView(tableSide), QStringLiteral("Falsche Schreibungen"));
    DeskUi::searchable(m_words, search, m_view);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->horizontalHeader()->setStretchLastSection(true);
    m_view->verticalHeader()->hide();
    tableLayout->addWidget(search);
    tableLayout->addWidget(m_view, 1);
    m_chart = named(new BarChart(split), QStringLiteral("Falsche Antworten je Stufe"));
    m_chart->setTitle(QStringLiteral("Falsche Antworten je Stufe"));
    m_chart->setAxisTitles(QStringLiteral("Antworten"), QStringLiteral("Stufe"));
    // One series for each stage, so that each gets its own colour. drawStages() passes its values
    // in this same order.
    m_chart->addSeries(QStringLiteral("Stufe 1"), QColor(0x3b, 0x7d, 0xd8));
    m_chart->addSeries(QStringLiteral("Stufe 2"), QColor(0xe8, 0x8b, 0x1a));
    m_chart->addSeries(QStringLiteral("Stufe 3"), QColor(0xc0, 0x39, 0x2b));
    m_chart->setMinimumWidth(260);
    m_results->addTab(tableSide, QStringLiteral("Falsche Schreibungen"));
    // The chart's own labels may be cut short in a narrow window; the numbers stand
    // here in full.
    auto* chartSide = new QWidget(split);
    auto* chartLayout = new QVBoxLayout(chartSide);
    chartLayout->setContentsMargins(0, 0, 0, 0);
    // The chart was created as a child of the splitter; adding it to this layout moves it into
    // chartSide, so the splitter is left with two panes.
    chartLayout->addWidget(m_chart, 1);
    m_numbers = named(new QLabel(chartSide), QStringLiteral("Zahlen des Diagramms"));
    m_numbers->setWordWrap(true);
    m_numbers->setTextInteractionFlags(Qt::TextSelectableByMouse);
    chartLayout->addWidget(m_numbers);
    // The order sets the pane numbers that the stretch factors below refer to: the tables are 0,
    // the chart is 1.
    split->addWidget(m_results);
    split->addWidget(chartSide);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    layout->addWidget(split, 1);

    m_message = named(new QLabel(this), QStringLiteral("Meldung"));
    m_message->setWordWrap(true);
    m_message->setText(QStringLiteral("Antworten, denen zwei oder mehr Buchstaben fehlen, werden "
                                      "nicht gespeichert und fehlen in der Auswertung."));
    layout->addWidget(m_message);
    auto* exports = new QHBoxLayout;
    m_html = named(new QPushButton(QStringLiteral("Als &HTML speichern …"), this),
                   QStringLiteral("Als HTML speichern"));
    m_csv = named(new QPushButton(QStringLiteral("Als CS&V speichern …"), this),
                  QStringLiteral("Als CSV speichern"));
    // There is nothing to save until a report has been shown; show() and showClass() open the
    // buttons.
    m_html->setEnabled(false);
    m_csv->setEnabled(false);
    connect(m_html, &QPushButton::clicked, this, [this] { chooseExport(true); });
    connect(m_csv, &QPushButton::clicked, this, [this] { chooseExport(false); });
    exports->addWidget(m_html);
    exports->addWidget(m_csv);
    exports->addStretch(1);
    layout->addLayout(exports);
}

void ReportsTab::setCodes(const QString& codes)
{
    m_codes->setText(codes);
}

// An invalid date switches its limit off and leaves the date in the field as it was. The caller
// can thus set an open range by passing QDate().
void ReportsTab::setRange(const QDate& from, const QDate& to)
{
    m_useFrom->setChecked(from.isValid());
    m_useTo->setChecked(to.isValid());
    if (from.isValid())
        m_from->setDate(from);
    if (to.isValid())
        m_to->setDate(to);
}

// Evaluates the typed exercises for all pupils. Unlike the run for a class, it needs at least one
// code, since there is no class or pupil to find exercises by.
void ReportsTab::run()
{
    // Blanks, commas and semicolons separate the codes, in any mixture: "FX7AB, K3MNP;FX7AB" gives
    // three parts, of which removeDuplicates() keeps two. The comparison is exact, so the same
    // code in other letter case stays.
    QStringList codes =
        m_codes->text().split(QRegularExpression(QStringLiteral("[\\s,;]+")), Qt::SkipEmptyParts);
    codes.removeDuplicates();
    if (codes.isEmpty()) {
        showMessage(QStringLiteral("Bitte mindestens einen Übungscode angeben."), true);
        return;
    }
    loadMistakes(codes, {});
}

// Evaluates the mistakes of the chosen class. Typed codes narrow the run to those exercises; with
// none, loadMistakes() looks up the exercises practised in the class during the range.
void ReportsTab::runClassMistakes()
{
    const QString className = m_classes->currentText();
    if (className.isEmpty()) {
        showMessage(QStringLiteral("Bitte eine Klasse wählen."), true);
        return;
    }
    QStringList codes =
        m_codes->text().split(QRegularExpression(QStringLiteral("[\\s,;]+")), Qt::SkipEmptyParts);
    codes.removeDuplicates();
    MistakeScope scope;
    scope.className = className;
    // The label is wording for people; the class name is what narrows the run.
    scope.label = QStringLiteral("Klasse %1").arg(className);
    loadMistakes(codes, scope);
}

// Goes from a row of the class report to the mistakes of that pupil in that exercise. The row is
// one of the view, and the date range is the one set now, which may differ from the report's.
void ReportsTab::runPupilMistakes(int row)
{
    // Read through the view's own model and not m_pupils, because searching can make the view's
    // rows differ from the source rows.
    auto* proxy = m_pupilView->model();
    const QString userName = proxy->index(row, 2).data().toString();
    const QString code = proxy->index(row, 3).data().toString();
    // The row of a pupil who has not practised has no code and leads nowhere.
    if (code.isEmpty())
        return;
    // The table holds no id, so the pupil is found again by user name in the report the table was
    // filled from.
    for (const PupilProgress& p : std::as_const(m_class.pupils))
        if (p.userName == userName) {
            MistakeScope scope;
            scope.pupilId = p.id;
            scope.label = QStringLiteral("%1 %2").arg(p.firstName, p.lastName).simplified();
            loadMistakes({code}, scope);
            return;
        }
}

// The common path of the three mistake runs. An empty list of codes asks for the exercises
// practised within the scope; run() never passes one. A wrong date range ends it before a job is
// started, with the message already shown by range().
void ReportsTab::loadMistakes(const QStringList& codes, const MistakeScope& scope)
{
    QDate from;
    QDate to;
    if (!range(&from, &to))
        return;
    // Shared by the work and the completion handler, so the result lives until the later of the
    // two is done with it. The handler reads it after success alone.
    auto result = std::make_shared<QList<ExerciseMistakes>>();
    // A copy, so that the work does not reach into the tab; it captures no this, and the dates
    // were read from the widgets beforehand. The work opens its own database from it.
    const DeskLogin login = m_login;
    m_job.start(
        QStringLiteral("Auswertung wird gelesen"),
        [login, codes, from, to, scope, result](JobControl& control) {
            auto db = login.open();
            const QStringList wanted =
                codes.isEmpty() ? MistakeReport(*db).practisedCodes(scope, from, to) : codes;
            *result = DeskActions::loadMistakes(*db, wanted, from, to, control, scope);
        },
        this,
        [this, result](bool ok, bool cancelled, const QString& message) {
            // Cancelling gets a wording of its own, other failures show their message. In both
            // cases the earlier report stays on screen and can still be saved.
            if (!ok) {
                showMessage(cancelled ? QStringLiteral("Die Auswertung wurde abgebrochen.")
                                      : message,
                            true);
                return;
            }
            show(*result);
        });
}

// Makes the reports the current ones and fills the table of wrong spellings, the chart and the
// message from them.
void ReportsTab::show(const QList<ExerciseMistakes>& reports)
{
    m_reports = reports;
    // Removes the rows alone; clear() would take the column headers with it.
    m_words->removeRows(0, m_words->rowCount());
    for (const ExerciseMistakes& r : reports)
        for (const WordMistakes& w : r.words) {
            // Builds new items at each call, because the model takes ownership of those it is
            // given and an item cannot stand in two rows. The seven cells are repeated for each
            // wrong form, so adding up these columns over the rows would count a word several
            // times.
            const auto head = [&] {
                return QList<QStandardItem*>{
                    new QStandardItem(r.code),   new QStandardItem(w.english),
                    new QStandardItem(w.german), number(w.practised),
                    number(w.wrongPupils[0]),    number(w.wrongPupils[1]),
                    number(w.wrongPupils[2])};
            };
            // A word without wrong forms still gets a row, with five empty cells after the seven,
            // so that it can be seen as practised without mistakes and the row fills all twelve
            // columns.
            if (w.forms.isEmpty())
                m_words->appendRow(head() +
                                   QList<QStandardItem*>{new QStandardItem, new QStandardItem,
                                                         new QStandardItem, new QStandardItem,
                                                         new QStandardItem});
            for (const WrongForm& f : w.forms)
                m_words->appendRow(
                    head() + QList<QStandardItem*>{new QStandardItem(f.written), number(f.answers),
                                                   number(f.pupils),
                                                   new QStandardItem(alignmentText(f.alignment)),
                                                   new QStandardItem(mistakeTypeName(f.type))});
        }
    m_view->resizeColumnsToContents();
    // Brings the filled table to the front, and with it makes the exports save this report.
    m_results->setCurrentIndex(1);
    drawStages(DeskActions::wrongAnswersPerStage(reports),
               QStringLiteral("Falsche Antworten je Stufe: %1")
                   .arg(reports.size() == 1 ? reports.first().code
                                            : QStringLiteral("%1 Übungen").arg(reports.size())));
    m_html->setEnabled(!reports.isEmpty());
    m_csv->setEnabled(!reports.isEmpty());
    // All reports of a run are loaded with the same scope, so the first speaks for all. A run
    // without a scope adds nothing to the message.
    const QString scope = reports.isEmpty() || reports.first().scope.isEmpty()
                              ? QString()
                              : QStringLiteral(" (%1)").arg(reports.first().scope);
    showMessage((reports.size() == 1
                     ? QStringLiteral("Übung %1 ausgewertet%2.").arg(reports.first().code, scope)
                     : QStringLiteral("%1 Übungen ausgewertet%2.").arg(reports.size()).arg(scope)) +
                    QStringLiteral(" Antworten, denen zwei oder mehr Buchstaben fehlen, werden "
                                   "nicht gespeichert und fehlen hier."),
                false);
    // Comes last, when table, chart, buttons and message are all up to date for whoever listens.
    emit reportReady();
}

// Asks for a path and saves there. Errors are turned into a message here, whereas exportHtml() and
// exportCsv() let them through to their caller.
void ReportsTab::chooseExport(bool html)
{
    const QString path = QFileDialog::getSaveFileName(
        this, html ? QStringLiteral("Als HTML speichern") : QStringLiteral("Als CSV speichern"),
        QString(), html ? QStringLiteral("HTML-Seite (*.html)") : QStringLiteral("CSV (*.csv)"));
    // An empty path means the file dialog was cancelled.
    if (path.isEmpty())
        return;
    try {
        exportAs(path, html);
    } catch (const std::exception& e) {
        showMessage(adminErrorText(e, m_login.path(), false), true);
    }
}

void ReportsTab::exportHtml(const QString& path)
{
    exportAs(path, true);
}

void ReportsTab::exportCsv(const QString& path)
{
    exportAs(path, false);
}

// Saves the report of the tab in front, which need not be the one loaded last: after a run for
// mistakes, switching back to the first tab saves the class report. Throws when that tab has had
// no class report yet.
void ReportsTab::exportAs(const QString& path, bool html)
{
    QStringList written;
    if (m_results->currentIndex() == 0) {
        if (m_class.className.isEmpty())
            throw LtError(QStringLiteral("Es gibt noch keinen Bericht einer Klasse."));
        written << writeReportFile(path, html ? classReportHtml(m_class) : classReportCsv(m_class),
                                   html ? QStringLiteral("html") : QStringLiteral("csv"));
    } else {
        // Returns a list of names, as one export may be written to several files; the message
        // names them all.
        written = writeMistakesFiles(m_reports, path, html);
    }
    for (QString& name : written)
        name = QDir::toNativeSeparators(name);
    showMessage(QStringLiteral("Gespeichert (nur für Sie lesbar): %1")
                    .arg(written.join(QStringLiteral(", "))),
                false);
}

void ReportsTab::showMessage(const QString& text, bool error)
{
    m_message->setText(text);
    m_message->setStyleSheet(error ? QStringLiteral("color: darkred") : QString());
}

// Reads the class names in a job and fills the box anew, keeping the chosen class if it is still
// there.
void ReportsTab::refreshClasses()
{
    auto names = std::make_shared<QStringList>();
    const DeskLogin login = m_login;
    m_job.start(
        QStringLiteral("Klassen werden gelesen"),
        [login, names](JobControl&) {
            auto db = login.open();
            *names = AccountCare(*db).classNames();
        },
        this,
        [this, names](bool ok, bool, const QString& message) {
            if (!ok) {
                // A failure without a message is passed over, and the box keeps its old entries.
                if (!message.isEmpty())
                    showMessage(message, true);
                return;
            }
            // Has to be read before clear(), which empties the current text.
            const QString shown = m_classes->currentText();
            m_classes->clear();
            m_classes->addItems(*names);
            // indexOf() gives -1 for a class that is gone, and max() turns that into the first
            // entry.
            m_classes->setCurrentIndex(std::max(0, int(names->indexOf(shown))));
        });
}

// The box is not editable, so this selects an entry that is already there and otherwise changes
// nothing. The classes must have been loaded before.
void ReportsTab::setClass(const QString& className)
{
    m_classes->setCurrentText(className);
}

// Reads the limits into from and to; an invalid QDate stands for an open end. Returns false after
// showing the message itself, so callers just return.
bool ReportsTab::range(QDate* from, QDate* to)
{
    *from = m_useFrom->isChecked() ? m_from->date() : QDate();
    *to = m_useTo->isChecked() ? m_to->date() : QDate();
    // Compared when both limits are set. The same day twice is allowed and means a range of one
    // day.
    if (from->isValid() && to->isValid() && *from > *to) {
        showMessage(QStringLiteral("Der erste Tag liegt nach dem letzten."), true);
        return false;
    }
    return true;
}

// Loads the progress of the chosen class. The typed codes play no part here; just the class and
// the date range count.
void ReportsTab::runClass()
{
    const QString className = m_classes->currentText();
    if (className.isEmpty()) {
        showMessage(QStringLiteral("Bitte eine Klasse wählen."), true);
        return;
    }
    QDate from;
    QDate to;
    if (!range(&from, &to))
        return;
    auto result = std::make_shared<ClassProgress>();
    const DeskLogin login = m_login;
    m_job.start(
        QStringLiteral("Bericht der Klasse wird gelesen"),
        [login, className, from, to, result](JobControl& control) {
            auto db = login.open();
            // load() is not given the control, so a wish to cancel is looked at before and after
            // it. The second look drops a report that was finished after the user had cancelled.
            if (control.cancelled())
                throw JobCancelled();
            *result = ClassReport(*db).load(className, from, to);
            if (control.cancelled())
                throw JobCancelled();
        },
        this,
        [this, result](bool ok, bool cancelled, const QString& message) {
            if (!ok) {
                showMessage(cancelled ? QStringLiteral("Die Auswertung wurde abgebrochen.")
                                      : message,
                            true);
                return;
            }
            showClass(*result);
        });
}

// Makes the report the current class report and fills the pupil table from it, with one row for
// each pupil and exercise.
void ReportsTab::showClass(const ClassProgress& report)
{
    // Kept for exportAs() and for runPupilMistakes(), which looks up the pupil here.
    m_class = report;
    m_pupils->removeRows(0, m_pupils->rowCount());
    for (const PupilProgress& p : report.pupils) {
        const auto head = [&] {
            return QList<QStandardItem*>{new QStandardItem(p.lastName),
                                         new QStandardItem(p.firstName),
                                         new QStandardItem(p.userName)};
        };
        const QString active = p.active ? QStringLiteral("ja") : QStringLiteral("nein");
        // A pupil without practice still appears, with the note in the title column and an empty
        // code, by which runPupilMistakes() knows the row.
        if (p.exercises.isEmpty()) {
            QList<QStandardItem*> row = head();
            row << new QStandardItem << new QStandardItem(QStringLiteral("(nicht geübt)"));
            // Empty cells for attempts, done, the three stages and the last practice. With three
            // cells for the name, two for code and title and one for active that makes 3 + 2 + 6 +
            // 1 = 12.
            for (int i = 0; i < 6; ++i)
                row << new QStandardItem;
            row << new QStandardItem(active);
            m_pupils->appendRow(row);
        }
        for (const PupilExercise& e : p.exercises) {
            auto* last = new QStandardItem(e.lastPractice.toString(QStringLiteral("dd.MM.yyyy")));
            // Keeps the date itself beside its text, because day-first texts do not sort by time:
            // "02.01.2025" would come before "15.12.2024".
            last->setData(e.lastPractice, Qt::UserRole);
            m_pupils->appendRow(
                head() +
                QList<QStandardItem*>{
                    new QStandardItem(e.code), new QStandardItem(e.title), number(e.attempts),
                    new QStandardItem(e.done ? QStringLiteral("ja") : QStringLiteral("nein")),
                    number(e.wrong[0]), number(e.wrong[1]), number(e.wrong[2]), last,
                    new QStandardItem(active)});
        }
    }
    m_pupilView->resizeColumnsToContents();
    // Brings the class table to the front, so that the exports save this report.
    m_results->setCurrentIndex(0);
    drawStages(DeskActions::wrongAnswersPerStage(report),
               QStringLiteral("Falsche Antworten je Stufe: Klasse %1").arg(report.className));
    m_html->setEnabled(true);
    m_csv->setEnabled(true);
    showMessage(QStringLiteral("Klasse %1: %2 Schülerinnen und Schüler. Antworten, denen zwei oder "
                               "mehr Buchstaben fehlen, werden nicht gespeichert und fehlen hier.")
                    .arg(report.className)
                    .arg(report.pupils.size()),
                false);
    emit reportReady();
}

// The line under the chart as shown, with its numbers already formatted.
QString ReportsTab::chartNumbers() const
{
    return m_numbers->text();
}

// Shows the same three counts as text and as bars. The list must hold at least three values, for
// stages 1 to 3, as at() does not allow for a shorter one.
void ReportsTab::drawStages(const QList<int>& stages, const QString& title)
{
    // Fixed to German whatever the system's setting, to match the German text: 1234 is written as
    // 1.234.
    const QLocale german(QLocale::German, QLocale::Germany);
    m_numbers->setText(QStringLiteral("Falsche Antworten: Stufe 1: %1 · Stufe 2: %2 · Stufe 3: %3")
                           .arg(german.toString(stages.at(0)), german.toString(stages.at(1)),
                                german.toString(stages.at(2))));
    m_chart->setTitle(title);
    // One list of points for each series, each with a single point at its own position 0, 1 or 2,
    // so the bars of the three stages stand side by side and not on the same spot.
    m_chart->setPoints(
        {{{0, double(stages.at(0))}}, {{1, double(stages.at(1))}}, {{2, double(stages.at(2))}}});
}
