#pragma once

#include "exercise/Trainer.h"

#include <QDialog>

struct AppContext;
class QKeyEvent;
class QLabel;
class QTimer;

namespace Ui {
class TfrmZorvUserLettro;
}

// The word trainer window: shows each word with its translation and context,
// takes the pupil's answers and reports them to the Trainer, which holds the
// rules. Writes the progress records and plays the word sounds. Shown modally
// once per exercise.
class TfrmZorvUserLettro : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmZorvUserLettro(AppContext& ctx, QWidget* parent = nullptr);
    ~TfrmZorvUserLettro() override;

    const Trainer& trainer() const { return m_trainer; }
    int topStufe3() const { return TopStufe3; }

    void FormShow();
    void FormActivate();
    void FormClose();
    void Lettrofix();
    void BtnOKClick();
    // Enter submits a non-blank answer; returns true when the key is consumed.
    bool AtxtWordKeyPress(QKeyEvent* event);
    void AtxtWordChange();
    void secTimerTimer();
    void JvImgLookClick();
    void UebungFertig();
    void JImgPlayWordClick();
    void JImgPlayRateClick();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Every way the window closes ends here.
    void done(int result) override;

private:
    void FormCreate();
    void FormResize();
    void resetLayout();
    void shiftForStage3();
    void presentWord();
    void showGapText();
    void endRun();
    void showProgress();

    // A run is alive until the window starts closing or the next showing starts a new
    // one; a handler that waited checks this before it goes on.
    bool alive(int run) const { return run == m_run && isVisible() && !m_closing; }
    // Processes messages once; false when the run ended meanwhile.
    bool pump(int run);
    // Plays SoundFile and waits while it plays; false when the run ended meanwhile.
    bool playAndWait(int run);
    bool playing() const;

    AppContext& m_ctx;
    Ui::TfrmZorvUserLettro* ui;
    QTimer* secTimer = nullptr;
    Trainer m_trainer;

    QString SoundFile;
    int WorkTimer = 0;
    int TopStufe3 = 0;
    bool SCreate = true;
    int m_run = 0;
    // FormClose is running: what it lets run meanwhile starts nothing new.
    bool m_closing = false;
};

extern TfrmZorvUserLettro* frmZorvUserLettro;
