#pragma once

#include "exercise/Trainer.h"

#include <QList>
#include <QString>

class Database;
class PracticeRecords;
struct Session;

// Where the progress records of the pupil's attempts go: the session names the pupil,
// the login and the running attempt (whose key the records keep up to date); records
// is the local outbox that sends them, null when there is none (the records then go
// straight to the database through conn).
struct PracticeRecorder
{
    Session& session;
    Database& conn;
    PracticeRecords* records = nullptr;
};

// Progress records of the pupil's exercise attempts.
//
// QorWorkStart opens the attempt's progress row, QorWorkEnd closes it with the
// counts of the attempt, QorWorkResult records every answer given in the
// trainer. With the local outbox they queue the record and send it; without, they
// write it at once.
void QorWorkStart(const PracticeRecorder& to, int exerciseId);
void QorWorkEnd(const PracticeRecorder& to, int editWords, int wrongCount);
void QorWorkResult(const PracticeRecorder& to, int exerciseId, int wordId, int stage,
                   const QString& input);

// The wrong answers of a whole run, as QorWorkResult would write them one by one, in
// one round trip: all rows or, with the one message "Result-Problem", none.
void QorWorkResults(const PracticeRecorder& to, int exerciseId, const QList<WrongAnswer>& answers);
