/*
 * Runs one job at a time on a worker thread with a database connection of its own. start() posts
 * the job to m_worker, whose events m_thread handles; the job's report is posted back to the
 * owner's thread, and there m_busy is cleared before the report runs, so the report may start the
 * next job.
 */
#include "exercise/ReplayThread.h"

#include "store/Database.h"

namespace {

// Timeouts and session settings count too: a field left out here would let a change of it go on
// using the old connection.
bool sameServer(const ConnectionParams& a, const ConnectionParams& b)
{
    return a.host == b.host && a.port == b.port && a.database == b.database && a.user == b.user &&
           a.password == b.password && a.sslMode == b.sslMode && a.sslRootCert == b.sslRootCert &&
           a.connectTimeoutSeconds == b.connectTimeoutSeconds &&
           a.timeoutSeconds == b.timeoutSeconds && a.unnamedStatements == b.unnamedStatements &&
           a.sessionSettings == b.sessionSettings && a.ports == b.ports;
}

} // namespace

ReplayThread::ReplayThread(QObject* parent) : QObject(parent)
{
    // Without a parent, since moveToThread refuses an object that has one.
    m_worker = new QObject;
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.setObjectName(QStringLiteral("Übungseinträge"));
    m_thread.start();
}

ReplayThread::~ReplayThread()
{
    m_thread.quit();
    m_thread.wait();
    // The thread has ended: its connection is no one's any more.
    m_db.reset();
}

bool ReplayThread::start(const ConnectionParams& params, Work work)
{
    if (m_busy)
        return false;
    m_busy = true;
    // Reading m_db here needs no lock: m_busy was false, so no job is using it.
    const bool renew = !m_db || !sameServer(params, m_params);
    m_params = params;
    QMetaObject::invokeMethod(
        m_worker,
        [this, params, renew, work] {
            if (renew) {
                m_db = std::make_unique<Database>(QStringLiteral("Übungseinträge"));
                m_db->setParams(params);
            }
            std::function<void()> report = work(*m_db);
            QMetaObject::invokeMethod(
                this,
                [this, report] {
                    m_busy = false;
                    report();
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    return true;
}
