/*
 * Gives each test an emptied database and a fresh connection and session for one pupil, and reads
 * back what was stored. openDatabase must run first, since the other methods use its database.
 */
#include "support/RecordsFixture.h"

#include "store/Rows.h"

void RecordsFixture::openDatabase(const QString& tag)
{
    m_db = std::make_unique<TestDatabase>(tag);
}

void RecordsFixture::freshPupil()
{
    m_db->clear();
    m_conn = std::make_unique<Database>();
    m_conn->setParams(m_db->params());
    m_session = Session();
    m_session.usr_login_id = LoginId;
    m_session.usr_data_id = PupilId;
    m_session.claim = m_db->claimFor(PupilId);
    // The connection carries the same claim as the session, so both speak for one pupil.
    m_conn->setClaim(m_session.claim);
    m_session.intCode = 1;
}

int RecordsFixture::countRows(const QString& sql, const QVariantList& values)
{
    // The statement has to name its result column n, as progressCount does.
    return m_db->query(sql, values).integer(QStringLiteral("n"));
}

int RecordsFixture::progressCount()
{
    return countRows(QStringLiteral("SELECT count(*) AS n FROM usr_running_exercise"));
}

QStringList RecordsFixture::storedWrongAnswers()
{
    Rows rows = m_db->query(
        QStringLiteral("SELECT word_exercise_id, exercise_level, usr_input FROM usr_running_login "
                       "ORDER BY usr_running_login_id"));
    QStringList seen;
    // Word 12 at stage 3 with the input "haus" becomes "12/3/haus".
    for (rows.first(); !rows.atEnd(); rows.next())
        seen << QStringLiteral("%1/%2/%3")
                    .arg(rows.integer(QStringLiteral("word_exercise_id")))
                    .arg(rows.integer(QStringLiteral("exercise_level")))
                    .arg(rows.text(QStringLiteral("usr_input")));
    return seen;
}
