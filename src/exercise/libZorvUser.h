#pragma once

#include "exercise/Trainer.h"

#include <QList>
#include <QString>

struct AppContext;

// Progress records of the pupil's exercise attempts.
//
// QorWorkStart opens the attempt's progress row, QorWorkEnd closes it with the
// counts of the attempt, QorWorkResult records every answer given in the
// trainer. With the local outbox of the context (PracticeRecords) they queue the
// record and send it; without, they write it at once.
void QorWorkStart(AppContext& ctx, int exerciseId);
void QorWorkEnd(AppContext& ctx, int editWords, int wrongCount);
void QorWorkResult(AppContext& ctx, int exerciseId, int wordId, int stage, const QString& input);

// The wrong answers of a whole run, as QorWorkResult would write them one by one, in
// one round trip: all rows or, with the one message "Result-Problem", none.
void QorWorkResults(AppContext& ctx, int exerciseId, const QList<WrongAnswer>& answers);
