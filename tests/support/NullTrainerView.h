#pragma once

#include "exercise/TrainerRun.h"

// Stands in for the trainer window where a run needs only that it is up: shows
// nothing, and is closed by the run's end. A test overrides what it wants to note.
class NullTrainerView : public TrainerView
{
public:
    bool shown = true;

    bool isShown() const override { return shown; }
    void repaintPanel(Panel) override {}
    void beginStep() override {}
    void showLook(bool) override {}
    void shiftForStage3() override {}
    void showStage(int) override {}
    void showWordsBar(int) override {}
    void showWordsLeft(int) override {}
    void showCorrect(int) override {}
    void showWrong(int) override {}
    void presentWord(const CurrentWord&) override {}
    void showGapText(const QString&) override {}
    void clearEnglishWord() override {}
    void showTask(const QString&) override {}
    void enableAnswer(bool) override {}
    void setAnswerReadOnly(bool) override {}
    void clearAnswer() override {}
    void focusAnswer() override {}
    void showLookedWord(bool) override {}
    void UebungFertig() override { shown = false; }
};
