#pragma once

#include "common/OnFirstUse.h"

#include "exercise/TrainerRun.h"

#include <QDialog>

class QKeyEvent;
class QLabel;
class QTimer;

namespace Ui {
class TfrmZorvUserLettro;
}

// The word trainer window: draws each word with its translation and context and
// forwards the pupil's input to its TrainerRun, which runs the stages, records and
// sounds with what the window is given. Shown modally once per exercise.
class TfrmZorvUserLettro : public QDialog, private TrainerView
{
    Q_OBJECT
public:
    TfrmZorvUserLettro(Database& conn, Session& session, PracticeRecords* records,
                       Mp3Player* player, QWidget* parent = nullptr);
    ~TfrmZorvUserLettro() override;

    const Trainer& trainer() const { return m_flow.trainer(); }
    int topStufe3() const { return TopStufe3; }

    void FormShow();
    void FormActivate();
    void FormClose();
    void Lettrofix() { m_flow.step(); }
    void BtnOKClick();
    // Enter submits a non-blank answer; returns true when the key is consumed.
    bool AtxtWordKeyPress(QKeyEvent* event);
    void AtxtWordChange();
    void secTimerTimer() { m_flow.tick(); }
    void JvImgLookClick() { m_flow.look(); }
    void UebungFertig() override;
    void JImgPlayWordClick() { m_flow.playWordSound(); }
    void JImgPlayRateClick() { m_flow.playSentenceSound(); }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Every way the window closes ends here.
    void done(int result) override;

private:
    void FormCreate();
    void FormResize();
    void resetLayout();

    // TrainerView
    bool isShown() const override { return isVisible(); }
    void repaintPanel(Panel panel) override;
    void beginStep() override;
    void showLook(bool shown) override;
    void shiftForStage3() override;
    void showStage(int stage) override;
    void showWordsBar(int wordsLeft) override;
    void showWordsLeft(int wordsLeft) override;
    void showCorrect(int count) override;
    void showWrong(int count) override;
    void presentWord(const CurrentWord& word) override;
    void showGapText(const QString& text) override;
    void clearEnglishWord() override;
    void showTask(const QString& task) override;
    void enableAnswer(bool enabled) override;
    void setAnswerReadOnly(bool readOnly) override;
    void clearAnswer() override;
    void focusAnswer() override;
    void showLookedWord(bool shown) override;

    const Session& m_session;
    Ui::TfrmZorvUserLettro* ui;
    QTimer* secTimer = nullptr;
    TrainerRun m_flow;

    int TopStufe3 = 0;
    bool SCreate = true;
};

// Made on first use, as a dialog of the main window.
extern OnFirstUse<TfrmZorvUserLettro> frmZorvUserLettro;
