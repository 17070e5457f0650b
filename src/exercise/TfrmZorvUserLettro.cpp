#include "exercise/TfrmZorvUserLettro.h"

#include "ui_TfrmZorvUserLettro.h"

#include "audio/Mp3Player.h"
#include "common/AppContext.h"
#include "common/ErrorReport.h"
#include "common/MessageService.h"
#include "common/Pictures.h"
#include "common/Text.h"
#include "common/Wait.h"
#include "common/WindowFrame.h"
#include "common/libZorv.h"
#include "exercise/GapText.h"
#include "exercise/WordLayout.h"
#include "exercise/libZorvUser.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QStyle>
#include <QTimer>

TfrmZorvUserLettro* frmZorvUserLettro = nullptr;

using namespace WordLayout;

namespace {

const QString CopyTask = QStringLiteral("Schreibe das Wort ab!");
const QString GapTask = QStringLiteral("Schreibe das ganze Wort. Fülle die Lücke.");
const QString MemoryTask = QStringLiteral("Schreibe das Wort aus dem Gedächtnis.");
const QString CarefulMessage = QStringLiteral(" Schreibe sorgfältig");
const QString DoneMessage = QStringLiteral("Toll, alle Übungen wurden von Dir abgearbeitet!");

// Labels that size themselves to their caption.
void setAutoText(QLabel* label, const QString& text)
{
    label->setText(text);
    label->adjustSize();
}

void setTop(QWidget* w, int top)
{
    w->move(w->x(), top);
}

int rightEdge(const QWidget* w)
{
    return w->x() + w->width();
}

QFont wordFont()
{
    QFont font(QStringLiteral("Consolas"));
    font.setStyleHint(QFont::Monospace);
    font.setPointSize(WordFontPoints);
    return font;
}

} // namespace

TfrmZorvUserLettro::TfrmZorvUserLettro(AppContext& ctx, QWidget* parent)
    : QDialog(parent), m_ctx(ctx), ui(new Ui::TfrmZorvUserLettro)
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
    ui->AtxtWord->installEventFilter(this);

    FormCreate();
}

TfrmZorvUserLettro::~TfrmZorvUserLettro()
{
    delete ui;
}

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

void TfrmZorvUserLettro::FormShow()
{
    const Session& s = m_ctx.session;
    ++m_run;
    m_trainer.prepare(s.STRActiveWord, s.WorteGesamt);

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

    WorkTimer = 0;
    TopStufe3 = 0;
    resetLayout();
    secTimer->start();

    ui->PBarWorte->setValue(m_trainer.wordCount());
    processMessages();
}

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
    answerFont.setPixelSize(AnswerFontPixels);
    ui->AtxtWord->setFont(answerFont);
    ui->AtxtWord->setGeometry(AnswerFieldLeft, AnswerFieldTop, ui->AtxtWord->width(),
                              AnswerFieldHeight);

    ui->JvImgEingabe->setGeometry(AnswerFrameLeft, AnswerFrameTop, ui->JvImgEingabe->width(),
                                  AnswerFrameHeight);

    ui->lblRateLeftGerman->move(BeforeLeft, BeforeTop);
    ui->lblRateLeftEnglish->move(BeforeLeft, BeforeTop);

    ui->JvImgWordEnglish->show();
    ui->lblWordEnglish->show();

    const std::initializer_list<QWidget*> onWordLine = {ui->JImgPlayWord, ui->JImgPlayRate,
                                                        ui->JvImgLook, ui->lblKommaEnglish};
    for (QWidget* w : onWordLine)
        setTop(w, WordLineTop);
    setTop(ui->AdvgbShowWord, ShowWordTop);
}

void TfrmZorvUserLettro::FormActivate()
{
    if (!SCreate || !isVisible() || m_closing)
        return;
    SCreate = false;
    const int run = m_run;
    ui->JvgGrpBoxTranslate->repaint();
    if (!pump(run))
        return;
    ui->JvgGrpBoxGerman->repaint();
    if (!pump(run))
        return;
    QorWorkStart(m_ctx, m_ctx.session.intCode);
    waitUntil([&] { return !playing() || !alive(run); });
    if (!alive(run))
        return;
    Lettrofix();
}

void TfrmZorvUserLettro::Lettrofix()
{
    const int run = m_run;
    ui->JvgGrpBoxGerman->show();
    ui->JvgGrpBoxTranslate->show();
    ui->AtxtWord->setEnabled(true);
    ui->lblRateLeftEnglish->hide();
    ui->lblRateRightEnglish->hide();
    if (!pump(run))
        return;

    // With words in the list one stage change at a time; a list without a word
    // that can be answered runs through to the end at once.
    while (m_trainer.stageChangeDue() && !m_trainer.finished()) {
        const int stage = m_trainer.enterNextStage();
        if (stage <= 1) {
            ui->JvImgLook->hide();
        } else {
            ui->JvImgLook->show();
            QorWorkEnd(m_ctx, m_trainer.wordCount(), m_trainer.state().words_wrong);
        }
        if (stage == 3)
            shiftForStage3();
    }
    if (m_trainer.finished()) {
        endRun();
        return;
    }

    const TrainerState& st = m_trainer.state();
    ui->PBarStufe->setValue(st.Stufe);
    ui->PBarStufe->repaint();
    ui->lblStufe->setText(QString::number(st.Stufe));
    if (!pump(run))
        return;
    ui->PBarWorte->setValue(st.WorteInStufe);
    ui->PBarWorte->repaint();
    if (!pump(run))
        return;
    ui->lblWorte->setText(QString::number(st.WorteInStufe));
    ui->lblrichtig->setText(QString::number(st.words_correctly));
    ui->lblfalsch->setText(QString::number(st.words_wrong));

    m_trainer.chooseNextWord();
    presentWord();

    if (st.Stufe == 2) {
        showGapText();
        if (!alive(run))
            return;
        ui->AtxtWord->setEnabled(true);
        setAutoText(ui->lblBeschreibung, GapTask);
    } else if (st.Stufe == 3) {
        WorkTimer = 0;
        ui->AtxtWord->setEnabled(false);
        waitUntil([&] { return WorkTimer >= m_ctx.session.word_visible_time || !alive(run); });
        if (!alive(run))
            return;
        ui->lblWordEnglish->clear();
        ui->AtxtWord->setEnabled(true);
        setAutoText(ui->lblBeschreibung, MemoryTask);
    }

    SoundFile = m_trainer.word().Sound_ID + QStringLiteral("_2");
    if (!playAndWait(run))
        return;
    ui->AtxtWord->setFocus();
}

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

void TfrmZorvUserLettro::presentWord()
{
    const CurrentWord& w = m_trainer.word();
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

    ui->JvImgEingabe->resize(answerFrameWidth(length), ui->JvImgEingabe->height());

    ui->lblRateRightEnglish->hide();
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

    ui->AtxtWord->resize(answerFieldWidth(length), ui->AtxtWord->height());
    ui->AtxtWord->setMaxLength(answerLengthLimit(length));

    ui->JvImgEingabe->show();
    ui->BtnOK->show();
    setAutoText(ui->lblBeschreibung, CopyTask);
    ui->lblBeschreibung->show();
    ui->AtxtWord->show();
}

void TfrmZorvUserLettro::showGapText()
{
    const CurrentWord& w = m_trainer.word();
    const GapText gap = gapText(w.LupeWord, w.WordEnglish);
    // The frame keeps the width of the whole word.
    setAutoText(ui->lblWordEnglish, gap.text);
    if (gap.patternMissing)
        showMessage(gapPatternMissingMessage(w.WordEnglish));
}

void TfrmZorvUserLettro::endRun()
{
    const int run = m_run;
    ui->PBarWorte->setValue(0);
    ui->PBarWorte->repaint();
    ui->lblWorte->setText(QStringLiteral("0"));
    if (!pump(run))
        return;

    const Session& s = m_ctx.session;
    const QList<WrongAnswer> answers = m_trainer.takeErgebnis();
    if (!s.exercise_done)
        QorWorkResults(m_ctx, s.intCode, answers);

    showMessage(DoneMessage);
    processMessages();
    UebungFertig();
}

void TfrmZorvUserLettro::UebungFertig()
{
    ui->BtnOK->setEnabled(false);
    ui->AtxtWord->setEnabled(false);
    ui->JImgPlayWord->setEnabled(false);
    close();
}

void TfrmZorvUserLettro::BtnOKClick()
{
    // An answer counts only while a word is asked: not before the first word, not
    // while the window closes, and not a second time while a valid answer is being
    // taken in.
    const int run = m_run;
    if (!alive(run) || !ui->AtxtWord->isEnabled() || m_trainer.state().Stufe < 1 ||
        m_trainer.finished())
        return;
    const QString typed = ui->AtxtWord->text();

    switch (m_trainer.judge(typed)) {
    case Verdict::Invalid:
        if (m_trainer.countInvalid())
            showMessage(CarefulMessage);
        if (!alive(run))
            return;
        ui->lblfalsch->setText(QString::number(m_trainer.state().words_wrong));
        ui->AtxtWord->clear();
        Lettrofix();
        return;
    case Verdict::Correct:
        ui->AtxtWord->setEnabled(false);
        m_trainer.countCorrect();
        ui->lblrichtig->setText(QString::number(m_trainer.state().words_correctly));
        SoundFile = m_trainer.word().Sound_ID + QStringLiteral("_1");
        if (!playAndWait(run))
            return;
        ui->AtxtWord->clear();
        m_trainer.masterWord();
        Lettrofix();
        return;
    case Verdict::Wrong:
        ui->AtxtWord->setEnabled(false);
        m_trainer.countWrong(typed);
        ui->lblfalsch->setText(QString::number(m_trainer.state().words_wrong));
        ui->AtxtWord->clear();
        Lettrofix();
        return;
    }
}

bool TfrmZorvUserLettro::AtxtWordKeyPress(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    if (!trimControls(ui->AtxtWord->text()).isEmpty())
        BtnOKClick();
    return true;
}

bool TfrmZorvUserLettro::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->AtxtWord && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        bool consumed = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        guarded([&] { consumed = AtxtWordKeyPress(key); })();
        return consumed;
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmZorvUserLettro::keyPressEvent(QKeyEvent* event)
{
    // Escape does not end the exercise; only the close button does.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmZorvUserLettro::AtxtWordChange()
{
    const QString text = ui->AtxtWord->text();
    if (!text.isEmpty() && trimControls(text).isEmpty())
        ui->AtxtWord->clear();
}

void TfrmZorvUserLettro::secTimerTimer()
{
    ++WorkTimer;
}

void TfrmZorvUserLettro::JvImgLookClick()
{
    const int run = m_run;
    ui->AdvgbShowWord->raise();
    ui->AdvgbShowWord->show();
    ui->AtxtWord->hide();
    ui->JvImgEingabe->hide();
    ui->BtnOK->hide();
    WorkTimer = 0;
    waitUntil([&] { return WorkTimer >= 3 || !alive(run); });
    if (!alive(run))
        return;
    ui->AdvgbShowWord->hide();
    ui->AtxtWord->show();
    ui->JvImgEingabe->show();
    ui->BtnOK->show();
    ui->AtxtWord->setFocus();
}

void TfrmZorvUserLettro::JImgPlayWordClick()
{
    const int run = m_run;
    ui->AtxtWord->setReadOnly(true);
    SoundFile = m_trainer.word().Sound_ID + QStringLiteral("_1");
    playAndWait(run);
    ui->AtxtWord->setReadOnly(false);
}

void TfrmZorvUserLettro::JImgPlayRateClick()
{
    SoundFile = m_trainer.word().Sound_ID + QStringLiteral("_2");
    playAndWait(m_run);
}

void TfrmZorvUserLettro::done(int result)
{
    guarded([this] { FormClose(); })();
    QDialog::done(result);
}

void TfrmZorvUserLettro::FormClose()
{
    // Handlers still waiting inside this run stop at their next check, and those that
    // run inside the processing below (a queued first activation, a queued answer)
    // neither start the run nor record or play anything.
    m_closing = true;
    ui->AtxtWord->clear();
    ++m_run;
    if (m_ctx.mp3player)
        m_ctx.mp3player->close();
    processMessages();
    SCreate = true;
    m_closing = false;
}

bool TfrmZorvUserLettro::pump(int run)
{
    processMessages();
    return alive(run);
}

bool TfrmZorvUserLettro::playing() const
{
    return m_ctx.mp3player && m_ctx.mp3player->playing();
}

bool TfrmZorvUserLettro::playAndWait(int run)
{
    if (m_ctx.mp3player && alive(run))
        PlayMP3(m_ctx, SoundFile);
    waitUntil([&] { return !playing() || !alive(run); });
    return alive(run);
}
