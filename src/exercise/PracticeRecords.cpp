#include "exercise/PracticeRecords.h"

#include "core/Session.h"
#include "store/Database.h"

#include <QDateTime>

PracticeRecords::PracticeRecords(Database& db, std::unique_ptr<Outbox> outbox, QObject* parent)
    : QObject(parent), m_db(db), m_queue(std::move(outbox)), m_report(db), m_sender(db, m_queue)
{
    connect(&m_sender, &RecordSender::tried, this, &PracticeRecords::afterTry);
}

PracticeRecords::~PracticeRecords() = default;

void PracticeRecords::start(Session& s, int exerciseId)
{
    m_report.newExercise();
    // The key of an earlier attempt must never receive this attempt's counts.
    s.usr_running_exercise_id = 0;
    m_queue.forgetAttempt();
    PracticeRecord r;
    r.kind = PracticeRecord::Kind::Start;
    r.exerciseId = exerciseId;
    r.at = QDateTime::currentDateTime();
    add(s, {r});
}

void PracticeRecords::stageEnd(Session& s, int editWords, int wrongCount)
{
    PracticeRecord r;
    r.kind = PracticeRecord::Kind::StageEnd;
    r.exerciseId = s.intCode;
    r.editWords = editWords;
    r.wrongCount = wrongCount;
    r.at = QDateTime::currentDateTime();
    add(s, {r});
}

void PracticeRecords::wrongAnswer(Session& s, int exerciseId, int wordId, int stage,
                                  const QString& input)
{
    wrongAnswers(s, exerciseId, {{input, wordId, stage}});
}

void PracticeRecords::wrongAnswers(Session& s, int exerciseId, const QList<WrongAnswer>& answers)
{
    if (answers.isEmpty())
        return;
    QList<PracticeRecord> records;
    records.reserve(answers.size());
    for (const WrongAnswer& a : answers) {
        PracticeRecord r;
        r.kind = PracticeRecord::Kind::WrongAnswer;
        r.exerciseId = exerciseId;
        r.wordId = a.wordId;
        r.stage = a.stage;
        r.input = a.input;
        records.append(r);
    }
    add(s, records);
}

void PracticeRecords::add(Session& s, QList<PracticeRecord> records)
{
    m_session = &s;
    const QDateTime now = QDateTime::currentDateTime();
    for (PracticeRecord& r : records) {
        r.usrLoginId = s.usr_login_id;
        r.usrDataId = s.usr_data_id;
        // The run's own narrow claim; a run without a login row (the demonstration
        // account) has none and keeps the login's.
        r.claim = s.recordClaim.isEmpty() ? s.claim : s.recordClaim;
        r.queuedAt = now;
    }
    const QString message = RefusalReport::messageFor(records.constFirst().kind);
    // Not while the thread aside sends from the file.
    if (!m_sender.sendingAside())
        m_report.noteFileFault(m_queue.keepFile());

    RecordQueue::Queued queued;
    try {
        queued = m_queue.queue(records, s.usr_running_exercise_id);
    } catch (const OutboxError&) {
        m_report.showOnce(message);
        return;
    }
    m_sender.flush();
    learnRunningKey();
    // Neither in the file nor with the server: only this run's memory holds it.
    if (queued.box == &m_queue.memory() && m_queue.memory().hasPending())
        m_report.showOnce(message);
}

void PracticeRecords::pupilLoggedIn(int usrDataId)
{
    m_queue.setCurrentPupil(usrDataId);
    // What waited for this login, or for the server, goes now, aside from the window.
    m_sender.sendAside();
}

void PracticeRecords::afterTry(bool serverAnswered, bool outboxFailed)
{
    learnRunningKey();
    // The error log goes through the program's connection: not while a statement of
    // its own waits there (this may run nested in that wait).
    if (serverAnswered && !outboxFailed && !m_sender.sendingInPlace() && !m_db.isBusy())
        m_report.report(m_queue, m_session ? m_session->usr_data_id : 0);
}

void PracticeRecords::learnRunningKey()
{
    if (!m_session)
        return;
    if (const qint64 key = m_queue.runningKey())
        m_session->usr_running_exercise_id = int(key);
}
