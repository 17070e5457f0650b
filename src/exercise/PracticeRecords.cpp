#include "exercise/PracticeRecords.h"

#include "common/MessageService.h"
#include "common/Session.h"
#include "common/libZorv.h"
#include "exercise/ExerciseStore.h"
#include "exercise/Outbox.h"
#include "store/Database.h"

#include <QDateTime>
#include <QEventLoop>
#include <QTcpSocket>

PracticeRecords::PracticeRecords(Database& db, std::unique_ptr<Outbox> outbox, QObject* parent)
    : QObject(parent), m_db(db), m_outbox(std::move(outbox))
{
    m_retry.setInterval(RetryIntervalMs);
    connect(&m_retry, &QTimer::timeout, this, &PracticeRecords::flush);
}

PracticeRecords::~PracticeRecords() = default;

void PracticeRecords::start(Session& s, int exerciseId)
{
    // The key of an earlier attempt must never receive this attempt's counts.
    s.usr_running_exercise_id = 0;
    s.runningAttempt = 0;
    const QDateTime now = QDateTime::currentDateTime();
    try {
        s.runningAttempt = m_outbox->queueStart(s.usr_login_id, s.usr_data_id, exerciseId, now);
    } catch (const OutboxError&) {
        notQueued(
            [&] {
                s.usr_running_exercise_id = ExerciseStore(m_db).insertProgressStart(
                    s.usr_login_id, s.usr_data_id, exerciseId, now);
            },
            QStringLiteral("WorkStart meldet ein Problem"));
        return;
    }
    flush();
    s.usr_running_exercise_id = int(knownProgressId(s.runningAttempt));
}

void PracticeRecords::stageEnd(Session& s, int editWords, int wrongCount)
{
    const QDateTime now = QDateTime::currentDateTime();
    try {
        s.runningAttempt =
            m_outbox->queueStageEnd(s.runningAttempt, s.usr_running_exercise_id, s.usr_login_id,
                                    s.usr_data_id, s.intCode, editWords, wrongCount, now);
    } catch (const OutboxError&) {
        notQueued(
            [&] {
                s.usr_running_exercise_id = ExerciseStore(m_db).recordProgressEnd(
                    s.usr_running_exercise_id, s.usr_login_id, s.usr_data_id, s.intCode, editWords,
                    wrongCount, now);
            },
            QStringLiteral("End-Problem"));
        return;
    }
    flush();
    if (const qint64 key = knownProgressId(s.runningAttempt))
        s.usr_running_exercise_id = int(key);
}

qint64 PracticeRecords::knownProgressId(qint64 attempt) const
{
    try {
        return m_outbox->progressId(attempt);
    } catch (const OutboxError&) {
        return 0; // learned at a later stage end
    }
}

void PracticeRecords::wrongAnswer(const Session& s, int exerciseId, int wordId, int stage,
                                  const QString& input)
{
    try {
        m_outbox->queueWrongAnswer(s.runningAttempt, s.usr_login_id, s.usr_data_id, exerciseId,
                                   wordId, stage, input);
    } catch (const OutboxError&) {
        notQueued(
            [&] {
                ExerciseStore(m_db).insertWrongAnswer(s.usr_login_id, wordId, stage, exerciseId,
                                                      input, s.usr_data_id);
            },
            QStringLiteral("Result-Problem"));
        return;
    }
    flush();
}

void PracticeRecords::notQueued(const std::function<void()>& sendDirectly, const QString& message)
{
    bool sent = false;
    try {
        // Records that wait go first; this one may not overtake them.
        if (!m_outbox->hasPending()) {
            sendDirectly();
            sent = true;
        }
    } catch (const std::exception&) {
    }
    if (sent || m_messageShown)
        return;
    m_messageShown = true;
    showMessage(message);
}

void PracticeRecords::flush()
{
    // A timer may fire inside a wait of this flush, or of any other statement: the
    // records then wait for the next try.
    if (m_flushing || m_db.isBusy()) {
        m_retry.start();
        return;
    }
    m_flushing = true;
    bool waiting = true;
    try {
        if (m_outbox->hasPending() && (!m_serverAway || serverAccepts())) {
            const Outbox::Replay replay = m_outbox->replay(
                [this](const PracticeRecord& r, qint64 progressId) { return send(r, progressId); });
            m_serverAway = replay.unreachable;
        }
        // Also what an earlier run set aside while the server was away.
        if (!m_serverAway)
            reportRefusals();
        waiting = m_outbox->hasPending();
    } catch (const std::exception&) {
        // The outbox itself is in trouble (a full disk): what is queued stays queued.
    }
    m_flushing = false;
    if (waiting && !m_retry.isActive())
        m_retry.start();
    else if (!waiting)
        m_retry.stop();
}

bool PracticeRecords::serverAccepts() const
{
    const ConnectionParams params = m_db.params();
    if (params.host.startsWith(u'/'))
        return true; // a local socket: nothing to wait for
    QTcpSocket socket;
    socket.connectToHost(params.host, quint16(params.port));
    if (socket.state() != QAbstractSocket::ConnectedState) {
        QEventLoop loop;
        connect(&socket, &QTcpSocket::connected, &loop, &QEventLoop::quit);
        connect(&socket, &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
        QTimer::singleShot(ProbeTimeoutMs, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    const bool accepts = socket.state() == QAbstractSocket::ConnectedState;
    socket.abort();
    return accepts;
}

qint64 PracticeRecords::send(const PracticeRecord& r, qint64 progressId)
{
    ExerciseStore store(m_db);
    switch (r.kind) {
    case PracticeRecord::Kind::Start:
        return store.insertProgressStart(r.usrLoginId, r.usrDataId, r.exerciseId, r.at, r.receipt);
    case PracticeRecord::Kind::StageEnd:
        return store.recordProgressEnd(int(progressId), r.usrLoginId, r.usrDataId, r.exerciseId,
                                       r.editWords, r.wrongCount, r.at, r.receipt);
    case PracticeRecord::Kind::WrongAnswer:
        store.insertWrongAnswer(r.usrLoginId, r.wordId, r.stage, r.exerciseId, r.input, r.usrDataId,
                                r.receipt);
        return 0;
    }
    return 0;
}

void PracticeRecords::reportRefusals()
{
    if (m_errorLogFailed)
        return;
    for (const RefusedRecord& refused : m_outbox->unreportedRefusals()) {
        const PracticeRecord& r = refused.record;
        const QString kind = r.kind == PracticeRecord::Kind::Start ? QStringLiteral("Start")
                             : r.kind == PracticeRecord::Kind::StageEnd
                                 ? QStringLiteral("Stufenende")
                                 : QStringLiteral("Fehler");
        const QString description =
            QStringLiteral("Übungseintrag abgelehnt und lokal aufbewahrt (%1, Beleg %2, Anmeldung "
                           "%3, Übung %4): %5")
                .arg(kind, r.receipt.toString(QUuid::WithoutBraces))
                .arg(r.usrLoginId)
                .arg(r.exerciseId)
                .arg(refused.error);
        if (!SaveQORErrors(m_db, description, RefusedErrorNumber, r.usrDataId, true)) {
            // Its own message has been shown; not again in this run.
            m_errorLogFailed = true;
            return;
        }
        m_outbox->markReported(r.seq);
    }
}
