#pragma once

#include "common/MainWidgets.h"

#include <QObject>

struct AppContext;

// The code box of the main window: looks an exercise up by its code, loads its
// words and opens the trainer.
class ExerciseSelection : public QObject
{
    Q_OBJECT
public:
    ExerciseSelection(AppContext& ctx, const MainWidgets& w, QObject* parent = nullptr);

    void bBtnStartClick() { WordsSearch(); }
    void WordsSearch();

private:
    AppContext& m_ctx;
    MainWidgets m_w;
};
