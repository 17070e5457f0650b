/*
 * Drives the statistics dialog: the date pickers hold the chosen days, the store turns them into
 * values, and the handlers put these into the chart or the three word lists. The constructor does
 * the one-time setup, while each real opening resets the inputs and evaluates the current day. The
 * arrow handlers only move the day picker and then go through the same evaluation as the button.
 * For a demo session, both evaluations overwrite the pickers with the fixed demo day before
 * querying.
 */
#include "statistics/TfrmZorvUserStatistic.h"

#include "ui_TfrmZorvUserStatistic.h"

#include "common/ErrorReport.h"
#include "common/MessageService.h"
#include "common/Pictures.h"
#include "core/Session.h"

#include <QHeaderView>
#include <QScreen>
#include <QShowEvent>

OnFirstUse<TfrmZorvUserStatistic> frmZorvUserStatistic;

namespace {

const QColor Stage1Colour(0, 64, 128);
const QColor HeaderStart(1, 70, 126);
const QColor HeaderEnd(106, 160, 227);
constexpr int HeaderSteps = 300;
// Each stage's bars stand at their own x position.
constexpr int StageDistance = 5;

} // namespace

// The session and the database are kept by reference, so both must outlive the dialog. The session
// is read again at each use, so a changed login shows up without rebuilding the window.
TfrmZorvUserStatistic::TfrmZorvUserStatistic(Database& conn, const Session& session,
                                             QWidget* parent)
    : QDialog(parent), m_session(session), ui(new Ui::TfrmZorvUserStatistic), m_store(conn)
{
    ui->setupUi(this);
    // With CustomizeWindowHint only the listed title bar parts are requested; maximise is left
    // out, which suits the fixed size.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(873, 577);
    showPicture(ui->Image1, QStringLiteral("arrow_left"));
    showPicture(ui->Image3, QStringLiteral("arrow_right"));

    ui->JvGradient1->setColours(HeaderStart, HeaderEnd);
    ui->JvGradient1->setSteps(HeaderSteps);
    // Names are shown as they are stored, never read as markup.
    ui->lblCurrentUser->setTextFormat(Qt::PlainText);

    const QLocale german(QLocale::German, QLocale::Germany);
    for (QDateEdit* picker : {ui->jvdtPickerToday, ui->JvdtPickerStart, ui->JvDtPickerEnd}) {
        picker->setLocale(german);
        picker->setDisplayFormat(german.dateFormat(QLocale::LongFormat));
    }

    for (int stage = 1; stage <= 3; ++stage) {
        QTableWidget* list = wordList(stage);
        list->horizontalHeader()->setSectionsClickable(false);
        list->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        list->setColumnWidth(0, 120);
        list->setColumnWidth(1, 120);
        list->verticalHeader()->setDefaultSectionSize(20);
        list->viewport()->setCursor(Qt::PointingHandCursor);
    }

    BarChart* chart = ui->chartUmsatz;
    chart->setTitle(QString());
    chart->setAxisTitles(QStringLiteral("Anzahl bearbeitete Wörter/ davon falsch geschrieben"),
                         QStringLiteral("Datum"));
    // The returned indexes are kept because setPoints matches its lists to the series by position.
    m_chartSeries[0] = chart->addSeries(QStringLiteral("Stufe 1"), Stage1Colour);
    m_chartSeries[1] = chart->addSeries(QStringLiteral("Stufe 2"), QColor(Qt::red));
    m_chartSeries[2] = chart->addSeries(QStringLiteral("Stufe 3"), QColor(Qt::yellow));

    connect(ui->btnGetTagesStat, &QAbstractButton::clicked, this,
            guarded([this] { btnGetTagesStatClick(); }));
    connect(ui->Image1, &QAbstractButton::clicked, this, guarded([this] { Image1Click(); }));
    connect(ui->Image3, &QAbstractButton::clicked, this, guarded([this] { Image3Click(); }));
    connect(ui->BtnStatistikWords, &QAbstractButton::clicked, this,
            guarded([this] { btnGetWordsStatClick(); }));
}

TfrmZorvUserStatistic::~TfrmZorvUserStatistic()
{
    delete ui;
}

// Any stage other than 1 or 2 yields the third list, so callers must keep to 1 to 3.
QTableWidget* TfrmZorvUserStatistic::wordList(int stage) const
{
    switch (stage) {
    case 1:
        return ui->LViewStufe1;
    case 2:
        return ui->LViewStufe2;
    default:
        return ui->LViewStufe3;
    }
}

void TfrmZorvUserStatistic::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A window restored from the task bar is not opened again.
    if (event->spontaneous())
        return;
    // The dialog's centre is put on that of the parent's screen: with 1920 x 1040 available from
    // the origin, 959,519 minus 436,288 places it at 523,231.
    if (const QScreen* target = parentWidget() ? parentWidget()->screen() : screen())
        move(target->availableGeometry().center() - rect().center());
    guarded([this] { FormShow(); })();
}

void TfrmZorvUserStatistic::FormShow()
{
    const Session& session = m_session;
    ui->lblCurrentUser->setText(session.strCurrentUser + u' ' + session.strCurrentUserName);
    if (session.DemoUser)
        showMessage(QStringLiteral("Bei der Demo ist die Auswertung beispielhaft."));

    const QDate today = QDate::currentDate();
    ui->jvdtPickerToday->setDate(today);
    ui->JvdtPickerStart->setDate(today);
    ui->JvDtPickerEnd->setDate(today);
    // The dialog object survives closing, so the words of the last opening, perhaps another
    // pupil's, must go.
    for (int stage = 1; stage <= 3; ++stage)
        wordList(stage)->setRowCount(0);
    ui->ProgressBar1->setValue(0);

    ui->pcStatistics->setCurrentWidget(ui->tsMain);
    btnGetTagesStatClick();
}

void TfrmZorvUserStatistic::btnGetTagesStatClick()
{
    ui->ProgressBar2->setValue(0);
    BarChart* chart = ui->chartUmsatz;
    // Cleared before the query, so a day without words, or a query that throws, does not leave the
    // previous day's bars standing.
    chart->clearPoints();

    if (m_session.DemoUser)
        ui->jvdtPickerToday->setDate(DemoDay);

    const DayValues values = m_store.dayValues(m_session.usr_data_id, ui->jvdtPickerToday->date());
    // A day without words worked on keeps the chart empty.
    if (values.wordCount > 0) {
        QList<QList<QPointF>> points(chart->series().size());
        // Each stage gets two points at one x, and their order matters: the chart draws the first
        // as the plain bar and the second as the darker one. With 120 words and 4, 0 and 7 wrong
        // answers, the pairs are 120 and 4 at x 0, 120 and 0 at x 5, 120 and 7 at x 10.
        for (int s = 0; s < 3; ++s) {
            const double x = StageDistance * s;
            points[m_chartSeries[s]] = {{x, double(values.wordCount)},
                                        {x, double(values.stageCounts[s])}};
        }
        chart->setPoints(points);
    }
    ui->ProgressBar2->setValue(100);
}

void TfrmZorvUserStatistic::Image1Click()
{
    showPracticeDay(m_store.previousPracticeDay(m_session.usr_data_id, ui->jvdtPickerToday->date()),
                    QStringLiteral("Keine weiteren Ergebnisse vor diesem Datum"));
}

void TfrmZorvUserStatistic::Image3Click()
{
    // With practice days on the 2nd, 5th and 9th, this goes from the 2nd straight to the 9th,
    // while the other arrow steps back from the 9th to the 5th.
    showPracticeDay(
        m_store.latestPracticeDayAfter(m_session.usr_data_id, ui->jvdtPickerToday->date()),
        QStringLiteral("Keine weiteren Ergebnisse nach diesem Datum"));
}

void TfrmZorvUserStatistic::showPracticeDay(const std::optional<QDate>& day,
                                            const QString& noneMessage)
{
    if (day)
        ui->jvdtPickerToday->setDate(*day);
    else
        showMessage(noneMessage);
    // Clicking the button runs its connected handler, which reads the date just set. When no day
    // was found the picker is unchanged and the same day is evaluated again.
    ui->btnGetTagesStat->click();
}

void TfrmZorvUserStatistic::btnGetWordsStatClick()
{
    for (int stage = 1; stage <= 3; ++stage)
        wordList(stage)->setRowCount(0);
    ui->ProgressBar1->setValue(0);

    if (m_session.DemoUser) {
        ui->JvdtPickerStart->setDate(DemoDay);
        ui->JvDtPickerEnd->setDate(DemoDay);
    }

    const QDate first = ui->JvdtPickerStart->date();
    const QDate last = ui->JvDtPickerEnd->date();
    // Both ends of the range count. If first lies after last, no row matches and the lists stay
    // empty.
    const std::array<QList<WrongWord>, 3> stages =
        m_store.wrongWords(m_session.usr_data_id, first, last);
    for (int stage = 1; stage <= 3; ++stage) {
        const QList<WrongWord>& words = stages[stage - 1];
        QTableWidget* list = wordList(stage);
        // The rows must exist before setItem, which ignores positions outside the table. The table
        // then owns the items and deletes them when the rows are removed.
        list->setRowCount(int(words.size()));
        for (int row = 0; row < words.size(); ++row) {
            auto* input = new QTableWidgetItem(words[row].input);
            auto* english = new QTableWidgetItem(words[row].english);
            english->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // Leaving out ItemIsEditable keeps the words selectable but read-only.
            for (QTableWidgetItem* item : {input, english})
                item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
            list->setItem(row, 0, input);
            list->setItem(row, 1, english);
        }
        // Runs 33, 66, 100; the last is set outright because 33 * 3 would stop at 99.
        ui->ProgressBar1->setValue(stage == 3 ? 100 : 33 * stage);
    }
}
