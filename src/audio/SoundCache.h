#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

// Sounds fetched from the database, kept in a private folder of this account so that
// the next run needs no fetch. A sound "4711_2" lies in "4711_2.<sha256 hex>.mp3",
// readable by its owner only; its content is checked against the digest in its name
// before it is used. The folder holds at most limitBytes: the files used longest ago
// go first (a use touches the file).
//
// Not thread-safe; one run's worker uses one object.
class SoundCache
{
public:
    static constexpr qint64 DefaultLimitBytes = 200 * 1024 * 1024;

    SoundCache(const QString& folder, qint64 limitBytes = DefaultLimitBytes);

    // $XDG_CACHE_HOME/lingotak/sounds (or ~/.cache/...), made private when missing;
    // an empty string and the reason in problem when it is a link or not ours.
    static QString defaultFolder(QString& problem);

    const QString& folder() const { return m_folder; }

    // The intact file of name, touched as used; empty when there is none. A file whose
    // content does not match its digest is removed.
    QString find(const QString& name);
    // Writes the sound (0600, through a temporary file) and returns its path; an empty
    // string and the reason in problem when it cannot be written (a full disk): then
    // nothing of it is left behind.
    QString store(const QString& name, const QByteArray& mp3, QString& problem);
    // Removes name's files, e.g. one the player could not decode.
    void remove(const QString& name);
    // Removes the files used longest ago until the folder fits its limit; the files of
    // the names in keep stay.
    void trim(const QSet<QString>& keep);

    static QString digestOf(const QByteArray& mp3);

private:
    struct Entry
    {
        QString path;
        QString digest;
    };
    void scan();

    QString m_folder;
    qint64 m_limit;
    bool m_scanned = false;
    QHash<QString, Entry> m_entries; // by sound name
};
