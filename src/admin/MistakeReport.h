#pragma once

#include "admin/Mistakes.h"

#include <QDate>
#include <QList>
#include <QString>

class Database;

struct WrongForm
{
    QString written;
    int answers = 0; // wrong-answer rows with this form
    int pupils = 0;  // pupils who wrote it
    MistakeType type = MistakeType::Other;
    QList<AlignStep> alignment;
};

struct WordMistakes
{
    int wordId = 0;
    QString english;
    QString german;
    int practised = 0;        // pupils with a progress row of the exercise
    int wrongPupils[3] = {};  // per stage: pupils who wrote the word wrong
    int wrongAnswers[3] = {}; // per stage: wrong answers
    QList<WrongForm> forms;   // most frequent first
};

// Whose answers a report counts: everyone's, a class's or one pupil's.
struct MistakeScope
{
    QString className; // not empty: the pupils of this class
    int pupilId = 0;   // not 0: this pupil alone
    QString label;     // how the reports name it ("Klasse 7b", "Anna Berg")
    bool isEveryone() const { return className.isEmpty() && pupilId == 0; }
};

struct ExerciseMistakes
{
    QString code;
    QString title;
    int lessonId = 0;
    QDate from; // invalid: open
    QDate to;   // invalid: open
    int practised = 0;
    QString scope; // empty: every pupil
    QList<WordMistakes> words;
};

// What the pupils get wrong in one exercise. Wrong answers count for a date range
// through the progress rows of their login, as in the pupils' own statistics.
class MistakeReport
{
public:
    explicit MistakeReport(Database& db) : m_db(db) {}

    // Throws InputRejected when no exercise has the code (compared in upper case).
    // scope: whose answers count (and who counts as having practised).
    ExerciseMistakes load(const QString& code, const QDate& from = {}, const QDate& to = {},
                          const MistakeScope& scope = {});

    // The codes the pupils of the scope practised in the range, in the order of the
    // exercises. Throws InputRejected when they practised none.
    QStringList practisedCodes(const MistakeScope& scope, const QDate& from = {},
                               const QDate& to = {});

private:
    Database& m_db;
};

// The report as a terminal table, the frequent wrong forms up to topForms per word.
QString mistakesTable(const ExerciseMistakes& report, int topForms = 5);
// One self-contained HTML page with an SVG bar chart per word, no script.
QByteArray mistakesHtml(const ExerciseMistakes& report, int topForms = 8);
// Every word and wrong form for a spreadsheet: UTF-8 with BOM, semicolons.
QByteArray mistakesCsv(const ExerciseMistakes& report);

// Writes the reports as HTML pages or CSV tables, readable by the owner only: one
// report under path (its extension added when missing), several as one file each
// with the code added to the name ("fehler-FX7AB.csv"). Returns the names written.
QStringList writeMistakesFiles(const QList<ExerciseMistakes>& reports, const QString& path,
                               bool html);
