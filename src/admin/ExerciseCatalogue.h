#pragma once

#include "admin/WordList.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

class Database;

struct ExerciseSummary
{
    int id = 0;
    QString code;
    QString title;
    int words = 0;
    QDate lastUsed;        // the latest day a pupil practised it; invalid: never
    QDateTime withdrawnAt; // invalid: in use
};

// A word as stored, with its id (the base name of its sounds and the key of its history).
struct StoredWord
{
    int id = 0;
    NewWord word;
};

// A change of an exercise: the words whose text changes (by position), and the title.
struct ExerciseChange
{
    struct Word
    {
        int position = 0; // 1-based, in the order of the ids
        StoredWord before;
        NewWord after;
        bool soundsChange = false; // the English word or its sentence changes
    };
    QList<Word> words;
    bool titleChanges = false;
    QString title;
    bool isEmpty() const { return words.isEmpty() && !titleChanges; }
};

// Looking after exercises; its statements live here, so the tool's commands and the
// desk need none: the list of codes, the words of one, a correction that keeps the
// code, the word ids and all history, and the withdrawal of a code from use, which
// keeps its history too.
class ExerciseCatalogue
{
public:
    explicit ExerciseCatalogue(Database& db) : m_db(db) {}

    // Every exercise by code; withdrawn ones only when asked.
    QList<ExerciseSummary> list(bool withWithdrawn);

    // The exercise of the code (any case). Throws InputRejected when there is none.
    ExerciseSummary find(const QString& code);

    // The words of an exercise, in the order of their ids (the trainer's order).
    QList<StoredWord> words(int exerciseId);

    // Writes the change in one transaction; makes the sounds of the words whose sounds
    // change again, as "uebung anlegen" makes them, into soundFolder and archive.
    // Refuses when the words were changed by someone else since they were read.
    void apply(const ExerciseSummary& exercise, const ExerciseChange& change,
               const QString& soundFolder, const QString& archive);

    // Takes the code out of use: the pupils' exercise selection no longer finds it; its
    // words, progress and wrong answers stay for the reports. Returns false when it
    // was withdrawn already.
    bool withdraw(const ExerciseSummary& exercise);

    // Brings a withdrawn code back into use, with its words and history as they were.
    // Returns false when it was in use already.
    bool restore(const ExerciseSummary& exercise);

private:
    Database& m_db;
};

// The change from stored words to corrected ones (same number, same order). A
// corrected word without a gap pattern of its own keeps the stored pattern while its
// English word stays the same.
ExerciseChange changeOf(const QList<StoredWord>& stored, QList<NewWord> corrected);
