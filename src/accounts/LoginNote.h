#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// The login-history row of this run, noted in the local data folder from the login to
// the logout record, so that the next login closes the row of a run that died
// without logging out. Each run keeps a note of its own, named after the computer's
// boot and the run: a home folder may be shared by several computers (cloned ones
// even share host name and machine id), so a note of another computer is taken for
// dead only when its run has not kept it alive for a few minutes. A note of this
// computer's boot is dead at once: the single-instance marker keeps every other run
// of ours on this computer away from the folder.
class LoginNote
{
public:
    // The row is named by its key and its login time, so that a note can never
    // match another row, even in a database whose keys were started afresh.
    struct Entry
    {
        int usrDataId = 0;
        int usrLoginId = 0; // 0 until the row is written
        QDateTime loginTime;
        // The run's narrow claim, with which another pupil's next login closes the
        // row; empty before the row is written (the pupil's own next login closes it).
        QByteArray claim;
    };

    // A running program touches its note this often; a note of another computer
    // untouched for StaleSeconds belongs to a run that has ended.
    static constexpr int AliveSeconds = 60;
    static constexpr int StaleSeconds = 180;

    // folder: the local data folder; empty for no note at all. run: the run's own
    // mark (newRun()), which tells its note from those of other runs.
    LoginNote(const QString& folder, const QString& run);
    static QString newRun();

    bool enabled() const { return !m_path.isEmpty(); }
    QString path() const { return m_path; }
    // This run's note, if it is there and readable.
    std::optional<Entry> read() const;
    // Replaces the note; false when it could not be written.
    bool write(const Entry& entry);
    // Marks the note alive; false when it is gone or cannot be touched.
    bool keepAlive();
    void remove();

    struct Found
    {
        Entry entry;
        QString path;
    };
    // The notes of runs that have surely ended, oldest first; this run's own is never
    // among them.
    QList<Found> deadRuns() const;

    // The identity of this computer's current boot (empty where it cannot be told).
    static QByteArray thisBoot();

private:
    static std::optional<Entry> parse(const QString& path);
    QString m_folder;
    QString m_path;
};
