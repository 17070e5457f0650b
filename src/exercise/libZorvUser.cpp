/*
 * Passes each progress record of an attempt on to a PracticeRecords object, so callers need not
 * care whether the recorder carries one. withRecords picks the object and runs the given call on
 * it before returning, which is why the lambdas may capture their arguments by reference.
 */
#include "exercise/libZorvUser.h"

#include "core/Session.h"
#include "exercise/PracticeRecords.h"

#include <memory>

namespace {

// The recorder's records, or records of this call alone that go straight to the
// database when it has none.
template <typename Work> void withRecords(const PracticeRecorder& to, Work&& work)
{
    if (to.records) {
        work(*to.records);
        return;
    }
    // Destroyed as soon as this call returns, so work must not keep a reference to it.
    PracticeRecords direct(to.conn, nullptr);
    work(direct);
}

} // namespace

void QorWorkStart(const PracticeRecorder& to, int exerciseId)
{
    withRecords(to, [&](PracticeRecords& records) { records.start(to.session, exerciseId); });
}

void QorWorkEnd(const PracticeRecorder& to, int editWords, int wrongCount)
{
    withRecords(
        to, [&](PracticeRecords& records) { records.stageEnd(to.session, editWords, wrongCount); });
}

void QorWorkResult(const PracticeRecorder& to, int exerciseId, int wordId, int stage,
                   const QString& input)
{
    withRecords(to, [&](PracticeRecords& records) {
        records.wrongAnswer(to.session, exerciseId, wordId, stage, input);
    });
}

void QorWorkResults(const PracticeRecorder& to, int exerciseId, const QList<WrongAnswer>& answers)
{
    withRecords(to, [&](PracticeRecords& records) {
        records.wrongAnswers(to.session, exerciseId, answers);
    });
}
