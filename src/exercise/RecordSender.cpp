#include "exercise/RecordSender.h"

#include "exercise/ExerciseStore.h"
#include "exercise/RecordClaim.h"
#include "exercise/ReplayThread.h"
#include "store/Database.h"
#include "store/DbError.h"

namespace {

// A record of an older release has no claim of its own and goes under the current
// login's; before anyone has logged in it waits, as it would for the server.
void awaitLogin(const Database& db, const PracticeRecord& r)
{
    if ((r.claim.isEmpty() || r.claim == Outbox::AwaitsLogin) && db.claim().isEmpty())
        throw DbConnectionError(
            QStringLiteral("Ein älterer Übungseintrag wartet auf die nächste Anmeldung"));
}

qint64 send(Database& db, const PracticeRecord& r, qint64 progressId)
{
    awaitLogin(db, r);
    return sendUnderClaim(db, r.claim, [&]() -> qint64 {
        ExerciseStore store(db);
        switch (r.kind) {
        case PracticeRecord::Kind::Start:
            return store.insertProgressStart(r.usrLoginId, r.usrDataId, r.exerciseId, r.at,
                                             r.receipt);
        case PracticeRecord::Kind::StageEnd:
            return store.recordProgressEnd(int(progressId), r.usrLoginId, r.usrDataId, r.exerciseId,
                                           r.editWords, r.wrongCount, r.at, r.receipt);
        case PracticeRecord::Kind::WrongAnswer:
            store.insertWrongAnswer(r.usrLoginId, r.wordId, r.stage, r.exerciseId, r.input,
                                    r.usrDataId, r.receipt);
            return 0;
        }
        return 0;
    });
}

// The wrong answers of one run in one statement, each with its receipt.
void sendRun(Database& db, const QList<PracticeRecord>& run)
{
    const PracticeRecord& first = run.constFirst();
    awaitLogin(db, first);
    QList<ExerciseStore::WrongAnswerRow> rows;
    rows.reserve(run.size());
    for (const PracticeRecord& r : run)
        rows.append({r.wordId, r.stage, r.input, r.receipt});
    sendUnderClaim(db, first.claim, [&] {
        ExerciseStore(db).insertWrongAnswers(first.usrLoginId, first.usrDataId, first.exerciseId,
                                             rows);
    });
}

} // namespace

RecordSender::RecordSender(Database& db, RecordQueue& queue, QObject* parent)
    : QObject(parent), m_db(db), m_queue(queue)
{
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, [this] { runAside(true); });
}

RecordSender::~RecordSender()
{
    // The thread uses the queues until it has ended.
    delete m_thread;
    m_thread = nullptr;
}

bool RecordSender::sendingAside() const
{
    return m_thread && m_thread->busy();
}

RecordQueue::Outcome RecordSender::sendOn(Database& db)
{
    return m_queue.replay(
        [&db](const PracticeRecord& r, qint64 progressId) { return send(db, r, progressId); },
        [&db](const QList<PracticeRecord>& run) { sendRun(db, run); });
}

void RecordSender::flush()
{
    if (sendingAside()) {
        m_againAfterAside = true;
        return;
    }
    // Aside, not here: while the server is away; while a statement of the program
    // waits for its answer (this runs nested in its wait); and for a long queue (an
    // earlier run's), whose round trips one by one would add up to a pause the pupil
    // feels.
    if (m_away || m_inPlace || m_db.isBusy() || m_queue.pendingCount() > MostSentInPlace) {
        runAside(false);
        return;
    }
    m_inPlace = true;
    RecordQueue::Outcome outcome;
    {
        // The program's connection never waits out a passing refusal for a record: the
        // record waits in its queue for the send aside, with its pauses, instead. A
        // lost link is sought again at once for records that only this run's memory
        // holds, and handed aside for those the file keeps.
        const FaultsToCaller once(m_db, m_queue.file() ? FaultsToCaller::Links::ToCaller
                                                       : FaultsToCaller::Links::WaitedOut);
        outcome = sendOn(m_db);
    }
    m_inPlace = false;
    settle(outcome, false);
    if (outcome.unreachable)
        runAside(false);
}

void RecordSender::sendAside()
{
    m_pauseMs = RetryIntervalMs;
    runAside(false);
}

void RecordSender::runAside(bool byTimer)
{
    if (!m_queue.hasSendable())
        return;
    if (!m_thread)
        m_thread = new ReplayThread(this);
    // The thread's own connection speaks for the current login, for records without
    // a claim of their own.
    const bool started = m_thread->run<RecordQueue::Outcome>(
        m_db.params(),
        [this, claim = m_db.claim()](Database& db) {
            db.setClaim(claim);
            // A refusing server gets one try per send and the sender's own pauses,
            // which grow, rather than a stream of tries within the deadline; a lost
            // link is sought again at once, as in a failover.
            const FaultsToCaller once(db, FaultsToCaller::Links::WaitedOut);
            return sendOn(db);
        },
        [this, byTimer](const RecordQueue::Outcome& outcome) {
            settle(outcome, byTimer);
            if (m_againAfterAside) {
                m_againAfterAside = false;
                flush();
            }
        });
    if (!started)
        m_againAfterAside = true;
}

void RecordSender::settle(const RecordQueue::Outcome& outcome, bool byTimer)
{
    m_away = outcome.unreachable;
    emit tried(!m_away, outcome.outboxFailed);
    if (m_away && outcome.sent > 0) {
        // The server took records before the fault: it is there, and the rest go on
        // at once.
        m_pauseMs = RetryIntervalMs;
        QTimer::singleShot(0, this, [this] { runAside(false); });
        return;
    }
    if (m_away) {
        // Each try the timer makes in vain doubles the pause; one a record starts
        // keeps it.
        if (byTimer)
            m_pauseMs = qMin(m_pauseMs * 2, MaxRetryIntervalMs);
        if (!m_retry.isActive())
            m_retry.start(m_pauseMs);
        return;
    }
    m_pauseMs = RetryIntervalMs;
    if (m_queue.hasSendable()) {
        if (!m_retry.isActive())
            m_retry.start(m_pauseMs);
    } else {
        m_retry.stop();
    }
}
