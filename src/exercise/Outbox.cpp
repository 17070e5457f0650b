#include "exercise/Outbox.h"

#include "store/DbError.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The layout before the file knew its version (user_version 0).
const char* const FirstLayout = R"(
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

// Each step brings the file from version i to i + 1, in the same transaction as the
// new version number.
const char* const Migrations[] = {
    // 1: every record keeps the login's claim and the time it was made. Records of
    // the first layout count as made when they happened, or now.
    R"(
ALTER TABLE record ADD COLUMN claim TEXT NOT NULL DEFAULT '';
ALTER TABLE record ADD COLUMN queued_at TEXT;
ALTER TABLE refused ADD COLUMN claim TEXT NOT NULL DEFAULT '';
ALTER TABLE refused ADD COLUMN queued_at TEXT;
UPDATE record SET queued_at = coalesce(nullif(at, ''), strftime('%Y-%m-%dT%H:%M:%f', 'now', 'localtime'));
UPDATE refused SET queued_at = coalesce(nullif(at, ''), refused_at);
)",
};
static_assert(std::size(Migrations) == Outbox::FileVersion);

const char* const RecordColumns = "seq, kind, receipt, attempt, usr_login_id, usr_data_id, "
                                  "exercise_id, at, edit_words, words_wrong, word_id, stage, "
                                  "input, claim, queued_at";
constexpr int ErrorColumn = 15;

// Local wall-clock time, as the program writes all its times.
const QString TimeFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz");

QString describe(const std::exception& e)
{
    if (const auto* own = dynamic_cast<const LtError*>(&e))
        return own->inner().isEmpty() ? own->message() : own->inner();
    return QString::fromLocal8Bit(e.what());
}

QString systemError(const QString& path)
{
    return path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

// A name next to path for a file that is kept for a look.
QString asideName(const QString& path, const QString& why)
{
    return path + u'.' + why + u'-' +
           QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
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
    Statement& bind(int index, const QString& value) { return bind(index, value.toUtf8()); }
    Statement& bind(int index, const QByteArray& utf8)
    {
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
    sqlite3_stmt* handle() const { return m_stmt; }
    QByteArray bytes(int column) const
    {
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
        return QByteArray(data, sqlite3_column_bytes(m_stmt, column));
    }
    QString text(int column) const { return QString::fromUtf8(bytes(column)); }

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
        r.claim = bytes(13);
        r.queuedAt = QDateTime::fromString(text(14), TimeFormat);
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
    openFile();
}

Outbox::Outbox(InMemory)
{
    openHandle(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY);
    try {
        prepare();
    } catch (...) {
        sqlite3_close(m_db);
        throw;
    }
}

std::unique_ptr<Outbox> Outbox::inMemory()
{
    return std::unique_ptr<Outbox>(new Outbox(InMemory{}));
}

std::unique_ptr<Outbox> Outbox::openOrRenew(const QString& path, QString& movedTo)
{
    try {
        return std::make_unique<Outbox>(path);
    } catch (const OutboxCorrupt&) {
        const QString aside = asideName(path, QStringLiteral("beschaedigt"));
        // The journal belongs to the damaged file; a new file must not take it over.
        for (const QString& suffix : {QStringLiteral("-wal"), QStringLiteral("-shm")})
            if (QFileInfo::exists(path + suffix) &&
                ::rename(QFile::encodeName(path + suffix).constData(),
                         QFile::encodeName(aside + suffix).constData()) != 0)
                throw OutboxError(systemError(path + suffix));
        if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) !=
            0)
            throw OutboxError(systemError(path));
        movedTo = aside;
        return std::make_unique<Outbox>(path);
    }
}

void Outbox::openHandle(const QByteArray& name, int flags)
{
    if (sqlite3_open_v2(name.constData(), &m_db, flags | SQLITE_OPEN_FULLMUTEX, nullptr) !=
        SQLITE_OK) {
        const QString why = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString();
        const int code = m_db ? sqlite3_errcode(m_db) : SQLITE_ERROR;
        sqlite3_close(m_db);
        m_db = nullptr;
        if (code == SQLITE_NOTADB || code == SQLITE_CORRUPT)
            throw OutboxCorrupt(m_path + QStringLiteral(": ") + why);
        throw OutboxError(m_path + QStringLiteral(": ") + why);
    }
    sqlite3_extended_result_codes(m_db, 1);
}

void Outbox::openFile()
{
    // Made private from its first byte; SQLite gives its -wal and -shm files the
    // same mode.
    const QByteArray name = QFile::encodeName(m_path);
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw OutboxError(systemError(m_path));
    struct stat st
    {
    };
    ::fstat(fd, &st);
    m_device = st.st_dev;
    m_inode = st.st_ino;
    ::close(fd);

    openHandle(name, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW);
    try {
        // The file belongs to this run alone: a second program is refused at once.
        run("PRAGMA locking_mode = EXCLUSIVE");
        {
            Statement check(*this, "PRAGMA quick_check");
            if (!check.step() || check.text(0) != QStringLiteral("ok"))
                throw OutboxCorrupt(m_path + QStringLiteral(": beschädigt"));
        }
        {
            Statement wal(*this, "PRAGMA journal_mode = WAL");
            if (!wal.step() || wal.text(0).toLower() != QStringLiteral("wal"))
                fail(QStringLiteral("WAL"));
        }
        // Every commit reaches the disk before the trainer goes on.
        run("PRAGMA synchronous = FULL");
        prepare();
    } catch (const OutboxError&) {
        const bool corrupt = sqlite3_errcode(m_db) == SQLITE_NOTADB ||
                             (sqlite3_errcode(m_db) & 0xff) == SQLITE_CORRUPT;
        sqlite3_close(m_db);
        m_db = nullptr;
        if (corrupt)
            throw OutboxCorrupt(m_path + QStringLiteral(": beschädigt"));
        throw;
    } catch (...) {
        sqlite3_close(m_db);
        m_db = nullptr;
        throw;
    }
}

void Outbox::prepare()
{
    // A file of this version with nothing to tidy opens without a write (and its sync).
    if (userVersion() == FileVersion && !hasStaleAttempts())
        return;
    run("BEGIN IMMEDIATE");
    try {
        migrate();
        // Attempts that nothing refers to any more; the newest may still get stage ends.
        run("DELETE FROM attempt WHERE attempt < (SELECT max(attempt) FROM attempt) "
            "AND attempt NOT IN (SELECT attempt FROM record)");
        run("COMMIT");
    } catch (...) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

bool Outbox::hasStaleAttempts()
{
    Statement stale(*this, "SELECT EXISTS (SELECT 1 FROM attempt WHERE attempt < "
                           "(SELECT max(attempt) FROM attempt) AND attempt NOT IN "
                           "(SELECT attempt FROM record))");
    return stale.step() && stale.integer(0) != 0;
}

int Outbox::userVersion()
{
    Statement version(*this, "PRAGMA user_version");
    return version.step() ? int(version.integer(0)) : 0;
}

void Outbox::migrate()
{
    int version = userVersion();
    if (version > FileVersion)
        throw OutboxError(
            m_path + QStringLiteral(": von einer neueren Programmversion (Stand %1)").arg(version));
    if (version == 0)
        run(FirstLayout);
    for (; version < FileVersion; ++version) {
        run(Migrations[version]);
        run(QByteArray("PRAGMA user_version = " + QByteArray::number(version + 1)).constData());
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

QString Outbox::keepFile()
{
    std::lock_guard guard(m_lock);
    if (isInMemory())
        return {};
    const QByteArray name = QFile::encodeName(m_path);
    struct stat st
    {
    };
    const bool present = ::lstat(name.constData(), &st) == 0;
    if (present && st.st_dev == m_device && st.st_ino == m_inode)
        return {};

    // The open handle still reaches the old file: its copy goes to a new file beside
    // it, which then takes the outbox's name.
    const QString fresh = asideName(m_path, QStringLiteral("neu"));
    const QByteArray freshName = QFile::encodeName(fresh);
    const int fd =
        ::open(freshName.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw OutboxError(systemError(fresh));
    ::close(fd);
    {
        Statement copy(*this, "VACUUM INTO ?");
        try {
            copy.bind(1, freshName).step();
        } catch (...) {
            ::unlink(freshName.constData());
            throw;
        }
    }
    QString what;
    if (present) {
        const QString replaced = asideName(m_path, QStringLiteral("fremd"));
        if (::rename(name.constData(), QFile::encodeName(replaced).constData()) != 0) {
            ::unlink(freshName.constData());
            throw OutboxError(systemError(m_path));
        }
        what = m_path + QStringLiteral(" wurde ersetzt; die fremde Datei liegt nun unter ") +
               replaced + QStringLiteral(". Die Warteschlange ist neu geschrieben.");
    } else {
        what = m_path + QStringLiteral(" wurde gelöscht; die Warteschlange ist neu geschrieben.");
    }
    // The old file's journal goes with the old handle.
    sqlite3_close(m_db);
    m_db = nullptr;
    if (::rename(freshName.constData(), name.constData()) != 0) {
        const QString why = systemError(m_path);
        // Back to the copy, so that nothing queued is lost.
        m_path = fresh;
        openFile();
        throw OutboxError(why);
    }
    openFile();
    return what;
}

void Outbox::insert(PracticeRecord& r)
{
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
    r.seq = sqlite3_last_insert_rowid(m_db);
}

void Outbox::add(PracticeRecord& r, qint64 knownProgressId)
{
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
    inTransaction([&] {
        for (PracticeRecord& r : records)
            add(r, knownProgressId);
    });
    return records.isEmpty() ? 0 : records.constLast().attempt;
}

qint64 Outbox::queueStart(int usrLoginId, int usrDataId, int exerciseId, const QDateTime& timeIn)
{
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
            Statement next(
                *this, (QByteArray("SELECT ") + RecordColumns + " FROM record ORDER BY seq LIMIT 1")
                           .constData());
            if (!next.step())
                return result;
            r = next.record();
            known = progressId(r.attempt);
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
        if (e.isTemporary()) {
            result.unreachable = true;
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
            sendOne(r, 0, send, result);
            if (result.unreachable)
                return;
        }
        return;
    }
    std::lock_guard guard(m_lock);
    inTransaction([&] {
        Statement done(*this, "DELETE FROM record WHERE seq = ?");
        for (const PracticeRecord& r : batch) {
            sqlite3_reset(done.handle());
            done.bind(1, r.seq).step();
        }
    });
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
        refusal = describe(e);
    } catch (const std::exception& e) {
        refusal = describe(e);
    }

    std::lock_guard guard(m_lock);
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
        setAside(r, refusal.isEmpty() ? QStringLiteral("abgelehnt") : refusal);
        ++result.refused;
    }
}

QList<PracticeRecord> Outbox::pending() const
{
    std::lock_guard guard(m_lock);
    QList<PracticeRecord> records;
    Statement all(
        *this, (QByteArray("SELECT ") + RecordColumns + " FROM record ORDER BY seq").constData());
    while (all.step())
        records.append(all.record());
    return records;
}

bool Outbox::hasPending() const
{
    std::lock_guard guard(m_lock);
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
    return known.step() ? known.integer(0) : 0;
}

QList<RefusedRecord> Outbox::unreportedRefusals() const
{
    std::lock_guard guard(m_lock);
    QList<RefusedRecord> refused;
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
    Statement mark(*this, "UPDATE refused SET reported = 1 WHERE seq = ?");
    mark.bind(1, seq).step();
}
