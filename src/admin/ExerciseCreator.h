#pragma once

#include "admin/WordList.h"

#include <QList>
#include <QString>

class Database;

struct CreatedExercise
{
    QString code;
    int lessonId = 0;
    QList<int> wordIds;  // in the order of the list
    QString soundFolder; // holds <id>_1.mp3 and <id>_2.mp3 of every word
    QString archive;     // the same files in one archive, a copy for safekeeping
};

// Turns a checked word list into an exercise: a lesson_to_code row with a fresh code,
// its word_exercise rows and the two sounds of every word. The sounds are spoken
// first, the rows and the sounds (word_sound) are written in one transaction and the
// files are put in place only after it committed, so a failure at any step leaves
// nothing behind.
class ExerciseCreator
{
public:
    explicit ExerciseCreator(Database& db) : m_db(db) {}

    // soundFolder empty: "Sounds-<CODE>" in the working folder; archive empty:
    // "Sounds-<CODE>.tar" beside the sound folder.
    CreatedExercise create(const QList<NewWord>& words, const QString& title,
                           const QString& soundFolder = {}, const QString& archive = {});

private:
    Database& m_db;
};
