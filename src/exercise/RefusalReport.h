#pragma once

#include "exercise/Outbox.h"

#include <QString>
#include <QStringList>

class Database;
class RecordQueue;

// What the pupil and the error log hear of records in trouble. The pupil's message
// comes once per exercise: when a record could be neither queued in the file nor
// sent, or when the server refused one that only memory held. Each record the
// server refused for good is written once to the error log, as is each fault of the
// outbox file; when the log itself fails, the file keeps its refusals for the next
// run, and memory's are dropped.
class RefusalReport
{
public:
    explicit RefusalReport(Database& db);

    // A new exercise: its own message, once, when its records are in trouble.
    void newExercise() { m_messageShown = false; }
    void showOnce(const QString& message);
    // A fault of the outbox file, for the error log with the next answer of the server.
    void noteFileFault(const QString& what);
    // Writes what waits to the error log on the program's connection; never throws.
    void report(RecordQueue& queue, int usrDataId);

    // The pupil's message about a record of that kind.
    static QString messageFor(PracticeRecord::Kind kind);

    // error_report number of a practice record the server refused for good.
    static constexpr int RefusedErrorNumber = 300;
    // error_report number of a fault of the outbox file itself.
    static constexpr int OutboxErrorNumber = 301;

private:
    void reportRefusalsOf(Outbox& box, bool showMessage);

    Database& m_db;
    bool m_messageShown = false; // in this exercise
    bool m_errorLogFailed = false;
    QStringList m_fileFaults;
};
