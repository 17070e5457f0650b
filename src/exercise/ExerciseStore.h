#pragma once

#include "core/Session.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

class Database;

// The statements behind exercise selection and the progress records: exercise codes,
// word lists, progress rows (usr_running_exercise) and wrong-answer rows
// (usr_running_login). Every statement is index-backed; errors are thrown as DbError.
class ExerciseStore
{
public:
    explicit ExerciseStore(Database& db) : m_db(db) {}

    // lesson_to_code_id of the first row with exactly this code, if there is one.
    std::optional<int> findExercise(const QString& code);
    // Names the exercise on the login-history row; changes nothing when there is no such row.
    void recordSelection(int usrLoginId, int lessonToCodeId);
    // Whether the first of the pupil's progress rows for the exercise is marked done.
    bool exerciseDone(int usrDataId, int lessonToCodeId);
    // The exercise's words in the order of their ids, at most limit of them.
    QList<WordEntry> loadWords(int lessonToCodeId, int limit);

    // The inserts take the receipt of their write (Database::insertOnce): a write
    // repeated with the same receipt stores its row once. By default each call is a
    // write of its own.

    // Inserts the progress row of a starting attempt and returns its key.
    int insertProgressStart(int usrLoginId, int usrDataId, int exerciseId, const QDateTime& now,
                            const QUuid& receipt = QUuid::createUuid());
    // Writes the counts of a completed stage onto the progress row with this key;
    // false when there is no such row.
    bool updateProgressEnd(int progressId, int usrLoginId, int usrDataId, int exerciseId,
                           int editWords, int wrongCount, const QDateTime& now);
    // Inserts a whole progress row for an attempt whose start left no row, and returns its key.
    int insertProgressEnd(int usrLoginId, int usrDataId, int exerciseId, int editWords,
                          int wrongCount, const QDateTime& now,
                          const QUuid& receipt = QUuid::createUuid());
    // A completed stage: onto the attempt's row when progressId names one, otherwise
    // (the start left no row, or its row is gone) as a whole row of its own. Returns
    // the key of the row that holds the counts.
    int recordProgressEnd(int progressId, int usrLoginId, int usrDataId, int exerciseId,
                          int editWords, int wrongCount, const QDateTime& now,
                          const QUuid& receipt = QUuid::createUuid());
    // Inserts one wrong-answer row.
    void insertWrongAnswer(int usrLoginId, int wordId, int stage, int exerciseId,
                           const QString& input, int usrDataId,
                           const QUuid& receipt = QUuid::createUuid());

    // One wrong answer of a run: the word, the stage (1 to 3), what was typed, and the
    // receipt of its write, made once and kept for every resend.
    struct WrongAnswerRow
    {
        int wordId = 0;
        int stage = 0;
        QString input;
        QUuid receipt;
    };
    // Inserts a run's wrong-answer rows in one statement, in list order: all or none.
    // Rows whose receipt is stored already are left out, so the same list may be sent
    // again after a lost answer without doubling a row. Returns the rows written.
    int insertWrongAnswers(int usrLoginId, int usrDataId, int exerciseId,
                           const QList<WrongAnswerRow>& answers);

    // The statements that read or change existing rows, "?" for each bound value (in
    // the order of the methods' arguments); kept here so their plans can be checked.
    static const QString SqlFindExercise;
    static const QString SqlRecordSelection;
    static const QString SqlExerciseDone;
    static const QString SqlLoadWords;
    static const QString SqlUpdateProgressEnd;

private:
    Database& m_db;
};
