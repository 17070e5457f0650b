#include "exercise/libZorvUser.h"

#include "common/AppContext.h"

void QorWorkStart(AppContext& ctx, int exerciseId)
{
    Q_UNUSED(ctx);
    Q_UNUSED(exerciseId);
}

void QorWorkEnd(AppContext& ctx, int editWords, int wrongCount)
{
    Q_UNUSED(ctx);
    Q_UNUSED(editWords);
    Q_UNUSED(wrongCount);
}

void QorWorkResult(AppContext& ctx, int exerciseId, int wordId, int stage, const QString& input)
{
    Q_UNUSED(ctx);
    Q_UNUSED(exerciseId);
    Q_UNUSED(wordId);
    Q_UNUSED(stage);
    Q_UNUSED(input);
}
