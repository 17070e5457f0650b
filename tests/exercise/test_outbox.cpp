// The local outbox of practice records on its own: durable order and receipts,
// replay against a server that comes and goes or refuses, and the faults of the file
// itself (corrupt, linked, locked, full).
#include "exercise/Outbox.h"
#include "store/DbError.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

using Kind = PracticeRecord::Kind;

// What a sender saw, one line per call: kind, receipt, the progress key it was given.
struct Server
{
    // Only calls that succeeded are listed here, while receipts also takes the failed ones. With
    // one lost call among five records there are five calls but six receipts.
    QStringList calls;
    QList<QUuid> receipts;
    // Any start above 0 would do, since 0 means "no key yet"; the first row made gets 41, the next
    // 42.
    qint64 nextKey = 41;
    // Throws for the call with this number (1-based); 0: never.
    int failAt = 0;
    bool refuse = false; // the failure is a refusal for good, not a lost link

    // The returned function holds a pointer to this Server, so the Server has to outlive it, and a
    // change to failAt or refuse takes effect at the next call. Calls are counted over the
    // Server's whole life, not per replay, so a failAt strikes once: the resend has the next
    // number.
    Outbox::Sender sender()
    {
        return [this](const PracticeRecord& r, qint64 progressId) -> qint64 {
            receipts.append(r.receipt);
            const int call = int(receipts.size());
            if (call == failAt) {
                // The outbox treats the two errors differently: after a DbConnectionError the
                // record stays queued and the replay stops, after a plain DbError the record is
                // set aside and the replay goes on.
                if (refuse)
                    throw DbError(QStringLiteral("verletzt Fremdschlüssel"));
                throw DbConnectionError(QStringLiteral("Server nicht erreichbar"));
            }
            // For example "2/41" is a stage end sent with key 41, and "1/0" a start, which has no
            // key yet.
            calls.append(QStringLiteral("%1/%2").arg(int(r.kind)).arg(progressId));
            // A start makes a new row, and so does a stage end that comes without a key. A stage
            // end with a key returns that same key, and a wrong answer makes no progress row and
            // returns 0.
            if (r.kind == Kind::Start || (r.kind == Kind::StageEnd && progressId == 0))
                return nextKey++;
            return r.kind == Kind::StageEnd ? progressId : 0;
        };
    }
};

// The lower twelve bits are the permissions with the set-id and sticky bits. A failed stat() gives
// -1, which equals no real mode.
int fileMode(const QString& path)
{
    // The word struct is needed because stat is also the name of the function called below.
    struct stat st
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

} // namespace

// Each test gets a fresh folder and talks to the outbox through a Server that stands in for the
// sender. Closing an Outbox and opening the same path again plays a restart of the program; the
// inner blocks are there for that, since a file still held by one Outbox is refused to a second.
class OutboxTest : public QObject
{
    Q_OBJECT

private:
    // Replacing the pointer deletes the old folder with its content, so no outbox file passes from
    // one test to the next.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString path() const { return Outbox::fileIn(m_dir->path()); }

    // One attempt: a start, two stage ends and two wrong answers.
    static void queueAttempt(Outbox& box, int usrLoginId)
    {
        // The 250 milliseconds are there to show that the stored time keeps them.
        const QDateTime in(QDate(2026, 12, 15), QTime(10, 0, 1, 250));
        // The number returned is local to the outbox. It ties the later records to this start
        // until the server has given the row a key, so they can be queued with no server in reach.
        const qint64 attempt = box.queueStart(usrLoginId, 7, 3, in);
        // The second argument is the progress key, 0 because it is not known yet; the 4 and the 1
        // come back as editWords and wrongCount.
        box.queueStageEnd(attempt, 0, usrLoginId, 7, 3, 4, 1, in.addSecs(60));
        // A quote, a piece of SQL and a line break must come back as plain text, which holds only
        // if the input is bound and not pasted into the statement.
        box.queueWrongAnswer(attempt, usrLoginId, 7, 3, 10, 1, QStringLiteral("x'); DROP --\n"));
        box.queueStageEnd(attempt, 0, usrLoginId, 7, 3, 4, 2, in.addSecs(120));
        box.queueWrongAnswer(attempt, usrLoginId, 7, 3, 11, 2, QStringLiteral("Straße don´t"));
    }

private slots:
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }

    void recordsSurviveAReopenInOrder()
    {
        {
            Outbox box(path());
            queueAttempt(box, 5);
        }
        // Only the owner may read or write the file, as it holds what pupils typed.
        QCOMPARE(fileMode(path()), 0600);
        Outbox box(path());
        const QList<PracticeRecord> records = box.pending();
        QCOMPARE(records.size(), 5);
        const QList<Kind> kinds{Kind::Start, Kind::StageEnd, Kind::WrongAnswer, Kind::StageEnd,
                                Kind::WrongAnswer};
        // A set drops duplicates, so a size of five at the end proves five different receipts.
        QSet<QUuid> receipts;
        for (int i = 0; i < records.size(); ++i) {
            QCOMPARE(records[i].kind, kinds[i]);
            QCOMPARE(records[i].attempt, records[0].attempt);
            QCOMPARE(records[i].usrLoginId, 5);
            QVERIFY(!records[i].receipt.isNull());
            receipts.insert(records[i].receipt);
            // Numbers have to rise but may leave gaps; the order of sending hangs on them.
            if (i > 0)
                QVERIFY(records[i].seq > records[i - 1].seq);
        }
        QCOMPARE(receipts.size(), 5);
        QCOMPARE(records[0].at, QDateTime(QDate(2026, 12, 15), QTime(10, 0, 1, 250)));
        QCOMPARE(records[3].wrongCount, 2);
        QCOMPARE(records[3].editWords, 4);
        QCOMPARE(records[2].input, QStringLiteral("x'); DROP --\n"));
        QCOMPARE(records[4].input, QStringLiteral("Straße don´t"));
        QCOMPARE(records[4].wordId, 11);
        QCOMPARE(records[4].stage, 2);
    }

    void replayWaitsForTheServerAndResendsUnderTheSameReceipt_data()
    {
        QTest::addColumn<int>("lostAt"); // the call whose link is lost
        QTest::newRow("at the start") << 1;
        QTest::newRow("at a stage end") << 2;
        QTest::newRow("at the last wrong answer") << 5;
    }

    // The three phases are a replay cut short, a look at what stayed, and a second replay that
    // finishes. With lostAt 2 the start goes out, so sent is 1, four records remain and the first
    // of them is queued[1]. The second replay then sends those four.
    void replayWaitsForTheServerAndResendsUnderTheSameReceipt()
    {
        QFETCH(int, lostAt);
        Outbox box(path());
        queueAttempt(box, 5);
        const QList<PracticeRecord> queued = box.pending();

        Server server;
        server.failAt = lostAt;
        const Outbox::Replay first = box.replay(server.sender());
        QVERIFY(first.unreachable);
        QCOMPARE(first.sent, lostAt - 1);
        QCOMPARE(box.pending().size(), 5 - (lostAt - 1));
        QCOMPARE(box.pending().first().receipt, queued[lostAt - 1].receipt);

        // The second replay uses the same Server, so its calls are counted on from the lost one.
        server.failAt = 0;
        const Outbox::Replay second = box.replay(server.sender());
        QVERIFY(!second.unreachable);
        QCOMPARE(second.sent, 5 - (lostAt - 1));
        QVERIFY(!box.hasPending());
        // Every record went once, in order; the one whose outcome was unknown went again
        // under its first receipt. Stage ends carry the key the start's row got.
        QCOMPARE(server.calls, (QStringList{"1/0", "2/41", "3/41", "2/41", "3/41"}));
        // The failed call has index lostAt - 1 and the resend follows directly. The same receipt
        // is what lets a server recognise a record it had already stored when the link broke.
        QCOMPARE(server.receipts[lostAt - 1], server.receipts[lostAt]);
        // The key stays known after the records of the attempt have left the queue.
        QCOMPARE(box.progressId(queued[0].attempt), 41);
    }

    void laterRecordsWaitForTheirStart()
    {
        Outbox box(path());
        Server server;
        server.failAt = 1;
        queueAttempt(box, 5);
        // The first call fails, so nothing is sent and all five records keep waiting.
        box.replay(server.sender()); // the server is away
        // A second attempt is queued behind the first, which still waits.
        queueAttempt(box, 5);
        server.failAt = 0;
        box.replay(server.sender());
        // Each start hands its own key to the records of its attempt: the first gets 41, the
        // second 42, though both were queued before either key was known.
        QCOMPARE(server.calls, (QStringList{"1/0", "2/41", "3/41", "2/41", "3/41", //
                                            "1/0", "2/42", "3/42", "2/42", "3/42"}));

        // The next attempt learns its key from its own start.
        const qint64 attempt = box.queueStart(5, 7, 3, QDateTime::currentDateTime());
        box.replay(server.sender());
        QCOMPARE(box.progressId(attempt), 43);
        // Given an attempt that exists, the call returns the same number; given 0, as further
        // down, it opens a new attempt and returns that one.
        QCOMPARE(box.queueStageEnd(attempt, 0, 5, 7, 3, 4, 0, QDateTime::currentDateTime()),
                 attempt);
        QCOMPARE(box.progressId(attempt), 43);

        // Stage ends of a start that never reached the outbox: on the row the start
        // wrote directly, or on a row of their own.
        const qint64 direct = box.queueStageEnd(0, 77, 5, 7, 3, 4, 0, QDateTime::currentDateTime());
        // Neither an attempt nor a key is known here, so the first stage end is sent with 0 and
        // makes a row. The second is queued under the number returned and therefore goes out with
        // that row's key.
        const qint64 none = box.queueStageEnd(0, 0, 5, 7, 3, 4, 1, QDateTime::currentDateTime());
        box.queueStageEnd(none, 0, 5, 7, 3, 4, 2, QDateTime::currentDateTime());
        QVERIFY(direct != attempt && none != direct);
        server.calls.clear();
        box.replay(server.sender());
        // Keys 41 to 43 went to the three starts, so the row made by "2/0" gets 44. The first
        // entry is the stage end queued above for the attempt with key 43.
        QCOMPARE(server.calls, (QStringList{"2/43", "2/77", "2/0", "2/44"}));
    }

    void refusedRecordsAreSetAsideWithTheirError_data()
    {
        QTest::addColumn<int>("refusedAt");
        QTest::addColumn<QStringList>("calls");
        // A refused start leaves its stage ends without a key: they write a row of
        // their own, as when the start failed outright.
        QTest::newRow("start") << 1 << QStringList{"2/0", "3/41", "2/41", "3/41"};
        // The third call, a wrong answer, is missing from the list; the records behind it still go
        // out with key 41.
        QTest::newRow("wrong answer") << 3 << QStringList{"1/0", "2/41", "2/41", "3/41"};
    }

    void refusedRecordsAreSetAsideWithTheirError()
    {
        QFETCH(int, refusedAt);
        QFETCH(QStringList, calls);
        Server server;
        server.failAt = refusedAt;
        server.refuse = true;
        {
            Outbox box(path());
            queueAttempt(box, 5);
            // Copied before the replay, which takes the record out of the queue.
            const PracticeRecord refused = box.pending()[refusedAt - 1];
            const Outbox::Replay replay = box.replay(server.sender());
            // Unlike a lost link, a refusal does not hold up the queue: the other four are sent in
            // the same run.
            QCOMPARE(replay.sent, 4);
            QCOMPARE(replay.refused, 1);
            QVERIFY(!box.hasPending());
            QCOMPARE(server.calls, calls);

            const QList<RefusedRecord> aside = box.unreportedRefusals();
            QCOMPARE(aside.size(), 1);
            QCOMPARE(aside[0].record.receipt, refused.receipt);
            QCOMPARE(aside[0].record.kind, refused.kind);
            QCOMPARE(aside[0].record.input, refused.input);
            QCOMPARE(aside[0].error, QStringLiteral("verletzt Fremdschlüssel"));
            // The mark is stored in the file, so it still holds for the Outbox opened below.
            box.markReported(aside[0].record.seq);
        }
        // Reported once: not again after a restart, and never sent again.
        Outbox box(path());
        QVERIFY(box.unreportedRefusals().isEmpty());
        QCOMPARE(box.replay(server.sender()).sent, 0);
    }

    // The sender may wait for the network while timers go on firing, and one of them may start
    // another replay. That one must return at once with nothing sent, or records would go out
    // twice or out of order.
    void aNestedReplayLeavesTheQueueToTheRunningOne()
    {
        Outbox box(path());
        queueAttempt(box, 5);
        // -1 means "not tried yet". The first call sets it to the nested result, 0, so the attempt
        // is made once only.
        int nested = -1;
        Server server;
        const Outbox::Sender inner = server.sender();
        box.replay([&](const PracticeRecord& r, qint64 id) {
            if (nested < 0)
                nested = box.replay(inner).sent; // as a timer inside the sender's wait would
            return inner(r, id);
        });
        QCOMPARE(nested, 0);
        // Both replays would write to this list, so exactly five calls show that the nested one
        // added none.
        QCOMPARE(server.calls.size(), 5);
    }

    void anUnusableFileIsRefused_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("not a database") << "garbage";
        QTest::newRow("damaged pages") << "damaged";
        QTest::newRow("a link") << "link";
        QTest::newRow("a folder") << "folder";
        QTest::newRow("folder missing") << "no folder";
        QTest::newRow("used by another program") << "locked";
    }

    void anUnusableFileIsRefused()
    {
        QFETCH(QString, fault);
        QString file = path();
        std::unique_ptr<Outbox> other;
        QByteArray before;
        // The link points to a file that does not exist. Opening through it would create that
        // file, which the check after the refusal would notice.
        const QString target = m_dir->filePath(QStringLiteral("elsewhere"));
        if (fault == QLatin1String("garbage")) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(8192, 'x'));
        } else if (fault == QLatin1String("damaged")) {
            {
                Outbox box(file);
                // Enough records to push the file beyond two blocks of 4096 bytes, so the part
                // overwritten below holds real content. The box is closed first, because SQLite
                // then brings its write-ahead log into the main file.
                for (int i = 0; i < 200; ++i)
                    box.queueWrongAnswer(1, 5, 7, 3, 10, 1, QString(200, u'a'));
            }
            // Keep the header, spoil the pages behind it.
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.size() > 8192);
            f.seek(4096);
            f.write(QByteArray(4096, '\xff'));
        } else if (fault == QLatin1String("link")) {
            QVERIFY(QFile::link(target, file));
        } else if (fault == QLatin1String("folder")) {
            QVERIFY(QDir().mkdir(file));
        } else if (fault == QLatin1String("no folder")) {
            file = m_dir->filePath(QStringLiteral("missing/outbox.sqlite"));
        } else {
            // Kept alive until the end of the test, since the file is in use only as long as this
            // Outbox exists. Its one record shows later that the refused second opening did not
            // disturb it.
            other = std::make_unique<Outbox>(file);
            other->queueStart(5, 7, 3, QDateTime::currentDateTime());
        }
        // False for the folder, the missing file and the link to nothing, so before stays null and
        // is not compared for them.
        if (QFileInfo(file).isFile()) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            before = f.readAll();
        }

        QVERIFY_THROWS_EXCEPTION(OutboxError, Outbox{file});

        // Nothing is created elsewhere, and what is there stays for a look.
        QVERIFY(!QFileInfo::exists(target));
        // The file in use belongs to the other Outbox, so it is checked through that one's queue
        // instead of byte by byte.
        if (!before.isNull() && fault != QLatin1String("locked")) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), before);
        }
        if (other)
            QCOMPARE(other->pending().size(), 1);
    }

    void aFullDiskLosesNothingQueued()
    {
        Outbox box(path());
        queueAttempt(box, 5);
        // Receipts of all records the box accepted, in order; at the end they are compared with
        // what the server received.
        QList<QUuid> queued;
        for (const PracticeRecord& r : box.pending())
            queued.append(r.receipt);

        // No file of this process may grow any further: as good as a full disk.
        std::signal(SIGXFSZ, SIG_IGN);
        // With SIGXFSZ ignored, a write beyond the limit fails with an error instead of ending the
        // process. The old limit is kept to be put back.
        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit full = saved;
        // The limit counts per file, not for both together, so a few records may still fit before
        // the first is refused. Only the soft limit is lowered; raising it again up to the hard
        // one needs no privilege.
        full.rlim_cur =
            rlim_t(QFileInfo(path() + QStringLiteral("-wal")).size() + QFileInfo(path()).size());
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &full), 0);
        int refused = 0;
        for (int i = 0; i < 200; ++i) {
            try {
                box.queueWrongAnswer(1, 5, 7, 3, 10, 1, QString(500, u'b'));
                // Reached only if queueing did not throw, so a refused record never enters the
                // list.
                queued.append(box.pending().last().receipt);
            } catch (const OutboxError&) {
                ++refused;
            }
        }
        // Sending goes on meanwhile; what cannot be taken off the queue stays on it.
        Server server;
        server.failAt = 3;
        // The replay itself may fail when it cannot write down that a record was sent. That record
        // stays queued and goes out again later under the same receipt, so the error needs no
        // handling here.
        try {
            box.replay(server.sender());
        } catch (const OutboxError&) {
        }
        // The limit applies to the whole process, so it is lifted before the checks that can leave
        // the test early.
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &saved), 0);
        QVERIFY(refused > 0);

        // Every queued record is still there or was sent, in order, once each after
        // its last unknown outcome; the queue takes records again.
        Outbox::Sender send = server.sender();
        // The first replay may have ended before its third call, so the failure has to be switched
        // off or it could strike now. The sender created above sees the change, as it reads the
        // Server itself.
        server.failAt = 0;
        box.replay(send);
        box.queueWrongAnswer(1, 5, 7, 3, 10, 1, QStringLiteral("danach"));
        box.replay(send);
        QList<QUuid> seen;
        // Only neighbours are merged: A, B, B, C becomes A, B, C, but A, B, A stays as it is. A
        // record sent again out of turn therefore makes the list too long and fails the size
        // check.
        for (const QUuid& r : server.receipts)
            if (seen.isEmpty() || seen.last() != r)
                seen.append(r);
        QCOMPARE(seen.mid(0, queued.size()), queued);
        // The one extra receipt belongs to the record queued after the limit was lifted.
        QCOMPARE(seen.size(), queued.size() + 1);
        QVERIFY(!box.hasPending());
    }

    // A file of the first layout, before it knew its version: its records are kept and
    // go out as before, each now with a claim and the time it was made.
    void aFileOfTheFirstLayoutIsBroughtUpToDate()
    {
        {
            // Written with SQLite directly, because the old tables are needed as they were:
            // neither record nor refused has a column for the claim or for the time of queueing.
            sqlite3* db = nullptr;
            QCOMPARE(sqlite3_open(QFile::encodeName(path()).constData(), &db), SQLITE_OK);
            const char* firstLayout =
                "CREATE TABLE attempt (attempt INTEGER PRIMARY KEY AUTOINCREMENT, "
                "  progress_id INTEGER NOT NULL DEFAULT 0);"
                "CREATE TABLE record (seq INTEGER PRIMARY KEY AUTOINCREMENT, kind INTEGER NOT "
                "  NULL, receipt TEXT NOT NULL UNIQUE, attempt INTEGER NOT NULL, usr_login_id "
                "  INTEGER NOT NULL, usr_data_id INTEGER NOT NULL, exercise_id INTEGER NOT NULL, "
                "  at TEXT, edit_words INTEGER, words_wrong INTEGER, word_id INTEGER, stage "
                "  INTEGER, input TEXT);"
                "CREATE TABLE refused (seq INTEGER PRIMARY KEY, kind INTEGER NOT NULL, receipt "
                "  TEXT NOT NULL, attempt INTEGER NOT NULL, usr_login_id INTEGER NOT NULL, "
                "  usr_data_id INTEGER NOT NULL, exercise_id INTEGER NOT NULL, at TEXT, "
                "  edit_words INTEGER, words_wrong INTEGER, word_id INTEGER, stage INTEGER, "
                "  input TEXT, error TEXT NOT NULL, refused_at TEXT NOT NULL, reported INTEGER "
                "  NOT NULL DEFAULT 0);"
                "INSERT INTO attempt DEFAULT VALUES;"
                "INSERT INTO record (kind, receipt, attempt, usr_login_id, usr_data_id, "
                "  exercise_id, at) VALUES (1, '6c1f0d52-4c1e-4d4b-9a0c-3d5b0f6f0e11', 1, 5, 7, "
                "  3, '2026-12-01T08:15:00.000');"
                "INSERT INTO record (kind, receipt, attempt, usr_login_id, usr_data_id, "
                "  exercise_id, at, word_id, stage, input) VALUES (3, "
                "  '0f7d8f0e-9a55-4e0a-8a51-7b8cbb0d9a22', 1, 5, 7, 3, '', 10, 1, 'hous');";
            QCOMPARE(sqlite3_exec(db, firstLayout, nullptr, nullptr, nullptr), SQLITE_OK);
            // Closed before the Outbox opens the file, which it would refuse while another holds
            // it.
            sqlite3_close(db);
        }
        // Taken before the opening, as the lower bound for the time given to a record that has
        // none of its own.
        const QDateTime opened = QDateTime::currentDateTime();
        {
            Outbox box(path());
            const QList<PracticeRecord> records = box.pending();
            QCOMPARE(records.size(), 2);
            QCOMPARE(records[0].receipt, QUuid("6c1f0d52-4c1e-4d4b-9a0c-3d5b0f6f0e11"));
            // The start has a time in its "at" column, and that becomes its queueing time.
            QCOMPARE(records[0].queuedAt, QDateTime(QDate(2026, 12, 1), QTime(8, 15)));
            // The wrong answer was stored with an empty time, so it gets that of the opening. One
            // second of slack is allowed against the clock read above.
            QVERIFY(records[1].queuedAt >= opened.addSecs(-1));
            QCOMPARE(records[1].input, QStringLiteral("hous"));
            // The old tables held no claim, so it comes out empty rather than made up.
            QVERIFY(records[0].claim.isEmpty());
            // New records keep their claim.
            PracticeRecord r;
            r.kind = Kind::WrongAnswer;
            // Tied to the old start, so the new record must get that start's key as well.
            r.attempt = records[0].attempt;
            r.claim = "anmeldung-5:Zx9";
            box.queue(r);
        }
        Outbox box(path());
        QCOMPARE(box.pending().last().claim, QByteArray("anmeldung-5:Zx9"));
        Server server;
        QCOMPARE(box.replay(server.sender()).sent, 3);
        // The start is sent first and gets 41; the old and the new wrong answer both go out with
        // it, so the attempt number survived the change of layout.
        QCOMPARE(server.calls, (QStringList{"1/0", "3/41", "3/41"}));
    }

    void aRecordTooOldIsNotSentAndKeptWithItsReason()
    {
        Outbox box(path());
        PracticeRecord old;
        old.kind = Kind::WrongAnswer;
        old.input = QStringLiteral("vor den Ferien");
        // One day beyond the limit, and the second record below one day within it, so the test
        // closes in on the limit from both sides.
        old.queuedAt = QDateTime::currentDateTime().addDays(-(Outbox::MaxAgeDays + 1));
        box.queue(old);
        PracticeRecord recent = old;
        recent.queuedAt = QDateTime::currentDateTime().addDays(-(Outbox::MaxAgeDays - 1));
        box.queue(recent);

        Server server;
        const Outbox::Replay replay = box.replay(server.sender());
        QCOMPARE(replay.sent, 1);
        // Counted as refused although no server refused it: the sender was called once, for the
        // recent record alone.
        QCOMPARE(replay.refused, 1);
        QCOMPARE(server.calls.size(), 1);
        const QList<RefusedRecord> aside = box.unreportedRefusals();
        QCOMPARE(aside.size(), 1);
        QCOMPARE(aside[0].record.queuedAt, old.queuedAt);
        // The figure is written out here and not taken from MaxAgeDays.
        QVERIFY2(aside[0].error.contains(QStringLiteral("400 Tage")), qPrintable(aside[0].error));
    }

    void aFileGoneFromUnderTheProgramIsMadeAgain_data()
    {
        QTest::addColumn<bool>("replaced");
        QTest::newRow("deleted") << false;
        QTest::newRow("replaced by another file") << true;
    }

    void aFileGoneFromUnderTheProgramIsMadeAgain()
    {
        QFETCH(bool, replaced);
        Outbox box(path());
        queueAttempt(box, 5);
        const QList<PracticeRecord> queued = box.pending();
        // An empty text means the file is in place and nothing had to be done.
        QVERIFY(box.keepFile().isEmpty());

        // On a Unix system the open database goes on working after its name is removed, so the box
        // can still read its records and carry them over.
        QVERIFY(QFile::remove(path()));
        if (replaced) {
            QFile other(path());
            QVERIFY(other.open(QIODevice::WriteOnly));
            other.write("fremd");
        }
        // Puts a new file at the path and returns a text saying so. Something foreign in that
        // place is renamed first, not overwritten.
        const QString what = box.keepFile();
        QVERIFY(!what.isEmpty());
        QVERIFY(box.keepFile().isEmpty()); // noticed once
        // The new file needs the same narrow permissions as the first.
        QCOMPARE(fileMode(path()), 0600);
        if (replaced) {
            // The stranger is kept beside it, as it was.
            const QStringList kept =
                QDir(m_dir->path()).entryList({QStringLiteral("outbox.sqlite.fremd-*")});
            QCOMPARE(kept.size(), 1);
            QFile other(m_dir->filePath(kept[0]));
            QVERIFY(other.open(QIODevice::ReadOnly));
            QCOMPARE(other.readAll(), QByteArray("fremd"));
        }

        // The queue goes on in the new file, and a new program finds all of it there.
        box.queueWrongAnswer(queued[0].attempt, 5, 7, 3, 12, 3, QStringLiteral("danach"));
        const QList<PracticeRecord> now = box.pending();
        // The five carried over and the one just queued, the old ones in front and under their
        // first receipts.
        QCOMPARE(now.size(), 6);
        for (int i = 0; i < queued.size(); ++i)
            QCOMPARE(now[i].receipt, queued[i].receipt);
    }

    // A box that went on writing to the removed file would look healthy until it is closed. Only
    // opening the path again proves that the records reached the new file.
    void aFileGoneIsFoundInTheNextRun()
    {
        {
            Outbox box(path());
            queueAttempt(box, 5);
            QVERIFY(QFile::remove(path()));
            QVERIFY(!box.keepFile().isEmpty());
        }
        Outbox box(path());
        QCOMPARE(box.pending().size(), 5);
    }

    void aDamagedFileIsMovedAsideAndANewOneStarted_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("not a database") << "garbage";
        QTest::newRow("damaged pages") << "damaged";
    }

    // The constructor throws for these two faults; openOrRenew() moves the file away instead, so
    // that practice can go on with an empty queue. The damaged file keeps its bytes under the new
    // name.
    void aDamagedFileIsMovedAsideAndANewOneStarted()
    {
        QFETCH(QString, fault);
        if (fault == QLatin1String("garbage")) {
            QFile f(path());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(8192, 'x'));
        } else {
            {
                Outbox box(path());
                for (int i = 0; i < 200; ++i)
                    box.queueWrongAnswer(1, 5, 7, 3, 10, 1, QString(200, u'a'));
            }
            QFile f(path());
            QVERIFY(f.open(QIODevice::ReadWrite));
            f.seek(4096);
            f.write(QByteArray(4096, '\xff'));
        }
        QFile f(path());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray before = f.readAll();
        f.close();

        // Filled with the new place of the damaged file; it stays empty when the file could be
        // used as it was.
        QString movedTo;
        std::unique_ptr<Outbox> box = Outbox::openOrRenew(path(), movedTo);
        QVERIFY(!movedTo.isEmpty());
        QFile kept(movedTo);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), before);
        QVERIFY(!box->hasPending());
        box->queueStart(5, 7, 3, QDateTime::currentDateTime());
        // Closes the file, which could not be opened a second time otherwise.
        box.reset();

        // Once: the next start finds a sound file.
        QString again;
        box = Outbox::openOrRenew(path(), again);
        QVERIFY(again.isEmpty());
        // The record queued before the restart is there, so the second opening used the new file
        // and did not start yet another.
        QCOMPARE(box->pending().size(), 1);
    }

    // The queue without a file must behave like the one on disk: after a link lost at the second
    // call one record is sent and four remain, and the key 41 learnt in the first replay is used
    // in the second.
    void theQueueInMemoryKeepsOrderAndKeys()
    {
        std::unique_ptr<Outbox> box = Outbox::inMemory();
        QVERIFY(box->isInMemory());
        queueAttempt(*box, 5);
        Server server;
        server.failAt = 2;
        QVERIFY(box->replay(server.sender()).unreachable);
        server.failAt = 0;
        QCOMPARE(box->replay(server.sender()).sent, 4);
        QCOMPARE(server.calls, (QStringList{"1/0", "2/41", "3/41", "2/41", "3/41"}));
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files).size(), 0);
    }
};

// No widgets are involved, so a core application is enough and the tests run without a display.
QTEST_GUILESS_MAIN(OutboxTest)
#include "test_outbox.moc"
