#include "exercise/Outbox.h"

#include "store/DbError.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace {

const char* const Schema = R"(
CREATE TABLE IF NOT EXISTS attempt (
    attempt     INTEGER PRIMARY KEY AUTOINCREMENT,
    progress_id INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS record (
    seq          INTEGER PRIMARY KEY AUTOINCREMENT,
    kind         INTEGER NOT NULL,
    receipt      TEXT NOT NULL UNIQUE,
    attempt      INTEGER NOT NULL,
    usr_login_id INTEGER NOT NULL,
    usr_data_id  INTEGER NOT NULL,
    exercise_id  INTEGER NOT NULL,
    at           TEXT,
    edit_words   INTEGER,
    words_wrong  INTEGER,
    word_id      INTEGER,
    stage        INTEGER,
    input        TEXT
);
CREATE TABLE IF NOT EXISTS refused (
    seq          INTEGER PRIMARY KEY,
    kind         INTEGER NOT NULL,
    receipt      TEXT NOT NULL,
    attempt      INTEGER NOT NULL,
    usr_login_id INTEGER NOT NULL,
    usr_data_id  INTEGER NOT NULL,
    exercise_id  INTEGER NOT NULL,
    at           TEXT,
    edit_words   INTEGER,
    words_wrong  INTEGER,
    word_id      INTEGER,
    stage        INTEGER,
    input        TEXT,
    error        TEXT NOT NULL,
    refused_at   TEXT NOT NULL,
    reported     INTEGER NOT NULL DEFAULT 0
);
)";

const char* const RecordColumns = "seq, kind, receipt, attempt, usr_login_id, usr_data_id, "
                                  "exercise_id, at, edit_words, words_wrong, word_id, stage, input";

// Local wall-clock time, as the program writes all its times.
const QString TimeFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz");

QString describe(const std::exception& e)
{
    if (const auto* own = dynamic_cast<const LtError*>(&e))
        return own->inner().isEmpty() ? own->message() : own->inner();
    return QString::fromLocal8Bit(e.what());
}

} // namespace

// One prepared statement, finalised when it goes out of scope.
class Outbox::Statement
{
public:
    Statement(const Outbox& box, const char* sql) : m_box(box)
    {
        if (sqlite3_prepare_v2(box.m_db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            box.fail(QStringLiteral("Abfrage"));
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, qint64 value)
    {
        check(sqlite3_bind_int64(m_stmt, index, value));
        return *this;
    }
    Statement& bind(int index, const QString& value)
    {
        const QByteArray utf8 = value.toUtf8();
        check(
            sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT));
        return *this;
    }
    // True while there is a row to read.
    bool step()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            m_box.fail(QStringLiteral("Schreiben"));
        return false;
    }
    qint64 integer(int column) const { return sqlite3_column_int64(m_stmt, column); }
    QString text(int column) const
    {
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
        return QString::fromUtf8(data, sqlite3_column_bytes(m_stmt, column));
    }

    PracticeRecord record() const
    {
        PracticeRecord r;
        r.seq = integer(0);
        r.kind = PracticeRecord::Kind(integer(1));
        r.receipt = QUuid::fromString(text(2));
        r.attempt = integer(3);
        r.usrLoginId = int(integer(4));
        r.usrDataId = int(integer(5));
        r.exerciseId = int(integer(6));
        r.at = QDateTime::fromString(text(7), TimeFormat);
        r.editWords = int(integer(8));
        r.wrongCount = int(integer(9));
        r.wordId = int(integer(10));
        r.stage = int(integer(11));
        r.input = text(12);
        return r;
    }

private:
    void check(int rc) const
    {
        if (rc != SQLITE_OK)
            m_box.fail(QStringLiteral("Abfrage"));
    }

    const Outbox& m_box;
    sqlite3_stmt* m_stmt = nullptr;
};

QString Outbox::fileIn(const QString& folder)
{
    return folder + QStringLiteral("/outbox.sqlite");
}

Outbox::Outbox(const QString& path) : m_path(path)
{
    // Made private from its first byte; SQLite gives its -wal and -shm files the
    // same mode.
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw OutboxError(path + QStringLiteral(": ") +
                          QString::fromLocal8Bit(std::strerror(errno)));
    ::close(fd);

    if (sqlite3_open_v2(name.constData(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        const QString why = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString();
        sqlite3_close(m_db);
        m_db = nullptr;
        throw OutboxError(path + QStringLiteral(": ") + why);
    }
    try {
        sqlite3_extended_result_codes(m_db, 1);
        // The file belongs to this run alone: a second program is refused at once.
        run("PRAGMA locking_mode = EXCLUSIVE");
        {
            Statement check(*this, "PRAGMA quick_check");
            if (!check.step() || check.text(0) != QStringLiteral("ok"))
                throw OutboxError(path + QStringLiteral(": beschädigt"));
        }
        {
            Statement wal(*this, "PRAGMA journal_mode = WAL");
            if (!wal.step() || wal.text(0).toLower() != QStringLiteral("wal"))
                fail(QStringLiteral("WAL"));
        }
        // Every commit reaches the disk before the trainer goes on.
        run("PRAGMA synchronous = FULL");
        run("BEGIN IMMEDIATE");
        run(Schema);
        // Attempts that nothing refers to any more; the newest may still get stage ends.
        run("DELETE FROM attempt WHERE attempt < (SELECT max(attempt) FROM attempt) "
            "AND attempt NOT IN (SELECT attempt FROM record)");
        run("COMMIT");
    } catch (...) {
        sqlite3_close(m_db);
        m_db = nullptr;
        throw;
    }
}

Outbox::~Outbox()
{
    sqlite3_close(m_db);
}

void Outbox::fail(const QString& what) const
{
    throw OutboxError(m_path + QStringLiteral(" (") + what + QStringLiteral("): ") +
                      QString::fromUtf8(sqlite3_errmsg(m_db)));
}

void Outbox::run(const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const QString why = QString::fromUtf8(error ? error : sqlite3_errmsg(m_db));
        sqlite3_free(error);
        throw OutboxError(m_path + QStringLiteral(": ") + why);
    }
}

void Outbox::inTransaction(const std::function<void()>& work)
{
    run("BEGIN IMMEDIATE");
    try {
        work();
        run("COMMIT");
    } catch (...) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void Outbox::queue(PracticeRecord& r)
{
    r.receipt = QUuid::createUuid();
    Statement insert(*this,
                     "INSERT INTO record (kind, receipt, attempt, usr_login_id, usr_data_id, "
                     "exercise_id, at, edit_words, words_wrong, word_id, stage, input) "
                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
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
        .bind(12, r.input);
    insert.step();
    r.seq = sqlite3_last_insert_rowid(m_db);
}

qint64 Outbox::queueStart(int usrLoginId, int usrDataId, int exerciseId, const QDateTime& timeIn)
{
    PracticeRecord r;
    r.kind = PracticeRecord::Kind::Start;
    r.usrLoginId = usrLoginId;
    r.usrDataId = usrDataId;
    r.exerciseId = exerciseId;
    r.at = timeIn;
    inTransaction([&] {
        run("INSERT INTO attempt DEFAULT VALUES");
        r.attempt = sqlite3_last_insert_rowid(m_db);
        queue(r);
    });
    return r.attempt;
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
    inTransaction([&] {
        if (r.attempt == 0) {
            Statement adopt(*this, "INSERT INTO attempt (progress_id) VALUES (?)");
            adopt.bind(1, knownProgressId).step();
            r.attempt = sqlite3_last_insert_rowid(m_db);
        }
        queue(r);
    });
    return r.attempt;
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
    inTransaction([&] { queue(r); });
}

Outbox::Replay Outbox::replay(const Sender& send)
{
    Replay result;
    // A timer may fire inside a wait of the sender; the queue is sent by one replay only.
    if (m_replaying)
        return result;
    m_replaying = true;
    struct Reset
    {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_replaying};

    while (true) {
        PracticeRecord r;
        {
            Statement next(
                *this, (QByteArray("SELECT ") + RecordColumns + " FROM record ORDER BY seq LIMIT 1")
                           .constData());
            if (!next.step())
                return result;
            r = next.record();
        }
        const qint64 known = progressId(r.attempt);
        qint64 written = 0;
        QString refusal;
        try {
            written = send(r, known);
        } catch (const DbConnectionError&) {
            result.unreachable = true;
            return result;
        } catch (const std::exception& e) {
            refusal = describe(e);
            if (refusal.isEmpty())
                refusal = QStringLiteral("abgelehnt");
        }

        if (refusal.isNull()) {
            inTransaction([&] {
                if (written > 0 && r.kind != PracticeRecord::Kind::WrongAnswer) {
                    Statement learn(*this, "UPDATE attempt SET progress_id = ? WHERE attempt = ?");
                    learn.bind(1, written).bind(2, r.attempt).step();
                }
                Statement done(*this, "DELETE FROM record WHERE seq = ?");
                done.bind(1, r.seq).step();
            });
            ++result.sent;
        } else {
            inTransaction([&] {
                Statement aside(*this, (QByteArray("INSERT INTO refused (") + RecordColumns +
                                        ", error, refused_at) SELECT " + RecordColumns +
                                        ", ?, ? FROM record WHERE seq = ?")
                                           .constData());
                aside.bind(1, refusal)
                    .bind(2, QDateTime::currentDateTime().toString(TimeFormat))
                    .bind(3, r.seq)
                    .step();
                Statement done(*this, "DELETE FROM record WHERE seq = ?");
                done.bind(1, r.seq).step();
            });
            ++result.refused;
        }
    }
}

QList<PracticeRecord> Outbox::pending() const
{
    QList<PracticeRecord> records;
    Statement all(
        *this, (QByteArray("SELECT ") + RecordColumns + " FROM record ORDER BY seq").constData());
    while (all.step())
        records.append(all.record());
    return records;
}

bool Outbox::hasPending() const
{
    Statement any(*this, "SELECT 1 FROM record LIMIT 1");
    return any.step();
}

qint64 Outbox::progressId(qint64 attempt) const
{
    Statement known(*this, "SELECT progress_id FROM attempt WHERE attempt = ?");
    known.bind(1, attempt);
    return known.step() ? known.integer(0) : 0;
}

QList<RefusedRecord> Outbox::unreportedRefusals() const
{
    QList<RefusedRecord> refused;
    Statement all(*this, (QByteArray("SELECT ") + RecordColumns +
                          ", error FROM refused WHERE reported = 0 ORDER BY seq")
                             .constData());
    while (all.step())
        refused.append({all.record(), all.text(13)});
    return refused;
}

void Outbox::markReported(qint64 seq)
{
    Statement mark(*this, "UPDATE refused SET reported = 1 WHERE seq = ?");
    mark.bind(1, seq).step();
}
