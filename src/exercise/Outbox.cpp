/*
 * Stores practice records in a local SQLite table and hands them to a caller's sender one by one,
 * or in runs of wrong answers. Replay picks the lowest sendable seq under the lock, sends it
 * without the lock, then takes the lock again to delete the record, move it to the refused table
 * or leave it waiting. A temporary fault ends the replay with the record still queued. The attempt
 * table maps a local attempt key to the server's progress key, which is stored when a start has
 * been sent and read for the records behind it. The lock is recursive because methods holding it
 * call others that take it.
 */
#include "exercise/Outbox.h"
#include "exercise/OutboxStatement.h"

#include "store/DbError.h"

#include <sqlite3.h>

namespace {

// A record whose claim the server turned away waits for a login of its own pupil
// (the one value bound); every other one can go.
const char* const SendableNow = "WHERE (claim <> 'login' OR usr_data_id = ?)";

// Serves both for reading records and for copying a row from record to refused, so both tables
// need all of these columns.
const char* const RecordColumns = "seq, kind, receipt, attempt, usr_login_id, usr_data_id, "
                                  "exercise_id, at, edit_words, words_wrong, word_id, stage, "
                                  "input, claim, queued_at";
// RecordColumns names 15 columns, at indexes 0 to 14, so a column selected right behind them has
// index 15. This number must grow with that list.
constexpr int ErrorColumn = 15;

// The server turned the record's claim away: it has ended, or the account has a new
// password since. The record is not refused for that: it waits for its pupil's next
// login and goes under that login's claim.
bool isClaimRefusal(const DbError& e)
{
    // These are the standard SQLSTATE codes for insufficient privilege and for an invalid
    // authorization.
    return e.sqlState() == "42501" || e.sqlState() == "28000";
}

QString describe(const std::exception& e)
{
    // For the program's own errors the inner text is preferred, and the message is used only when
    // there is none.
    if (const auto* own = dynamic_cast<const LtError*>(&e))
        return own->inner().isEmpty() ? own->message() : own->inner();
    return QString::fromLocal8Bit(e.what());
}

} // namespace

using outbox::TimeFormat;

void Outbox::insert(PracticeRecord& r)
{
    // A receipt the caller has set is replaced, while a valid queuedAt is kept, so the age limit
    // in replay counts from that earlier time.
    r.receipt = QUuid::createUuid();
    if (!r.queuedAt.isValid())
        r.queuedAt = QDateTime::currentDateTime();
    Statement insert(*this,
                     "INSERT INTO record (kind, receipt, attempt, usr_login_id, usr_data_id, "
                     "exercise_id, at, edit_words, words_wrong, word_id, stage, input, claim, "
                     "queued_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    insert.bind(1, qint64(r.kind))
        .bind(2, r.receipt.toString(QUuid::WithoutBraces))
        .bind(3, r.attempt)
        .bind(4, r.usrLoginId)
        .bind(5, r.usrDataId)
        .bind(6, r.exerciseId)
        .bind(7, r.at.toString(TimeFormat))
        .bind(8, r.editWords)
        .bind(9, r.wrongCount)
        .bind(10, r.wordId)
        .bind(11, r.stage)
        .bind(12, r.input)
        .bind(13, r.claim)
        .bind(14, r.queuedAt.toString(TimeFormat));
    insert.step();
    // SQLite reports the last insert of the connection, so this must be read before another insert
    // runs on it.
    r.seq = sqlite3_last_insert_rowid(m_db);
}

void Outbox::add(PracticeRecord& r, qint64 knownProgressId)
{
    // A start gets a new attempt even if the caller set one. A stage end gets one only when its
    // attempt is 0: with knownProgressId 57 the new row holds 57, which replay later passes to the
    // sender. A wrong answer keeps its attempt as given, 0 included. The caller's transaction
    // covers both inserts, so a record that fails leaves no attempt row behind.
    if (r.kind == PracticeRecord::Kind::Start) {
        run("INSERT INTO attempt DEFAULT VALUES");
        r.attempt = sqlite3_last_insert_rowid(m_db);
    } else if (r.kind == PracticeRecord::Kind::StageEnd && r.attempt == 0) {
        Statement adopt(*this, "INSERT INTO attempt (progress_id) VALUES (?)");
        adopt.bind(1, knownProgressId).step();
        r.attempt = sqlite3_last_insert_rowid(m_db);
    }
    insert(r);
}

qint64 Outbox::queue(PracticeRecord r, qint64 knownProgressId)
{
    std::lock_guard guard(m_lock);
    inTransaction([&] { add(r, knownProgressId); });
    return r.attempt;
}

qint64 Outbox::queueAll(QList<PracticeRecord> records, qint64 knownProgressId)
{
    std::lock_guard guard(m_lock);
    // Records do not inherit an attempt from the one before them: a stage end with attempt 0
    // behind a start in the same list still gets its own attempt, on knownProgressId.
    inTransaction([&] {
        for (PracticeRecord& r : records)
            add(r, knownProgressId);
    });
    return records.isEmpty() ? 0 : records.constLast().attempt;
}

qint64 Outbox::queueStart(int usrLoginId, int usrDataId, int exerciseId, const QDateTime& timeIn)
{
    // The claim stays empty in records built from fields. If the server turns such a record away
    // for its login, it is set aside as refused, since there is no claim to wait with.
    PracticeRecord r;
    r.kind = PracticeRecord::Kind::Start;
    r.usrLoginId = usrLoginId;
    r.usrDataId = usrDataId;
    r.exerciseId = exerciseId;
    r.at = timeIn;
    return queue(r);
}

qint64 Outbox::queueStageEnd(qint64 attempt, qint64 knownProgressId, int usrLoginId, int usrDataId,
                             int exerciseId, int editWords, int wrongCount,
                             const QDateTime& timeOut)
{
    PracticeRecord r;
    r.kind = PracticeRecord::Kind::StageEnd;
    r.attempt = attempt;
    r.usrLoginId = usrLoginId;
    r.usrDataId = usrDataId;
    r.exerciseId = exerciseId;
    r.editWords = editWords;
    r.wrongCount = wrongCount;
    r.at = timeOut;
    // knownProgressId matters only when attempt is 0; otherwise the attempt's own row supplies the
    // key.
    return queue(r, knownProgressId);
}

void Outbox::queueWrongAnswer(qint64 attempt, int usrLoginId, int usrDataId, int exerciseId,
                              int wordId, int stage, const QString& input)
{
    PracticeRecord r;
    r.kind = PracticeRecord::Kind::WrongAnswer;
    r.attempt = attempt;
    r.usrLoginId = usrLoginId;
    r.usrDataId = usrDataId;
    r.exerciseId = exerciseId;
    r.wordId = wordId;
    r.stage = stage;
    r.input = input;
    queue(r);
}

void Outbox::setAside(const PracticeRecord& r, const QString& error)
{
    // Copy and delete share one transaction, so the record is in exactly one of the two tables
    // even after a crash. The caller must hold the lock, which is not taken here.
    inTransaction([&] {
        Statement aside(*this, (QByteArray("INSERT INTO refused (") + RecordColumns +
                                ", error, refused_at) SELECT " + RecordColumns +
                                ", ?, ? FROM record WHERE seq = ?")
                                   .constData());
        aside.bind(1, error)
            .bind(2, QDateTime::currentDateTime().toString(TimeFormat))
            .bind(3, r.seq)
            .step();
        Statement done(*this, "DELETE FROM record WHERE seq = ?");
        done.bind(1, r.seq).step();
    });
}

Outbox::Replay Outbox::replay(const Sender& send, const BatchSender& sendBatch)
{
    Replay result;
    {
        // A timer may fire inside a wait of the sender, or another thread may replay:
        // the queue is sent by one replay only.
        std::lock_guard guard(m_lock);
        if (m_replaying)
            return result;
        m_replaying = true;
    }
    // Clears the flag on every way out, exceptions included; otherwise no later replay would run.
    // It is created only after the flag was set, so a call that returned early above cannot clear
    // the flag of the replay in progress.
    struct Reset
    {
        Outbox& box;
        ~Reset()
        {
            std::lock_guard guard(box.m_lock);
            box.m_replaying = false;
        }
    } reset{*this};

    while (true) {
        PracticeRecord r;
        qint64 known = 0;
        {
            std::lock_guard guard(m_lock);
            // The queue is asked afresh in each round, so records queued during a send are still
            // reached. The loop ends because each round removes a record, makes it wait for a
            // login or returns.
            Statement next(*this, (QByteArray("SELECT ") + RecordColumns + " FROM record " +
                                   SendableNow + " ORDER BY seq LIMIT 1")
                                      .constData());
            next.bind(1, qint64(m_pupil));
            if (!next.step())
                return result;
            r = next.record();
            // Read in each round because the previous send may just have stored it: once a start
            // of attempt 3 has brought back key 57, the stage end of attempt 3 is sent with 57.
            known = progressId(r.attempt);
            // daysTo counts calendar days, so a record 400 days old is still sent and one of 401
            // days is set aside. A record without a valid time has no age and is sent.
            if (r.queuedAt.isValid() &&
                r.queuedAt.daysTo(QDateTime::currentDateTime()) > MaxAgeDays) {
                setAside(r, QStringLiteral("Nicht mehr gesendet: älter als %1 Tage (angelegt %2)")
                                .arg(MaxAgeDays)
                                .arg(r.queuedAt.toString(TimeFormat)));
                ++result.refused;
                continue;
            }
        }
        if (sendBatch && r.kind == PracticeRecord::Kind::WrongAnswer) {
            const QList<PracticeRecord> batch = runOfWrongAnswers(r);
            // A run of one gains nothing from a batch and goes through sendOne below.
            if (batch.size() > 1) {
                sendAll(batch, send, sendBatch, result);
                if (result.unreachable)
                    return result;
                continue;
            }
        }
        sendOne(r, known, send, result);
        if (result.unreachable)
            return result;
    }
}

QList<PracticeRecord> Outbox::runOfWrongAnswers(const PracticeRecord& first)
{
    std::lock_guard guard(m_lock);
    QList<PracticeRecord> batch;
    Statement next(*this, (QByteArray("SELECT ") + RecordColumns +
                           " FROM record WHERE seq >= ? ORDER BY seq LIMIT ?")
                              .constData());
    // Reading stops at the first record that does not fit, so nothing is overtaken: three wrong
    // answers, a stage end and another wrong answer give a batch of three. SendableNow is not
    // needed, because pupil and claim must equal those of the first record, which was sendable.
    next.bind(1, first.seq).bind(2, MostInOneStatement);
    while (next.step()) {
        const PracticeRecord r = next.record();
        // The wrong answers of one run: one attempt, one login, one claim.
        if (r.kind != PracticeRecord::Kind::WrongAnswer || r.attempt != first.attempt ||
            r.usrLoginId != first.usrLoginId || r.usrDataId != first.usrDataId ||
            r.exerciseId != first.exerciseId || r.claim != first.claim || !r.queuedAt.isValid() ||
            r.queuedAt.daysTo(QDateTime::currentDateTime()) > MaxAgeDays)
            break;
        batch.append(r);
    }
    return batch;
}

void Outbox::sendAll(const QList<PracticeRecord>& batch, const Sender& send,
                     const BatchSender& sendBatch, Replay& result)
{
    bool refused = false;
    // Outside the lock: records may be queued while the server is asked.
    try {
        sendBatch(batch);
    } catch (const DbError& e) {
        // Nothing was deleted, so the next replay sends the same records under the same receipts.
        if (e.isTemporary()) {
            result.unreachable = true;
            return;
        }
        if (isClaimRefusal(e) && !batch.constFirst().claim.isEmpty() &&
            batch.constFirst().claim != Outbox::AwaitsLogin) {
            // unreachable stays false, so replay goes on with records under other claims.
            waitForLogin(batch.constFirst().claim);
            return;
        }
        refused = true;
    } catch (const std::exception&) {
        refused = true;
    }
    if (refused) {
        // The statement as a whole was refused: each record is sent on its own, so
        // that one the server will not take costs that one alone.
        for (const PracticeRecord& r : batch) {
            // Wrong answers are sent with progress key 0 here.
            sendOne(r, 0, send, result);
            if (result.unreachable)
                return;
        }
        return;
    }
    std::lock_guard guard(m_lock);
    inTransaction(
        [&] {
            Statement done(*this, "DELETE FROM record WHERE seq = ?");
            for (const PracticeRecord& r : batch) {
                // SQLite refuses to bind values to a statement that has been stepped and not
                // reset. Before the first step the reset does nothing.
                sqlite3_reset(done.handle());
                done.bind(1, r.seq).step();
            }
        },
        Sync::AfterSend);
    // Counted after the transaction, so records that could not be taken off the queue are not
    // reported as sent.
    result.sent += int(batch.size());
}

void Outbox::sendOne(const PracticeRecord& r, qint64 known, const Sender& send, Replay& result)
{
    qint64 written = 0;
    QString refusal;
    // Outside the lock: records may be queued while the server is asked.
    try {
        written = send(r, known);
    } catch (const DbError& e) {
        if (e.isTemporary()) {
            result.unreachable = true;
            return;
        }
        // A record that already waited for a login has AwaitsLogin as its claim. If it is turned
        // away again it is treated as refused; making it wait once more would let replay pick it
        // again without end.
        if (isClaimRefusal(e) && !r.claim.isEmpty() && r.claim != AwaitsLogin) {
            waitForLogin(r.claim);
            return;
        }
        refusal = describe(e);
    } catch (const std::exception& e) {
        refusal = describe(e);
    }

    std::lock_guard guard(m_lock);
    // A null text means the send succeeded, while an empty one still marks a refusal and is stored
    // as "abgelehnt". The file is changed outside the try block, so a fault of the local database
    // is not mistaken for a refusal by the server.
    if (refusal.isNull()) {
        inTransaction(
            [&] {
                // The key is stored in the same transaction that deletes the record; otherwise a
                // crash between the two could leave later records of the attempt without it. A
                // stage end may return another key than the one it was sent with, and that key
                // then replaces the old one.
                if (written > 0 && r.kind != PracticeRecord::Kind::WrongAnswer) {
                    Statement learn(*this, "UPDATE attempt SET progress_id = ? WHERE attempt = ?");
                    learn.bind(1, written).bind(2, r.attempt).step();
                }
                Statement done(*this, "DELETE FROM record WHERE seq = ?");
                done.bind(1, r.seq).step();
            },
            Sync::AfterSend);
        ++result.sent;
    } else {
        setAside(r, refusal.isEmpty() ? QStringLiteral("abgelehnt") : refusal);
        ++result.refused;
    }
}

void Outbox::waitForLogin(const QByteArray& claim)
{
    std::lock_guard guard(m_lock);
    // Changes all records under the claim at once, so the others are not sent only to be turned
    // away too. The literal must match AwaitsLogin and the condition in SendableNow.
    Statement drop(*this, "UPDATE record SET claim = 'login' WHERE claim = ?");
    drop.bind(1, claim).step();
}

void Outbox::setCurrentPupil(int usrDataId)
{
    std::lock_guard guard(m_lock);
    // A replay already running uses the new pupil from its next pick on.
    m_pupil = usrDataId;
}

bool Outbox::hasSendable() const
{
    std::lock_guard guard(m_lock);
    // Uses the same condition as replay but ignores age, so the record found may be set aside
    // there instead of sent.
    Statement any(*this,
                  (QByteArray("SELECT 1 FROM record ") + SendableNow + " LIMIT 1").constData());
    any.bind(1, qint64(m_pupil));
    return any.step();
}

QList<PracticeRecord> Outbox::pending() const
{
    std::lock_guard guard(m_lock);
    QList<PracticeRecord> records;
    // Includes records that wait for another pupil's login, which replay would pass over.
    Statement all(
        *this, (QByteArray("SELECT ") + RecordColumns + " FROM record ORDER BY seq").constData());
    while (all.step())
        records.append(all.record());
    return records;
}

bool Outbox::hasPending() const
{
    std::lock_guard guard(m_lock);
    // Can be true while hasSendable is false, namely when all that is left waits for other pupils.
    Statement any(*this, "SELECT 1 FROM record LIMIT 1");
    return any.step();
}

qint64 Outbox::pendingCount() const
{
    std::lock_guard guard(m_lock);
    Statement count(*this, "SELECT count(*) FROM record");
    return count.step() ? count.integer(0) : 0;
}

qint64 Outbox::progressId(qint64 attempt) const
{
    std::lock_guard guard(m_lock);
    Statement known(*this, "SELECT progress_id FROM attempt WHERE attempt = ?");
    known.bind(1, attempt);
    // An attempt without a row gives 0, which a Sender takes to mean that the key is not known.
    return known.step() ? known.integer(0) : 0;
}

QList<RefusedRecord> Outbox::unreportedRefusals() const
{
    std::lock_guard guard(m_lock);
    QList<RefusedRecord> refused;
    // A refused row keeps the seq it had in the queue, so this is the order of queueing, not of
    // refusal.
    Statement all(*this, (QByteArray("SELECT ") + RecordColumns +
                          ", error FROM refused WHERE reported = 0 ORDER BY seq")
                             .constData());
    while (all.step())
        refused.append({all.record(), all.text(ErrorColumn)});
    return refused;
}

void Outbox::markReported(qint64 seq)
{
    std::lock_guard guard(m_lock);
    // Reported, it has served: its claim and values leave the computer.
    Statement mark(*this, "DELETE FROM refused WHERE seq = ?");
    // Expects the seq of the record inside the RefusedRecord; a seq that is no longer there
    // deletes nothing.
    mark.bind(1, seq).step();
}
