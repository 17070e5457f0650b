#pragma once

#include "admin/WordList.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

class Database;
class QTemporaryDir;
class Transaction;

// The two sounds of each word of an exercise, <id>_1.mp3 (the word) and <id>_2.mp3
// (the sentence), made and stored the one way for every command that writes words
// ("uebung anlegen" and "uebung aendern"): spoken before the transaction, stored in
// it once the words have their ids, and put in place only after COMMIT.
class ExerciseSounds
{
public:
    // Speaks the sounds of every word (slow: before the transaction opens).
    explicit ExerciseSounds(const QList<NewWord>& words);
    ~ExerciseSounds();

    // Inside tx, once the rows are written: stores the sounds of the words with these
    // ids (in the order of the words) in word_sound, replacing earlier ones, and keeps
    // them as files in a hidden folder of soundFolder, with an archive of them as a copy
    // (the pupils' computers fetch them from word_sound). Throws when they cannot be
    // kept, so that nothing is committed.
    void store(Database& db, Transaction& tx, const QList<int>& wordIds, const QString& soundFolder,
               const QString& archive);

    // After COMMIT: moves the files and the archive into place. Throws LtError naming
    // what could not be put there.
    void publish();

    // When the outcome of COMMIT is unknown: the staged files stay where they are (the
    // words may exist); returns their folder.
    QString keepStaged();

private:
    struct Spoken
    {
        QByteArray word;
        QByteArray sentence;
    };
    QList<Spoken> m_spoken;
    std::unique_ptr<QTemporaryDir> m_staging;
    QStringList m_names;
    QString m_folder;
    QString m_archive;
};
