#include "exercise/ExerciseSelection.h"

#include "common/AppContext.h"

ExerciseSelection::ExerciseSelection(AppContext& ctx, const MainWidgets& w, QObject* parent)
    : QObject(parent), m_ctx(ctx), m_w(w)
{
}

void ExerciseSelection::WordsSearch() {}
