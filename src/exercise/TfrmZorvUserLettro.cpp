/*
 * Shows one vocabulary exercise in a maximised modal window and passes the pupil's input to
 * m_flow, which decides what happens next. The flow holds a reference to this window and drives it
 * through the show, enable and clear methods, while the window calls begin(), start(), submit()
 * and close() on the flow. One window serves many runs: showing it resets the widgets and then
 * starts the flow from a timer, and done() clears up and arms it for the next showing. TopStufe3
 * is the layout state shared between methods: 0 on the ordinary word line, above 0 once the
 * English line has moved for stage 3.
 */
#include "exercise/TfrmZorvUserLettro.h"

#include "ui_TfrmZorvUserLettro.h"

#include "common/ErrorReport.h"
#include "common/KeyPresses.h"
#include "common/Pictures.h"
#include "common/WindowFrame.h"
#include "core/HeldActions.h"
#include "core/Session.h"
#include "core/Text.h"
#include "core/Wait.h"
#include "trainer/WordLayout.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QStyle>
#include <QTimer>

OnFirstUse<TfrmZorvUserLettro> frmZorvUserLettro;

using namespace WordLayout;

namespace {

// Labels that size themselves to their caption.
void setAutoText(QLabel* label, const QString& text)
{
    // The label must be resized at once, because presentWord reads its width right afterwards to
    // size frames and place its neighbours.
    label->setText(text);
    label->adjustSize();
}

void setTop(QWidget* w, int top)
{
    w->move(w->x(), top);
}

// The first x beyond the widget: at x 100 with width 50 this is 150, where QRect::right() would
// give 149.
int rightEdge(const QWidget* w)
{
    return w->x() + w->width();
}

// The style hint asks for another fixed-width font where Consolas is not installed. The answer
// field's width is worked out from a letter count alone, so it relies on letters of equal width.
QFont wordFont()
{
    QFont font(QStringLiteral("Consolas"));
    font.setStyleHint(QFont::Monospace);
    font.setPointSize(WordFontPoints);
    return font;
}

} // namespace

// The flow gets *this while the window is still being built, before setupUi has made any widget,
// so it must not call back until it is started. FormCreate comes last because it moves and resizes
// those widgets.
TfrmZorvUserLettro::TfrmZorvUserLettro(Database& conn, Session& session, PracticeRecords* records,
                                       Mp3Player* player, QWidget* parent)
    : QDialog(parent), m_session(session), ui(new Ui::TfrmZorvUserLettro),
      m_flow(conn, session, records, player, *this)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setWindowState(Qt::WindowMaximized);
    fixToFirstScreen(this);
    setModal(true);

    showPicture(ui->JImgPlayWord, QStringLiteral("speaker"), QStringLiteral("Wort hören"));
    showPicture(ui->JImgPlayRate, QStringLiteral("play"), QStringLiteral("Satz anhören"));
    showPicture(ui->JvImgLook, QStringLiteral("magnifier"), QStringLiteral("Wort ansehen"));
    showPicture(ui->AGPZorvLogo, QStringLiteral("logo"));

    secTimer = new QTimer(this);
    secTimer->setInterval(1000);
    connect(secTimer, &QTimer::timeout, this, guarded([this] { secTimerTimer(); }));
    connect(ui->BtnOK, &QToolButton::clicked, this, guarded([this] { BtnOKClick(); }));
    connect(ui->JvImgLook, &QToolButton::clicked, this, guarded([this] { JvImgLookClick(); }));
    connect(ui->JImgPlayWord, &QToolButton::clicked, this,
            guarded([this] { JImgPlayWordClick(); }));
    connect(ui->JImgPlayRate, &QToolButton::clicked, this,
            guarded([this] { JImgPlayRateClick(); }));
    connect(ui->AtxtWord, &QLineEdit::textChanged, this, guarded([this] { AtxtWordChange(); }));
    routeKeyPresses(ui->AtxtWord, [this](QKeyEvent* event) { return AtxtWordKeyPress(event); });

    FormCreate();
}

TfrmZorvUserLettro::~TfrmZorvUserLettro()
{
    delete ui;
}

// Fits the background to the first screen and centres the exercise box on it; with no screen
// listed, CentredArea stands in for the size. Setting SCreate arms FormActivate for the first
// showing.
void TfrmZorvUserLettro::FormCreate()
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    const QSize monitor = screens.isEmpty() ? CentredArea : screens.first()->geometry().size();
    ui->GrpBoxHimmel->resize(monitor);
    ui->ImgHimmel->resize(monitor);
    ui->JvgGrpBoxLettro->move(centredOrigin(monitor));
    SCreate = true;
}

void TfrmZorvUserLettro::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    FormResize();
}

void TfrmZorvUserLettro::FormResize()
{
    // Nothing moves; both boxes are drawn anew.
    ui->JvgGrpBoxTranslate->update();
    ui->JvgGrpBoxGerman->update();
}

// Spontaneous show events come from the window system, for instance when a minimised window is
// restored; they must not reset a run in progress. The timers are set only after FormShow has
// returned, so FormActivate cannot start the flow in the middle of the reset, even though FormShow
// handles messages on the way.
void TfrmZorvUserLettro::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    guarded([this] { FormShow(); })();
    QTimer::singleShot(0, this, [this] { fixToFirstScreen(this); });
    // The first activation after showing starts the run, once the window is up.
    QTimer::singleShot(0, this, guarded([this] { FormActivate(); }));
}

// Undoes whatever the previous run left behind: disabled buttons, a read-only or hidden answer
// field, the looked-up word and the stage 3 shift. The flow's begin() goes first, and the words
// bar is filled at the end from the flow's trainer.
void TfrmZorvUserLettro::FormShow()
{
    m_flow.begin();
    const Session& s = m_session;

    ui->AtxtWord->clear();
    ui->lblWordEnglish->clear();
    processMessages();

    ui->lblBeschreibung->clear();
    ui->lblBeschreibung->hide();

    ui->lblName->setText(s.strCurrentUser + u' ' + s.strCurrentUserName);
    ui->lblrichtig->setText(QStringLiteral("0"));
    ui->lblfalsch->setText(QStringLiteral("0"));

    ui->JImgPlayWord->setEnabled(true);
    ui->JImgPlayRate->setEnabled(true);
    for (QLabel* label : {ui->lblRateLeftGerman, ui->lblRateRightGerman, ui->lblRateLeftEnglish,
                          ui->lblRateRightEnglish, ui->lblKommaGerman, ui->lblKommaEnglish})
        label->hide();
    ui->AdvgbShowWord->hide();
    ui->AtxtWord->setEnabled(true);
    ui->AtxtWord->setReadOnly(false);
    ui->AtxtWord->hide();
    ui->BtnOK->setEnabled(true);

    // Goes back to 0 together with the positions in resetLayout; if only one of them were reset,
    // presentWord would hang the English line on the wrong frame.
    TopStufe3 = 0;
    resetLayout();
    secTimer->start();

    ui->PBarWorte->setValue(m_flow.trainer().wordCount());
    processMessages();
}

// Restores positions, heights and fonts but keeps the current widths of the frames and the answer
// field, which presentWord sets anew for each word.
void TfrmZorvUserLettro::resetLayout()
{
    ui->JvImgWordGerman->setGeometry(FrameLeft, WordLineTop, ui->JvImgWordGerman->width(),
                                     FrameHeight);
    ui->lblWordGerman->clear();
    ui->lblWordGerman->setFont(wordFont());
    ui->lblWordGerman->move(WordLeft, WordLineTop);

    ui->JvImgWordEnglish->setGeometry(FrameLeft, WordLineTop, ui->JvImgWordEnglish->width(),
                                      FrameHeight);
    ui->lblWordEnglish->setFont(wordFont());
    ui->lblWordEnglish->move(WordLeft, WordLineTop);

    QFont answerFont = wordFont();
    // A pixel size replaces the point size set by wordFont(), so the answer text keeps its height
    // in pixels whatever the screen's resolution.
    answerFont.setPixelSize(AnswerFontPixels);
    ui->AtxtWord->setFont(answerFont);
    ui->AtxtWord->setGeometry(AnswerFieldLeft, AnswerFieldTop, ui->AtxtWord->width(),
                              AnswerFieldHeight);

    ui->JvImgEingabe->setGeometry(AnswerFrameLeft, AnswerFrameTop, ui->JvImgEingabe->width(),
                                  AnswerFrameHeight);

    ui->lblRateLeftGerman->move(BeforeLeft, BeforeTop);
    ui->lblRateLeftEnglish->move(BeforeLeft, BeforeTop);

    // shiftForStage3 hides both, and the stages before it need them.
    ui->JvImgWordEnglish->show();
    ui->lblWordEnglish->show();

    const std::initializer_list<QWidget*> onWordLine = {ui->JImgPlayWord, ui->JImgPlayRate,
                                                        ui->JvImgLook, ui->lblKommaEnglish};
    for (QWidget* w : onWordLine)
        setTop(w, WordLineTop);
    setTop(ui->AdvgbShowWord, ShowWordTop);
}

// Starts the flow once per showing. The window may have been closed between the timer's start and
// this call, hence the checks for visibility and closing.
void TfrmZorvUserLettro::FormActivate()
{
    if (!SCreate || !isVisible() || m_flow.closing())
        return;
    // Cleared before start(), so that a second activation arriving while the flow is starting
    // finds nothing to do.
    SCreate = false;
    m_flow.start();
}

// repaint() draws before it returns, whereas update() would wait until control is back in the
// event loop.
void TfrmZorvUserLettro::repaintPanel(Panel panel)
{
    if (panel == Panel::Translate)
        ui->JvgGrpBoxTranslate->repaint();
    else
        ui->JvgGrpBoxGerman->repaint();
}

// Readies both panels for the next word. The English sentence parts stay hidden until presentWord
// has given them their new text and place.
void TfrmZorvUserLettro::beginStep()
{
    ui->JvgGrpBoxGerman->show();
    ui->JvgGrpBoxTranslate->show();
    ui->AtxtWord->setEnabled(true);
    ui->lblRateLeftEnglish->hide();
    ui->lblRateRightEnglish->hide();
}

void TfrmZorvUserLettro::showLook(bool shown)
{
    ui->JvImgLook->setVisible(shown);
}

void TfrmZorvUserLettro::showStage(int stage)
{
    ui->PBarStufe->setValue(stage);
    ui->PBarStufe->repaint();
    ui->lblStufe->setText(QString::number(stage));
}

void TfrmZorvUserLettro::showWordsBar(int wordsLeft)
{
    ui->PBarWorte->setValue(wordsLeft);
    ui->PBarWorte->repaint();
}

void TfrmZorvUserLettro::showWordsLeft(int wordsLeft)
{
    ui->lblWorte->setText(QString::number(wordsLeft));
}

void TfrmZorvUserLettro::showCorrect(int count)
{
    ui->lblrichtig->setText(QString::number(count));
}

void TfrmZorvUserLettro::showWrong(int count)
{
    ui->lblfalsch->setText(QString::number(count));
}

// Hides the English word and moves the rest of its line to the stage 3 heights. The tops are
// worked out from Stage3Shift and not from the present positions, so a second call moves nothing
// further; resetLayout takes the shift back.
void TfrmZorvUserLettro::shiftForStage3()
{
    ui->JvImgWordEnglish->hide();
    ui->lblWordEnglish->hide();
    TopStufe3 = Stage3Shift;
    const EnglishTops tops = englishTops(TopStufe3);
    setTop(ui->lblRateLeftEnglish, tops.before);
    const std::initializer_list<QWidget*> onWordLine = {ui->JvImgWordEnglish, ui->JImgPlayWord,
                                                        ui->JImgPlayRate, ui->JvImgLook,
                                                        ui->lblKommaEnglish};
    for (QWidget* w : onWordLine)
        setTop(w, tops.wordLine);
    setTop(ui->AtxtWord, tops.answerField);
    setTop(ui->JvImgEingabe, tops.answerFrame);
    setTop(ui->AdvgbShowWord, tops.showWord);
}

// Lays out a word from left to right, and the order matters: captions first, since they fix the
// label widths, then the frames around them, then whatever follows a frame's right edge. The
// vertical positions come from resetLayout or shiftForStage3, which must have run before.
void TfrmZorvUserLettro::presentWord(const CurrentWord& w)
{
    const int length = w.LaengeWortEnglish;

    ui->lblKommaGerman->hide();
    ui->lblKommaEnglish->hide();

    setAutoText(ui->lblRateLeftGerman, w.rateLeftGerman);
    setAutoText(ui->lblRateLeftEnglish, w.rateLeftEnglish);
    setAutoText(ui->lblShowWord, w.WordEnglish);

    ui->lblRateLeftGerman->show();
    setAutoText(ui->lblWordGerman, w.WordGerman);
    ui->JvImgWordGerman->resize(wordFrameWidth(ui->lblWordGerman->width()),
                                ui->JvImgWordGerman->height());

    ui->lblRateLeftEnglish->show();
    setAutoText(ui->lblWordEnglish, w.WordEnglish);
    ui->JvImgWordEnglish->resize(wordFrameWidth(ui->lblWordEnglish->width()),
                                 ui->JvImgWordEnglish->height());

    // Must be resized before the English line is placed, because in stage 3 its right edge is the
    // anchor.
    ui->JvImgEingabe->resize(answerFrameWidth(length), ui->JvImgEingabe->height());

    ui->lblRateRightEnglish->hide();
    // Set here in full only to have its width measured for placeAfterEnglish; the caption that
    // call returns replaces it below, before the label is shown.
    setAutoText(ui->lblRateRightEnglish, w.rateRightEnglish);

    const AfterWord german = placeAfterGerman(w.rateRightGerman, rightEdge(ui->JvImgWordGerman));
    if (german.kind == AfterKind::Comma) {
        ui->lblKommaGerman->move(german.comma);
        ui->lblKommaGerman->show();
    }
    ui->lblRateRightGerman->move(german.fragment);

    // In stage 3 the English line hangs on the answer frame, before on the word frame.
    const QWidget* anchor = TopStufe3 > 0 ? static_cast<QWidget*>(ui->JvImgEingabe)
                                          : static_cast<QWidget*>(ui->JvImgWordEnglish);
    const AfterWord english =
        placeAfterEnglish(w.rateRightEnglish, rightEdge(anchor), TopStufe3,
                          ui->lblRateRightEnglish->width(), ui->lblKommaEnglish->width());
    if (english.kind == AfterKind::Comma) {
        ui->lblKommaEnglish->move(english.comma);
        ui->lblKommaEnglish->show();
    }
    ui->lblRateRightEnglish->move(english.fragment);
    // Each icon takes its x from the one before it, so these three moves must keep their order.
    ui->JImgPlayWord->move(english.playWordLeft, ui->JImgPlayWord->y());
    ui->JImgPlayRate->move(ui->JImgPlayWord->x() + IconSpacing, ui->JImgPlayRate->y());
    ui->JvImgLook->move(ui->JImgPlayRate->x() + IconSpacing, ui->JvImgLook->y());

    setAutoText(ui->lblRateRightGerman, german.caption);
    ui->lblRateRightGerman->show();
    ui->lblRateLeftEnglish->show();
    setAutoText(ui->lblRateRightEnglish, english.caption);
    ui->lblRateRightEnglish->show();

    // The frame lies behind the answer field, the button above both.
    ui->JvImgEingabe->raise();
    ui->AtxtWord->raise();
    ui->BtnOK->raise();

    // Width and length limit both follow from the English word's length, so they have to be set
    // again for each word.
    ui->AtxtWord->resize(answerFieldWidth(length), ui->AtxtWord->height());
    ui->AtxtWord->setMaxLength(answerLengthLimit(length));

    ui->JvImgEingabe->show();
    ui->BtnOK->show();
    ui->AtxtWord->show();
}

// Replaces the full word that presentWord put there. The frame keeps the width of the full word,
// and so the icons to its right stay where they are.
void TfrmZorvUserLettro::showGapText(const QString& text)
{
    setAutoText(ui->lblWordEnglish, text);
}

void TfrmZorvUserLettro::clearEnglishWord()
{
    ui->lblWordEnglish->clear();
}

void TfrmZorvUserLettro::showTask(const QString& task)
{
    setAutoText(ui->lblBeschreibung, task);
    ui->lblBeschreibung->show();
}

// Disabling also blocks submission, since BtnOKClick checks this state.
void TfrmZorvUserLettro::enableAnswer(bool enabled)
{
    ui->AtxtWord->setEnabled(enabled);
}

// Unlike a disabled field, a read-only one still lets BtnOKClick submit its text.
void TfrmZorvUserLettro::setAnswerReadOnly(bool readOnly)
{
    ui->AtxtWord->setReadOnly(readOnly);
}

void TfrmZorvUserLettro::clearAnswer()
{
    ui->AtxtWord->clear();
    HeldActions::startOver(ui->AtxtWord);
}

void TfrmZorvUserLettro::focusAnswer()
{
    ui->AtxtWord->setFocus();
}

// Swaps the looked-up word with the answer field, its frame and the button. The panel is raised
// first because presentWord raises those three; the focus is set again at the end because a hidden
// field loses it.
void TfrmZorvUserLettro::showLookedWord(bool shown)
{
    if (shown)
        ui->AdvgbShowWord->raise();
    ui->AdvgbShowWord->setVisible(shown);
    for (QWidget* w : std::initializer_list<QWidget*>{ui->AtxtWord, ui->JvImgEingabe, ui->BtnOK})
        w->setVisible(!shown);
    if (!shown)
        ui->AtxtWord->setFocus();
}

// Blocks further input and closes the window. close() leads through QDialog's reject() to done(),
// and so to FormClose; FormShow enables the widgets again for the next run.
void TfrmZorvUserLettro::UebungFertig()
{
    ui->BtnOK->setEnabled(false);
    ui->AtxtWord->setEnabled(false);
    ui->JImgPlayWord->setEnabled(false);
    close();
}

void TfrmZorvUserLettro::BtnOKClick()
{
    // A valid answer is being taken in while the field is disabled: no second one.
    if (ui->AtxtWord->isEnabled())
        m_flow.submit(ui->AtxtWord->text());
}

// Enter submits through BtnOKClick, so the check for a disabled field holds here too. The key
// counts as handled even when the answer is blank and nothing is submitted.
bool TfrmZorvUserLettro::AtxtWordKeyPress(QKeyEvent* event)
{
    if (!isEnterKey(event))
        return false;
    if (!trimControls(ui->AtxtWord->text()).isEmpty())
        BtnOKClick();
    return true;
}

void TfrmZorvUserLettro::keyPressEvent(QKeyEvent* event)
{
    // Escape does not end the exercise; only the close button does.
    if (event->key() == Qt::Key_Escape) {
        // QDialog's own handler would answer Escape with reject(), so the event must not be passed
        // on.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Empties the field when its text has nothing left after trimming. clear() sends textChanged again
// and calls this method a second time; the check for empty text ends that there.
void TfrmZorvUserLettro::AtxtWordChange()
{
    const QString text = ui->AtxtWord->text();
    if (!text.isEmpty() && trimControls(text).isEmpty())
        ui->AtxtWord->clear();
}

// The close button and UebungFertig both arrive here, which makes it the one place to end the run.
// FormClose comes first, while the dialog is still open.
void TfrmZorvUserLettro::done(int result)
{
    guarded([this] { FormClose(); })();
    QDialog::done(result);
}

void TfrmZorvUserLettro::FormClose()
{
    ui->AtxtWord->clear();
    m_flow.close();
    // Arms FormActivate again; without this the next showing would reset the window but never
    // start the flow.
    SCreate = true;
}
