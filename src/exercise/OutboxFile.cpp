#include "exercise/Outbox.h"
#include "exercise/OutboxStatement.h"

#include "platform/Files.h"
#include "store/DbError.h"

#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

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

// A name next to path for a file that is kept for a look.
QString asideName(const QString& path, const QString& why)
{
    return path + u'.' + why + u'-' +
           QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
}

} // namespace

using outbox::TimeFormat;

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
        finalizePrepared();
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
            if (QFileInfo::exists(path + suffix) && !replaceFile(path + suffix, aside + suffix))
                throw OutboxError(systemProblem(path + suffix));
        if (!replaceFile(path, aside))
            throw OutboxError(systemProblem(path));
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
        finalizePrepared();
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
    QString problem;
    const std::optional<FileIdentity> identity = makePrivateFile(m_path, false, problem);
    if (!identity)
        throw OutboxError(problem);
    m_identity = *identity;
    const QByteArray name = sqliteFileName(m_path);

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
        finalizePrepared();
        sqlite3_close(m_db);
        m_db = nullptr;
        if (corrupt)
            throw OutboxCorrupt(m_path + QStringLiteral(": beschädigt"));
        throw;
    } catch (...) {
        finalizePrepared();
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
    finalizePrepared();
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

void Outbox::inTransaction(const std::function<void()>& work, Sync sync)
{
    const bool unsynced = sync == Sync::AfterSend && !isInMemory();
    if (unsynced)
        run("PRAGMA synchronous = NORMAL");
    struct Resync
    {
        Outbox* box;
        ~Resync()
        {
            if (box)
                sqlite3_exec(box->m_db, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
        }
    } resync{unsynced ? this : nullptr};
    run("BEGIN IMMEDIATE");
    try {
        work();
        run("COMMIT");
    } catch (...) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void Outbox::finalizePrepared()
{
    for (sqlite3_stmt* stmt : std::as_const(m_prepared))
        sqlite3_finalize(stmt);
    m_prepared.clear();
}

QString Outbox::keepFile()
{
    std::lock_guard guard(m_lock);
    if (isInMemory())
        return {};
    const std::optional<FileIdentity> found = fileIdentity(m_path);
    const bool present = found.has_value();
    if (present && *found == m_identity)
        return {};

    // The open handle still reaches the old file: its copy goes to a new file beside
    // it, which then takes the outbox's name.
    const QString fresh = asideName(m_path, QStringLiteral("neu"));
    const QByteArray freshName = sqliteFileName(fresh);
    QString problem;
    if (!makePrivateFile(fresh, true, problem))
        throw OutboxError(problem);
    {
        Statement copy(*this, "VACUUM INTO ?");
        try {
            copy.bind(1, freshName).step();
        } catch (...) {
            QFile::remove(fresh);
            throw;
        }
    }
    QString what;
    if (present) {
        const QString replaced = asideName(m_path, QStringLiteral("fremd"));
        if (!replaceFile(m_path, replaced)) {
            const QString why = systemProblem(m_path);
            QFile::remove(fresh);
            throw OutboxError(why);
        }
        what = m_path + QStringLiteral(" wurde ersetzt; die fremde Datei liegt nun unter ") +
               replaced + QStringLiteral(". Die Warteschlange ist neu geschrieben.");
    } else {
        what = m_path + QStringLiteral(" wurde gelöscht; die Warteschlange ist neu geschrieben.");
    }
    // The old file's journal goes with the old handle.
    finalizePrepared();
    sqlite3_close(m_db);
    m_db = nullptr;
    if (!replaceFile(fresh, m_path)) {
        const QString why = systemProblem(m_path);
        // Back to the copy, so that nothing queued is lost.
        m_path = fresh;
        openFile();
        throw OutboxError(why);
    }
    openFile();
    return what;
}
