#pragma once

#include "trainer/Trainer.h"

#include <QList>
#include <QString>

class Database;
class PracticeRecords;
struct Session;

// Where the progress records of the pupil's attempts go: the session names the pupil,
// the login and the running attempt (whose key the records keep up to date); records
// is the one path that queues and sends them. Null: records of each call alone, sent
// straight to the database through conn.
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
// trainer. Each queues its record and sends it (PracticeRecords).
void QorWorkStart(const PracticeRecorder& to, int exerciseId);
void QorWorkEnd(const PracticeRecorder& to, int editWords, int wrongCount);
void QorWorkResult(const PracticeRecorder& to, int exerciseId, int wordId, int stage,
                   const QString& input);

// The wrong answers of a whole run, queued in one transaction and sent in one
// statement: an answer the server refuses costs that answer alone, with the one
// message "Result-Problem".
void QorWorkResults(const PracticeRecorder& to, int exerciseId, const QList<WrongAnswer>& answers);
