/*
 * Keeps a run's login row on disk as a one-line file and finds the files left by runs that ended
 * without a logout. write and parse share one format: account id, row id, time and an optional
 * claim, separated by single spaces. The file name carries the boot and the run; deadRuns judges
 * from that name and from the modification time, which keepAlive renews, whether a run has ended.
 */
#include "accounts/LoginNote.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <algorithm>

namespace {

// Local wall-clock time to the millisecond, as the row holds it.
const QString TimeFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz");
const QString Prefix = QStringLiteral("login-note");

// The first 12 characters of the boot id, or "x" where there is none; deadRuns does not count "x"
// as this computer and goes by the file's age instead.
QString bootTag()
{
    const QByteArray boot = LoginNote::thisBoot();
    return boot.isEmpty() ? QStringLiteral("x") : QString::fromLatin1(boot.left(12));
}

} // namespace

QByteArray LoginNote::thisBoot()
{
    QFile file(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray id = file.read(64).trimmed();
    id.replace('-', QByteArray());
    return id;
}

QString LoginNote::newRun()
{
    // Base 36 gives digits and letters without a dot, so the file name still splits into three
    // parts.
    return QString::number(QRandomGenerator::global()->generate64(), 36);
}

LoginNote::LoginNote(const QString& folder, const QString& run) : m_folder(folder)
{
    if (!folder.isEmpty())
        m_path = folder + u'/' + Prefix + u'.' + bootTag() + u'.' + run;
}

std::optional<LoginNote::Entry> LoginNote::parse(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> fields = file.read(512).trimmed().split(' ');
    if (fields.size() != 3 && fields.size() != 4)
        return std::nullopt;
    bool dataOk = false;
    bool loginOk = false;
    Entry entry{fields[0].toInt(&dataOk),
                fields[1].toInt(&loginOk),
                QDateTime::fromString(QString::fromLatin1(fields[2]), TimeFormat),
                {}};
    // A row id of 0 is valid: it stands in the note written before the row.
    if (!dataOk || !loginOk || entry.usrLoginId < 0 || !entry.loginTime.isValid())
        return std::nullopt;
    if (fields.size() == 4)
        entry.claim = fields[3];
    return entry;
}

std::optional<LoginNote::Entry> LoginNote::read() const
{
    if (m_path.isEmpty())
        return std::nullopt;
    return parse(m_path);
}

bool LoginNote::write(const Entry& entry)
{
    if (m_path.isEmpty())
        return false;
    // Written aside and renamed, so a crash leaves the old note or the new one.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QByteArray::number(entry.usrDataId) + ' ' + QByteArray::number(entry.usrLoginId) +
               ' ' + entry.loginTime.toString(TimeFormat).toLatin1() +
               (entry.claim.isEmpty() ? QByteArray() : ' ' + entry.claim) + '\n');
    // Also false when the write above failed; the old note then stays.
    return file.commit();
}

bool LoginNote::keepAlive()
{
    if (m_path.isEmpty())
        return false;
    QFile file(m_path);
    // The exists() test comes first because opening with ReadWrite would create a missing file.
    return file.exists() && file.open(QIODevice::ReadWrite) &&
           file.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime);
}

void LoginNote::remove()
{
    if (!m_path.isEmpty())
        QFile::remove(m_path);
}

QList<LoginNote::Found> LoginNote::deadRuns() const
{
    QList<Found> dead;
    if (m_folder.isEmpty())
        return dead;
    const QString ownBoot = bootTag();
    const QDateTime now = QDateTime::currentDateTime();
    QFileInfoList notes = QDir(m_folder).entryInfoList({Prefix, Prefix + QStringLiteral(".*")},
                                                       QDir::Files | QDir::Hidden, QDir::Time);
    // QDir::Time lists the newest first; the reversal gives the promised oldest first.
    std::reverse(notes.begin(), notes.end());
    for (const QFileInfo& note : notes) {
        const QString path = note.absoluteFilePath();
        if (path == QFileInfo(m_path).absoluteFilePath())
            continue;
        // "login-note" of an older program, one per folder: its run has ended.
        const QStringList parts = note.fileName().split(u'.');
        const bool thisComputer =
            parts.size() == 1 || (parts.size() == 3 && parts[1] == ownBoot && ownBoot != u'x');
        // A note of another boot last touched 120 seconds ago is skipped, one of 200 seconds
        // counts as dead.
        if (!thisComputer && note.lastModified().secsTo(now) < StaleSeconds)
            continue; // kept alive by a run on another computer
        const std::optional<Entry> entry = parse(path);
        // An unreadable note names no row that could be closed, so it is dropped here; the files
        // of the others are left to the caller.
        if (!entry) {
            QFile::remove(path);
            continue;
        }
        dead.append({*entry, path});
    }
    return dead;
}
