#include "exercise/libZorvUser.h"

#include "common/AppContext.h"
#include "common/MessageService.h"
#include "exercise/ExerciseStore.h"
#include "exercise/PracticeRecords.h"
#include "store/DbError.h"

#include <QDateTime>
#include <QUuid>
#include <exception>

void QorWorkStart(AppContext& ctx, int exerciseId)
{
    if (ctx.records) {
        ctx.records->start(ctx.session, exerciseId);
        return;
    }
    Session& s = ctx.session;
    // The key of an earlier attempt must never receive this attempt's counts.
    s.usr_running_exercise_id = 0;
    try {
        s.usr_running_exercise_id = ExerciseStore(ctx.ZConn).insertProgressStart(
            s.usr_login_id, s.usr_data_id, exerciseId, QDateTime::currentDateTime());
    } catch (const std::exception&) {
        showMessage(QStringLiteral("WorkStart meldet ein Problem"));
    }
}

void QorWorkEnd(AppContext& ctx, int editWords, int wrongCount)
{
    if (ctx.records) {
        ctx.records->stageEnd(ctx.session, editWords, wrongCount);
        return;
    }
    Session& s = ctx.session;
    ExerciseStore store(ctx.ZConn);
    try {
        const QDateTime now = QDateTime::currentDateTime();
        const bool updated =
            s.usr_running_exercise_id != 0 &&
            store.updateProgressEnd(s.usr_running_exercise_id, s.usr_login_id, s.usr_data_id,
                                    s.intCode, editWords, wrongCount, now);
        if (!updated) {
            // The start left no row for this attempt, or its row has been deleted since:
            // this stage end writes the whole row, and later stage ends update it.
            s.usr_running_exercise_id = store.insertProgressEnd(
                s.usr_login_id, s.usr_data_id, s.intCode, editWords, wrongCount, now);
        }
    } catch (const std::exception&) {
        showMessage(QStringLiteral("End-Problem"));
    }
}

void QorWorkResult(AppContext& ctx, int exerciseId, int wordId, int stage, const QString& input)
{
    if (ctx.records) {
        ctx.records->wrongAnswer(ctx.session, exerciseId, wordId, stage, input);
        return;
    }
    const Session& s = ctx.session;
    try {
        ExerciseStore(ctx.ZConn).insertWrongAnswer(s.usr_login_id, wordId, stage, exerciseId, input,
                                                   s.usr_data_id);
    } catch (const std::exception&) {
        showMessage(QStringLiteral("Result-Problem"));
    }
}

void QorWorkResults(AppContext& ctx, int exerciseId, const QList<WrongAnswer>& answers)
{
    if (ctx.records) {
        // The outbox keeps each answer with its receipt until the server has it.
        for (const WrongAnswer& a : answers)
            ctx.records->wrongAnswer(ctx.session, exerciseId, a.wordId.toInt(), a.stage.toInt(),
                                     a.input);
        return;
    }
    const Session& s = ctx.session;
    QList<ExerciseStore::WrongAnswerRow> rows;
    rows.reserve(answers.size());
    for (const WrongAnswer& a : answers)
        rows.append({a.wordId.toInt(), a.stage.toInt(), a.input, QUuid::createUuid()});
    ExerciseStore store(ctx.ZConn);
    try {
        try {
            store.insertWrongAnswers(s.usr_login_id, s.usr_data_id, exerciseId, rows);
        } catch (const DbConnectionError&) {
            // The link broke, perhaps after the server had stored the rows. The same
            // receipts make the second send write only what did not arrive; the store
            // waits for the server up to its deadline.
            store.insertWrongAnswers(s.usr_login_id, s.usr_data_id, exerciseId, rows);
        }
    } catch (const std::exception&) {
        showMessage(QStringLiteral("Result-Problem"));
    }
}
