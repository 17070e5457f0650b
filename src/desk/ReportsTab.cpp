#include "desk/ReportsTab.h"

#include "desk/BackgroundJob.h"
#include "desk/DeskActions.h"
#include "desk/DeskLogin.h"
#include "desk/DeskUi.h"
#include "errors/ErrorText.h"
#include "errors/LtError.h"
#include "statistics/BarChart.h"
#include "store/Database.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

using DeskUi::named;

namespace {

void writeFile(const QString& path, const QByteArray& data)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        throw LtError(QStringLiteral("Die Datei %1 kann nicht geschrieben werden: %2")
                          .arg(path, file.errorString()));
}

QStandardItem* number(int value)
{
    auto* item = new QStandardItem;
    item->setData(value, Qt::DisplayRole);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

} // namespace

ReportsTab::ReportsTab(const DeskLogin& login, BackgroundJob& job, QWidget* parent)
    : QWidget(parent), m_login(login), m_job(job)
{
    auto* layout = new QVBoxLayout(this);

    auto* pick = new QHBoxLayout;
    auto* codesLabel = new QLabel(QStringLiteral("&Codes:"), this);
    m_codes = named(new QLineEdit(this), QStringLiteral("Codes der Übungen"));
    m_codes->setPlaceholderText(QStringLiteral("z. B. FX7AB, K3MNP"));
    codesLabel->setBuddy(m_codes);
    m_useFrom = named(new QCheckBox(QStringLiteral("&von"), this), QStringLiteral("Ab Datum"));
    m_from = named(new QDateEdit(QDate::currentDate().addMonths(-1), this),
                   QStringLiteral("Erster Tag"));
    m_useTo = named(new QCheckBox(QStringLiteral("&bis"), this), QStringLiteral("Bis Datum"));
    m_to = named(new QDateEdit(QDate::currentDate(), this), QStringLiteral("Letzter Tag"));
    for (QDateEdit* d : {m_from, m_to}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        d->setEnabled(false);
    }
    connect(m_useFrom, &QCheckBox::toggled, m_from, &QWidget::setEnabled);
    connect(m_useTo, &QCheckBox::toggled, m_to, &QWidget::setEnabled);
    auto* runButton =
        named(new QPushButton(QStringLiteral("&Auswerten"), this), QStringLiteral("Auswerten"));
    runButton->setDefault(true);
    connect(m_codes, &QLineEdit::returnPressed, this, &ReportsTab::run);
    connect(runButton, &QPushButton::clicked, this, &ReportsTab::run);
    for (QWidget* w : std::initializer_list<QWidget*>{codesLabel, m_codes, m_useFrom, m_from,
                                                      m_useTo, m_to, runButton})
        pick->addWidget(w, w == m_codes ? 1 : 0);
    layout->addLayout(pick);

    // The per-pupil overview of a class belongs to the teachers' library; until it
    // offers it this part stays off and says so.
    auto* classBox = new QGroupBox(QStringLiteral("Klasse je Schüler"), this);
    auto* classLayout = new QHBoxLayout(classBox);
    classLayout->addWidget(new QLabel(QStringLiteral("Der Bericht je Schüler und Übung folgt "
                                                     "mit der nächsten Fassung der Verwaltung."),
                                      classBox));
    classBox->setEnabled(false);
    layout->addWidget(classBox);

    auto* split = new QSplitter(Qt::Horizontal, this);
    auto* tableSide = new QWidget(split);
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
    m_view->horizontalHeader()->setStretchLastSection(true);
    m_view->verticalHeader()->hide();
    tableLayout->addWidget(search);
    tableLayout->addWidget(m_view, 1);
    m_chart = named(new BarChart(split), QStringLiteral("Falsche Antworten je Stufe"));
    m_chart->setTitle(QStringLiteral("Falsche Antworten je Stufe"));
    m_chart->setAxisTitles(QStringLiteral("Antworten"), QStringLiteral("Stufe"));
    m_chart->addSeries(QStringLiteral("Stufe 1"), QColor(0x3b, 0x7d, 0xd8));
    m_chart->addSeries(QStringLiteral("Stufe 2"), QColor(0xe8, 0x8b, 0x1a));
    m_chart->addSeries(QStringLiteral("Stufe 3"), QColor(0xc0, 0x39, 0x2b));
    m_chart->setMinimumWidth(260);
    split->addWidget(tableSide);
    split->addWidget(m_chart);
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
    m_csv = named(new QPushButton(QStringLiteral("Als &CSV speichern …"), this),
                  QStringLiteral("Als CSV speichern"));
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

void ReportsTab::setRange(const QDate& from, const QDate& to)
{
    m_useFrom->setChecked(from.isValid());
    m_useTo->setChecked(to.isValid());
    if (from.isValid())
        m_from->setDate(from);
    if (to.isValid())
        m_to->setDate(to);
}

void ReportsTab::run()
{
    QStringList codes =
        m_codes->text().split(QRegularExpression(QStringLiteral("[\\s,;]+")), Qt::SkipEmptyParts);
    codes.removeDuplicates();
    if (codes.isEmpty()) {
        showMessage(QStringLiteral("Bitte mindestens einen Übungscode angeben."), true);
        return;
    }
    const QDate from = m_useFrom->isChecked() ? m_from->date() : QDate();
    const QDate to = m_useTo->isChecked() ? m_to->date() : QDate();
    if (from.isValid() && to.isValid() && from > to) {
        showMessage(QStringLiteral("Der erste Tag liegt nach dem letzten."), true);
        return;
    }
    auto result = std::make_shared<QList<ExerciseMistakes>>();
    auto* connection = new QObject(this);
    connect(&m_job, &BackgroundJob::finished, connection,
            [this, result, connection](bool ok, bool cancelled, const QString& message) {
                connection->deleteLater();
                if (!ok) {
                    showMessage(cancelled ? QStringLiteral("Die Auswertung wurde abgebrochen.")
                                          : message,
                                true);
                    return;
                }
                show(*result);
            });
    const DeskLogin login = m_login;
    if (!m_job.start(QStringLiteral("Auswertung wird gelesen"),
                     [login, codes, from, to, result](JobControl& control) {
                         auto db = login.open();
                         *result = DeskActions::loadMistakes(*db, codes, from, to, control);
                     })) {
        delete connection;
        showMessage(QStringLiteral("Bitte warten, bis die laufende Arbeit fertig ist."), true);
    }
}

void ReportsTab::show(const QList<ExerciseMistakes>& reports)
{
    m_reports = reports;
    m_words->removeRows(0, m_words->rowCount());
    for (const ExerciseMistakes& r : reports)
        for (const WordMistakes& w : r.words) {
            const auto head = [&] {
                return QList<QStandardItem*>{
                    new QStandardItem(r.code),   new QStandardItem(w.english),
                    new QStandardItem(w.german), number(w.practised),
                    number(w.wrongPupils[0]),    number(w.wrongPupils[1]),
                    number(w.wrongPupils[2])};
            };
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
    const QList<int> stages = DeskActions::wrongAnswersPerStage(reports);
    m_chart->setPoints(
        {{{0, double(stages.at(0))}}, {{1, double(stages.at(1))}}, {{2, double(stages.at(2))}}});
    m_html->setEnabled(!reports.isEmpty());
    m_csv->setEnabled(!reports.isEmpty());
    showMessage(QStringLiteral("%1 Übungen ausgewertet. Antworten, denen zwei oder mehr "
                               "Buchstaben fehlen, werden nicht gespeichert und fehlen hier.")
                    .arg(reports.size()),
                false);
    emit reportReady();
}

void ReportsTab::chooseExport(bool html)
{
    const QString path = QFileDialog::getSaveFileName(
        this, html ? QStringLiteral("Als HTML speichern") : QStringLiteral("Als CSV speichern"),
        QString(), html ? QStringLiteral("HTML-Seite (*.html)") : QStringLiteral("CSV (*.csv)"));
    if (path.isEmpty())
        return;
    try {
        exportAs(path, html);
    } catch (const std::exception& e) {
        showMessage(standardErrorText(e), true);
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

void ReportsTab::exportAs(const QString& path, bool html)
{
    const QFileInfo info(path);
    for (const ExerciseMistakes& r : m_reports) {
        const QString file = m_reports.size() == 1
                                 ? path
                                 : info.dir().filePath(info.completeBaseName() + u'-' + r.code +
                                                       u'.' + info.suffix());
        writeFile(file, html ? mistakesHtml(r) : mistakesCsv(r));
    }
    showMessage(QStringLiteral("Gespeichert: %1").arg(QDir::toNativeSeparators(path)), false);
}

void ReportsTab::showMessage(const QString& text, bool error)
{
    m_message->setText(text);
    m_message->setStyleSheet(error ? QStringLiteral("color: darkred") : QString());
}
