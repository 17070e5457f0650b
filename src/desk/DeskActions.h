#pragma once

#include "admin/AccountCare.h"
#include "admin/ClassList.h"
#include "admin/ClassReport.h"
#include "admin/Csv.h"
#include "admin/ExerciseCreator.h"
#include "admin/MistakeReport.h"
#include "admin/WordList.h"
#include "desk/RowProblems.h"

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

// A class list file as the tool reads it: its records, a notice when it was
// converted, the columns left unread, and either the pupils or the refusals.
// classOption fills the class of pupils whose line names none.
struct ClassListPreview
{
    QList<CsvRecord> records;
    QString notice;
    QStringList ignored;
    QList<Pupil> pupils;
    RowProblems problems;
};
ClassListPreview readClassList(const QString& path, const QString& classOption);

// Makes the accounts of the pupils with the tool's createAccountsWithSheets (the cards
// of each class's new accounts kept in folder before anything is committed); cardFiles
// gets the HTML files.
QList<PupilAccount> importClass(Database& db, const QList<Pupil>& pupils, const QString& folder,
                                QStringList* cardFiles);

// A new password for the account; its card is kept in folder before the commit, and
// cardFile gets its path.
QString resetPassword(Database& db, const AccountInfo& account, const QString& folder,
                      QString* cardFile);

// The misspellings of every code in the range, one report per code, counting the
// answers of the scope's pupils, stopping between codes when cancelled.
QList<ExerciseMistakes> loadMistakes(Database& db, const QStringList& codes, const QDate& from,
                                     const QDate& to, JobControl& job,
                                     const MistakeScope& scope = {});

// The wrong answers of each stage (1 to 3), summed over the words of the reports.
QList<int> wrongAnswersPerStage(const QList<ExerciseMistakes>& reports);
// The same over every pupil and exercise of a class report.
QList<int> wrongAnswersPerStage(const ClassProgress& report);

// A printable page for the pupils: the code, large, and the words of the exercise.
QString handoutHtml(const QString& code, const QString& title, const QList<NewWord>& words);

} // namespace DeskActions
