#pragma once

#include "core/AppSettings.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <atomic>
#include <memory>
#include <optional>

class Database;
class HeldActions;
class QThread;

// The start-up's configuration and connection: reads config.xml of the program's
// folder, gives the connection its parameters and opens it on a thread of its own, up
// to MaxAttempts tries, while the windows are built and answer keys. Until the tries
// end, the pupil's clicks and acting keys are held back (a login clicked meanwhile
// goes on once the connection is there) and typing goes on; nothing else touches
// the connection meanwhile.
class Connection : public QObject
{
    Q_OBJECT
public:
    static constexpr int MaxAttempts = 20;

    // What reading the configuration found; the caller tells the pupil.
    enum class Setup
    {
        Connecting, // the settings hold; the tries run or have ended
        NoFile,     // config.xml is missing
        Invalid,    // a required setting is missing or not plain text
        BadValue,   // a value cannot be used (message() says which)
        NotLocal,   // DBMode is not "local": nothing is tried
    };

    explicit Connection(Database& db, QObject* parent = nullptr);
    // Waits for a try that still runs: at most its deadline.
    ~Connection() override;

    // Reads programFolder's config.xml and starts the tries. A second call returns the
    // first one's answer. Throws XmlError when the file is not well-formed XML.
    Setup begin(const QString& programFolder);
    bool begun() const { return m_setup.has_value(); }
    // The settings read; default ones unless begin found them.
    const AppSettings& settings() const { return m_settings; }
    // The reason of Setup::BadValue.
    QString problem() const { return m_problem; }

    // Whether tries still run.
    bool connecting() const { return m_thread != nullptr; }
    int failedAttempts() const { return m_failed; }
    // Ends the tries after the one that runs (the pupil gave up waiting).
    void cancel() { m_stop = true; }
    // How long the tries took, in whole seconds, once they have ended.
    int waitedSeconds() const { return m_waitedSeconds; }

signals:
    // The tries have ended, with the connection open or not.
    void finished(bool open);

private:
    void runAttempts();
    void attemptsEnded();

    Database& m_db;
    std::optional<Setup> m_setup;
    AppSettings m_settings;
    QString m_problem;
    QThread* m_thread = nullptr;
    std::unique_ptr<HeldActions> m_held;
    std::atomic<int> m_failed{0};
    std::atomic<bool> m_stop{false};
    QElapsedTimer m_since;
    int m_waitedSeconds = 0;
};
