#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

// The login-history row of this run, noted in the local data folder from the login to
// the logout record. A note found at the next login on this computer names the row of
// a run that died without logging out: the single-instance marker keeps every other
// run of ours away from the folder, so nothing still works under that row.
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
        // The pupil's claim, with which the next login closes the row; empty in a
        // note of an older program, whose row is then left to expire with its day.
        QByteArray claim;
    };

    // folder: the local data folder; empty for no note at all.
    explicit LoginNote(const QString& folder);

    bool enabled() const { return !m_path.isEmpty(); }
    // The noted row, if there is a readable note.
    std::optional<Entry> read() const;
    // Replaces the note; false when it could not be written.
    bool write(const Entry& entry);
    void remove();

private:
    QString m_path;
};
