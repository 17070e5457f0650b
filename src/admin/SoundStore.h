#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class Database;
class Transaction;

// The sounds of the words in the database (word_sound): kind 1 the word spoken alone,
// kind 2 the sentence. The pupils' program fetches from there what its sound folder
// lacks, so a new exercise needs no files on the pupils' computers.

// Stores or replaces one sound of a word inside tx.
void storeSound(Transaction& tx, int wordId, int kind, const QByteArray& mp3);

// The largest sound the table takes.
constexpr qsizetype MaxSoundBytes = 4 * 1024 * 1024;

struct SoundFile
{
    int wordId = 0;
    int kind = 0;
    QString path;
};

// The files "<id>_1.mp3" and "<id>_2.mp3" of folder, by id and kind; other files are
// left out.
QList<SoundFile> soundFilesIn(const QString& folder);

// Loads the sound files of folder into word_sound in one transaction, replacing the
// sounds stored for those words; returns the number loaded. Throws InputRejected,
// before anything is written, for a file that is empty, too large or no MP3 data, and
// for an id that has no word.
int loadSoundFolder(Database& db, const QString& folder);
