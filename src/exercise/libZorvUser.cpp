#include "exercise/libZorvUser.h"

#include "common/MessageService.h"
#include "common/Session.h"
#include "exercise/ExerciseStore.h"
#include "exercise/PracticeRecords.h"

#include <QDateTime>
#include <QUuid>
#include <exception>

void QorWorkStart(const PracticeRecorder& to, int exerciseId)
{
    if (to.records) {
        to.records->start(to.session, exerciseId);
        return;
    }
    Session& s = to.session;
    // The key of an earlier attempt must never receive this attempt's counts.
    s.usr_running_exercise_id = 0;
    try {
        s.usr_running_exercise_id = ExerciseStore(to.conn).insertProgressStart(
            s.usr_login_id, s.usr_data_id, exerciseId, QDateTime::currentDateTime());
    } catch (const std::exception&) {
        showMessage(QStringLiteral("WorkStart meldet ein Problem"));
    }
}

void QorWorkEnd(const PracticeRecorder& to, int editWords, int wrongCount)
{
    if (to.records) {
        to.records->stageEnd(to.session, editWords, wrongCount);
        return;
    }
    Session& s = to.session;
    try {
        // Without a row of this attempt the stage end writes the whole row, and later
        // stage ends update it.
        s.usr_running_exercise_id = ExerciseStore(to.conn).recordProgressEnd(
            s.usr_running_exercise_id, s.usr_login_id, s.usr_data_id, s.intCode, editWords,
            wrongCount, QDateTime::currentDateTime());
    } catch (const std::exception&) {
        showMessage(QStringLiteral("End-Problem"));
    }
}

void QorWorkResult(const PracticeRecorder& to, int exerciseId, int wordId, int stage,
                   const QString& input)
{
    if (to.records) {
        to.records->wrongAnswer(to.session, exerciseId, wordId, stage, input);
        return;
    }
    const Session& s = to.session;
    try {
        ExerciseStore(to.conn).insertWrongAnswer(s.usr_login_id, wordId, stage, exerciseId, input,
                                                 s.usr_data_id);
    } catch (const std::exception&) {
        showMessage(QStringLiteral("Result-Problem"));
    }
}

void QorWorkResults(const PracticeRecorder& to, int exerciseId, const QList<WrongAnswer>& answers)
{
    if (to.records) {
        // The outbox keeps each answer with its receipt until the server has it.
        for (const WrongAnswer& a : answers)
            to.records->wrongAnswer(to.session, exerciseId, a.wordId.toInt(), a.stage.toInt(),
                                    a.input);
        return;
    }
    const Session& s = to.session;
    QList<ExerciseStore::WrongAnswerRow> rows;
    rows.reserve(answers.size());
    for (const WrongAnswer& a : answers)
        rows.append({a.wordId.toInt(), a.stage.toInt(), a.input, QUuid::createUuid()});
    try {
        // After a lost link the store sends the rows again; their receipts make it
        // write only what did not arrive.
        ExerciseStore(to.conn).insertWrongAnswers(s.usr_login_id, s.usr_data_id, exerciseId, rows);
    } catch (const std::exception&) {
        showMessage(QStringLiteral("Result-Problem"));
    }
}
