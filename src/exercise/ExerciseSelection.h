#pragma once

#include "common/MainWidgets.h"

#include <QObject>
#include <functional>

struct AppContext;

// The code box of the main window: looks an exercise up by its code, loads its
// words into the session's word list and opens the trainer.
class ExerciseSelection : public QObject
{
    Q_OBJECT
public:
    ExerciseSelection(AppContext& ctx, const MainWidgets& w, QObject* parent = nullptr);

    void bBtnStartClick() { WordsSearch(); }
    // Returns after the trainer has been closed when the code was accepted.
    void WordsSearch();

    // Replaces opening frmZorvUserLettro modally (tests see what the trainer would be
    // given); an empty function restores it.
    void setTrainerOpener(std::function<void()> open) { m_openTrainer = std::move(open); }

private:
    AppContext& m_ctx;
    MainWidgets m_w;
    std::function<void()> m_openTrainer;
};
