#pragma once

#include "core/Session.h"
#include "store/Database.h"
#include "support/TestDatabase.h"

#include <QStringList>
#include <memory>

// What the tests of the practice records share: a database of their own, the
// program's connection straight to the server with the pupil's claim, the session of
// the pupil's login, and the rows the records left, read back. A test class inherits
// it beside QObject.
class RecordsFixture
{
protected:
    // The pupil and the login whose records the tests write.
    static constexpr int PupilId = 7;
    static constexpr int LoginId = 5;

    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<Database> m_conn;
    Session m_session;

    // Once per test program.
    void openDatabase(const QString& tag);
    // Before each test: the tables emptied, a new connection with the pupil's claim,
    // and a new session of the pupil's login on exercise 1.
    void freshPupil();
    Session& session() { return m_session; }

    // The column "n" of a statement's first row.
    int countRows(const QString& sql, const QVariantList& values = {});
    int progressCount();
    // The wrong answers stored, in the order written, as "word/stage/input".
    QStringList storedWrongAnswers();
};
