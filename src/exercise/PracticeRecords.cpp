#include "exercise/PracticeRecords.h"

#include "common/MessageService.h"
#include "common/libZorv.h"
#include "core/Session.h"
#include "exercise/ExerciseStore.h"
#include "exercise/RecordClaim.h"
#include "exercise/ReplayThread.h"
#include "store/Database.h"
#include "store/DbError.h"

#include <QDateTime>
#include <optional>

namespace {

qint64 send(Database& db, const PracticeRecord& r, qint64 progressId)
{
    // A record of an older release has no claim of its own and goes under the current
    // login's; before anyone has logged in it waits, as it would for the server.
    if ((r.claim.isEmpty() || r.claim == Outbox::AwaitsLogin) && db.claim().isEmpty())
        throw DbConnectionError(
            QStringLiteral("Ein älterer Übungseintrag wartet auf die nächste Anmeldung"));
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
    if ((first.claim.isEmpty() || first.claim == Outbox::AwaitsLogin) && db.claim().isEmpty())
        throw DbConnectionError(
            QStringLiteral("Ein älterer Übungseintrag wartet auf die nächste Anmeldung"));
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

PracticeRecords::PracticeRecords(Database& db, std::unique_ptr<Outbox> outbox, QObject* parent)
    : QObject(parent), m_db(db), m_file(std::move(outbox)), m_memory(Outbox::inMemory())
{
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, [this] { runInBackground(true); });
}

PracticeRecords::~PracticeRecords()
{
    // The replay's thread uses the queues until it has ended.
    delete m_thread;
    m_thread = nullptr;
}

QString PracticeRecords::messageFor(PracticeRecord::Kind kind)
{
    switch (kind) {
    case PracticeRecord::Kind::Start:
        return QStringLiteral("WorkStart meldet ein Problem");
    case PracticeRecord::Kind::StageEnd:
        return QStringLiteral("End-Problem");
    case PracticeRecord::Kind::WrongAnswer:
        break;
    }
    return QStringLiteral("Result-Problem");
}

void PracticeRecords::start(Session& s, int exerciseId)
{
    // A new exercise: its own message, once, when its records are in trouble.
    m_messageShown = false;
    // The key of an earlier attempt must never receive this attempt's counts.
    s.usr_running_exercise_id = 0;
    m_runningAttempt = 0;
    PracticeRecord r;
    r.kind = PracticeRecord::Kind::Start;
    r.exerciseId = exerciseId;
    r.at = QDateTime::currentDateTime();
    add(s, r, messageFor(r.kind));
}

void PracticeRecords::stageEnd(Session& s, int editWords, int wrongCount)
{
    PracticeRecord r;
    r.kind = PracticeRecord::Kind::StageEnd;
    r.exerciseId = s.intCode;
    r.editWords = editWords;
    r.wrongCount = wrongCount;
    r.at = QDateTime::currentDateTime();
    add(s, r, messageFor(r.kind));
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
    add(s, records, messageFor(PracticeRecord::Kind::WrongAnswer));
}

qint64 PracticeRecords::queueIn(Outbox& box, const Session& s, QList<PracticeRecord> records)
{
    if (records.constFirst().kind == PracticeRecord::Kind::Start)
        return box.queueAll(records);
    // The running attempt's local key holds in the queue that has its start; a file
    // outlives this object, memory does not.
    const bool sameQueue = m_attemptBox == &box || (!m_attemptBox && &box == m_file.get());
    for (PracticeRecord& r : records)
        r.attempt = sameQueue ? m_runningAttempt : 0;
    return box.queueAll(records, s.usr_running_exercise_id);
}

void PracticeRecords::add(Session& s, PracticeRecord r, const QString& message)
{
    add(s, QList<PracticeRecord>{r}, message);
}

void PracticeRecords::add(Session& s, QList<PracticeRecord> records, const QString& message)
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
    const PracticeRecord::Kind kind = records.constFirst().kind;
    keepFile();

    Outbox* box = nullptr;
    qint64 attempt = 0;
    if (m_file) {
        try {
            attempt = queueIn(*m_file, s, records);
            box = m_file.get();
        } catch (const OutboxError&) {
            // A full or vanished disk: the record waits in memory instead.
        }
    }
    if (!box) {
        try {
            attempt = queueIn(*m_memory, s, records);
            box = m_memory.get();
        } catch (const OutboxError&) {
            showOnce(message);
            return;
        }
    }
    if (kind != PracticeRecord::Kind::WrongAnswer) {
        m_runningAttempt = attempt;
        m_attemptBox = box;
    }
    flush();
    if (kind != PracticeRecord::Kind::WrongAnswer) {
        if (const qint64 key = box->progressId(attempt))
            s.usr_running_exercise_id = int(key);
    }
    // Neither in the file nor with the server: only this run's memory holds it.
    if (box == m_memory.get() && m_memory->hasPending())
        showOnce(message);
}

void PracticeRecords::showOnce(const QString& message)
{
    if (m_messageShown)
        return;
    m_messageShown = true;
    showMessage(message);
}

qint64 PracticeRecords::queuedCount() const
{
    try {
        return (m_file ? m_file->pendingCount() : 0) + m_memory->pendingCount();
    } catch (const OutboxError&) {
        return 0;
    }
}

qint64 PracticeRecords::onlyInMemory() const
{
    try {
        return m_memory->pendingCount();
    } catch (const OutboxError&) {
        return 0;
    }
}

bool PracticeRecords::hasSendable() const
{
    try {
        return (m_file && m_file->hasSendable()) || m_memory->hasSendable();
    } catch (const OutboxError&) {
        return true;
    }
}

void PracticeRecords::pupilLoggedIn(int usrDataId)
{
    for (Outbox* box : {m_file.get(), m_memory.get()})
        if (box)
            box->setCurrentPupil(usrDataId);
    // What waited for this login, or for the server, goes now, aside from the window.
    m_pauseMs = RetryIntervalMs;
    runInBackground(false);
}

bool PracticeRecords::hasPending() const
{
    try {
        return (m_file && m_file->hasPending()) || m_memory->hasPending();
    } catch (const OutboxError&) {
        return true;
    }
}

void PracticeRecords::keepFile()
{
    if (!m_file || (m_thread && m_thread->busy()))
        return;
    try {
        const QString what = m_file->keepFile();
        if (!what.isEmpty())
            m_fileReports.append(what); // logged with the next answer of the server

    } catch (const OutboxError&) {
        // No new file can be made: records wait in memory meanwhile.
    }
}

PracticeRecords::Outcome PracticeRecords::replayOn(Database& db)
{
    Outcome outcome;
    const Outbox::Sender sender = [&db](const PracticeRecord& r, qint64 progressId) {
        return send(db, r, progressId);
    };
    const Outbox::BatchSender batchSender = [&db](const QList<PracticeRecord>& run) {
        sendRun(db, run);
    };
    try {
        // Memory holds what came after the file could take no more: it goes second.
        for (Outbox* box : {m_file.get(), m_memory.get()}) {
            if (!box)
                continue;
            const Outbox::Replay replay = box->replay(sender, batchSender);
            outcome.sent += replay.sent;
            outcome.refused += replay.refused;
            if (replay.unreachable) {
                outcome.unreachable = true;
                break;
            }
            if (box->hasPending())
                break; // another replay has it
        }
    } catch (const std::exception&) {
        // The outbox itself is in trouble (a full disk): what is queued stays queued.
        outcome.outboxFailed = true;
    }
    return outcome;
}

void PracticeRecords::flush()
{
    if (m_thread && m_thread->busy()) {
        m_againAfterReplay = true;
        return;
    }
    if (m_away) {
        runInBackground(false);
        return;
    }
    // A statement of the program may wait for its answer right now (this runs
    // nested in its wait): the records then wait for the replay aside.
    if (m_flushing || m_db.isBusy()) {
        runInBackground(false);
        return;
    }
    // A long queue (an earlier run's) goes aside too: one by one its round trips
    // would add up to a pause the pupil feels.
    if (queuedCount() > MostSentInPlace) {
        runInBackground(false);
        return;
    }
    m_flushing = true;
    Outcome outcome;
    {
        // The window's connection never waits out a passing fault for a record that
        // the file keeps: it waits for the replay aside, with its pauses, instead.
        // Records without a file are waited for here, where the run still holds them.
        std::optional<FaultsToCaller> once;
        if (m_file)
            once.emplace(m_db);
        outcome = replayOn(m_db);
    }
    m_flushing = false;
    settle(outcome, false);
    if (outcome.unreachable)
        runInBackground(false);
}

void PracticeRecords::replaySoon()
{
    runInBackground(false);
}

void PracticeRecords::runInBackground(bool byTimer)
{
    if (!hasSendable())
        return;
    if (!m_thread)
        m_thread = new ReplayThread(this);
    // The replay's own connection speaks for the current login, for records without
    // a claim of their own.
    const bool started = m_thread->run<Outcome>(
        m_db.params(),
        [this, claim = m_db.claim()](Database& db) {
            db.setClaim(claim);
            // A refusing server gets one try per replay and the replay's own pauses,
            // which grow, rather than a stream of tries within the deadline; a lost
            // link is sought again at once, as in a failover.
            const FaultsToCaller once(db, FaultsToCaller::Links::WaitedOut);
            return replayOn(db);
        },
        [this, byTimer](const Outcome& outcome) {
            settle(outcome, byTimer);
            if (m_againAfterReplay) {
                m_againAfterReplay = false;
                flush();
            }
        });
    if (!started)
        m_againAfterReplay = true;
}

void PracticeRecords::settle(const Outcome& outcome, bool byTimer)
{
    m_away = outcome.unreachable;
    learnRunningKey();
    // The error log goes through the program's connection: not while a statement of
    // its own waits there (this may run nested in that wait).
    if (!m_away && !outcome.outboxFailed && !m_flushing && !m_db.isBusy())
        reportRefusals();
    if (m_away && outcome.sent > 0) {
        // The server took records before the fault: it is there, and the rest go on
        // at once.
        m_pauseMs = RetryIntervalMs;
        QTimer::singleShot(0, this, [this] { runInBackground(false); });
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
    if (hasSendable()) {
        if (!m_retry.isActive())
            m_retry.start(m_pauseMs);
    } else {
        m_retry.stop();
    }
}

void PracticeRecords::learnRunningKey()
{
    if (!m_session || !m_attemptBox || m_runningAttempt == 0)
        return;
    try {
        if (const qint64 key = m_attemptBox->progressId(m_runningAttempt))
            m_session->usr_running_exercise_id = int(key);
    } catch (const OutboxError&) {
        // learned at a later record
    }
}

void PracticeRecords::reportRefusals()
{
    while (!m_fileReports.isEmpty() && !m_errorLogFailed) {
        if (!SaveQORErrors(m_db, m_fileReports.first(), OutboxErrorNumber,
                           m_session ? m_session->usr_data_id : 0, true))
            m_errorLogFailed = true;
        m_fileReports.removeFirst();
    }
    try {
        if (m_file)
            reportRefusalsOf(*m_file, false);
        reportRefusalsOf(*m_memory, true);
    } catch (const OutboxError&) {
        // reported at a later try
    }
}

void PracticeRecords::reportRefusalsOf(Outbox& box, bool showPartMessage)
{
    for (const RefusedRecord& refused : box.unreportedRefusals()) {
        const PracticeRecord& r = refused.record;
        // A record from memory has no other trace: the pupil hears of it as of any
        // record that did not reach the server.
        if (showPartMessage)
            showOnce(messageFor(r.kind));
        if (m_errorLogFailed) {
            // The file keeps it for the next run; memory has nowhere to keep it.
            if (!box.isInMemory())
                return;
            box.markReported(r.seq);
            continue;
        }
        const QString kind = r.kind == PracticeRecord::Kind::Start ? QStringLiteral("Start")
                             : r.kind == PracticeRecord::Kind::StageEnd
                                 ? QStringLiteral("Stufenende")
                                 : QStringLiteral("Fehler");
        const QString description =
            QStringLiteral("Übungseintrag abgelehnt und %1 (%2, Beleg %3, Anmeldung %4, Übung "
                           "%5): %6")
                .arg(box.isInMemory() ? QStringLiteral("verworfen")
                                      : QStringLiteral("lokal aufbewahrt"),
                     kind, r.receipt.toString(QUuid::WithoutBraces))
                .arg(r.usrLoginId)
                .arg(r.exerciseId)
                .arg(refused.error);
        if (!SaveQORErrors(m_db, description, RefusedErrorNumber, r.usrDataId, true)) {
            // Its own message has been shown; not again in this run.
            m_errorLogFailed = true;
            if (!box.isInMemory())
                return; // the file keeps it for the next run
        }
        box.markReported(r.seq);
    }
}
