#pragma once

#include "admin/ClassList.h"
#include "admin/ExerciseCreator.h"
#include "admin/MistakeReport.h"
#include "admin/WordList.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <functional>

class Database;
class JobControl;

// What the desk's buttons do, without widgets: each one hands its work to the
// teachers' library, which holds the checks and the SQL.
namespace DeskActions {

// Speaks the two sounds of every word (the word, then its sentence) for the preview,
// reporting progress per word and stopping when cancelled.
struct PreviewSound
{
    QByteArray word;
    QByteArray sentence;
};
QList<PreviewSound> speakPreview(const QList<NewWord>& words, JobControl& job);

// Stores the exercise with its sounds in a new folder below soundRoot, named after the
// moment it was made; the archive lies beside it.
CreatedExercise saveExercise(Database& db, const QList<NewWord>& words, const QString& title,
                             const QString& soundRoot);

// The class list of a file, checked as the tool checks it.
QList<Pupil> readClassList(const QString& path);

// Makes the accounts of a class. keepCards runs inside the transaction with the new
// accounts (the cards must be kept before anything is committed).
QList<PupilAccount> importClass(Database& db, const QList<Pupil>& pupils, const QString& className,
                                const std::function<void(const QList<PupilAccount>&)>& keepCards);

// The misspellings of every code in the range, one report per code, stopping between
// codes when cancelled.
QList<ExerciseMistakes> loadMistakes(Database& db, const QStringList& codes, const QDate& from,
                                     const QDate& to, JobControl& job);

// The wrong answers of each stage (1 to 3), summed over the words of the reports.
QList<int> wrongAnswersPerStage(const QList<ExerciseMistakes>& reports);

// A printable page for the pupils: the code, large, and the words of the exercise.
QString handoutHtml(const QString& code, const QString& title, const QList<NewWord>& words);

} // namespace DeskActions
