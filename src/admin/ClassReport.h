#pragma once

#include <QDate>
#include <QList>
#include <QString>

class Database;

// One pupil's practice of one exercise.
struct PupilExercise
{
    int exerciseId = 0;
    QString code;
    QString title;
    int attempts = 0;
    bool done = false; // an attempt got through its first stage at least
    int wrong[3] = {}; // wrong answers per stage
    QDate lastPractice;
};

struct PupilProgress
{
    int id = 0;
    QString firstName;
    QString lastName;
    QString userName;
    bool active = true;
    QList<PupilExercise> exercises; // by code
};

struct ClassProgress
{
    QString className;
    QDate from;                  // invalid: open
    QDate to;                    // invalid: open
    QList<PupilProgress> pupils; // by last and first name
};

// What a class practised: per pupil and exercise the attempts, done or not, the
// wrong answers per stage and the last practice. Attempts count by their day; wrong
// answers count when the progress row of their login and exercise lies in the range,
// as in the error report. Three statements, each along an index of the pupils' rows.
class ClassReport
{
public:
    explicit ClassReport(Database& db) : m_db(db) {}

    // Throws InputRejected when the class has no account.
    ClassProgress load(const QString& className, const QDate& from = {}, const QDate& to = {});

    // The statements: "?" are the pupils' ids as an integer[] text ("{3,7}") and, with
    // a range, its first and last day (open ends as '-infinity' and 'infinity').
    static QString attemptsSql(bool range);
    static QString wrongAnswersSql(bool range);

private:
    Database& m_db;
};

// The report as a terminal table.
QString classReportTable(const ClassProgress& report);
// One self-contained HTML page, no script.
QByteArray classReportHtml(const ClassProgress& report);
// A line per pupil and exercise (a pupil who never practised gets one empty line):
// UTF-8 with BOM, semicolons.
QByteArray classReportCsv(const ClassProgress& report);
