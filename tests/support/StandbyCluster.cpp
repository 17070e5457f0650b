/*
 * Drives a shell script that builds, changes and removes a pair of database servers, and keeps the
 * folder, password and ports it reports. Starting, stopping the primary and removing block the
 * caller, while the promotion runs in a process of its own, begun by a timer. The caller's thread
 * therefore has to run events before the promotion can start.
 */
#include "support/StandbyCluster.h"

#include "support/TestDatabase.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHash>
#include <QTimer>

namespace {

QString script()
{
    return TestDatabase::sourceFile(QStringLiteral("tests/store/standby_cluster.sh"));
}

// Waits up to three minutes; a timeout or a nonzero exit code ends the test program with the
// script's error text.
QString runCluster(const QStringList& args)
{
    QProcess run;
    run.start(QStringLiteral("bash"), QStringList{script()} + args);
    if (!run.waitForFinished(180000) || run.exitCode() != 0)
        qFatal("standby_cluster.sh %s failed: %s", qPrintable(args.join(u' ')),
               run.readAllStandardError().constData());
    return QString::fromUtf8(run.readAllStandardOutput());
}

} // namespace

StandbyCluster::StandbyCluster()
{
    QHash<QString, QString> made;
    // Only the first equals sign splits a line, so PASSWORD=a=b gives the value a=b.
    for (const QString& line : runCluster({QStringLiteral("start")}).split(u'\n'))
        made.insert(line.section(u'=', 0, 0), line.section(u'=', 1));
    m_dir = made.value(QStringLiteral("DIR"));
    m_password = made.value(QStringLiteral("PASSWORD"));
    m_primaryPort = made.value(QStringLiteral("PRIMARY_PORT")).toInt();
    m_standbyPort = made.value(QStringLiteral("STANDBY_PORT")).toInt();
    // A missing or unreadable port becomes 0 through toInt and is caught here.
    if (m_dir.isEmpty() || m_primaryPort <= 0 || m_standbyPort <= 0)
        qFatal("standby_cluster.sh start gave no cluster");
}

StandbyCluster::~StandbyCluster()
{
    // The script must not remove the folder while a promotion still works in it.
    if (m_promote.state() != QProcess::NotRunning)
        m_promote.waitForFinished(60000);
    runCluster({QStringLiteral("remove"), m_dir});
}

ConnectionParams StandbyCluster::params() const
{
    ConnectionParams params;
    params.host = QStringLiteral("127.0.0.1,127.0.0.1");
    // Ports pair with the hosts by position, so the standby's comes first.
    params.ports = {m_standbyPort, m_primaryPort};
    params.port = m_standbyPort;
    params.database = QStringLiteral("postgres");
    params.user = QStringLiteral("postgres");
    params.password = m_password;
    params.timeoutSeconds = 20; // a promotion takes a few seconds on a busy machine
    return params;
}

void StandbyCluster::stopPrimary()
{
    runCluster({QStringLiteral("stop-primary"), m_dir});
}

void StandbyCluster::promoteLater(int delayMs)
{
    QTimer::singleShot(delayMs, [this] {
        m_promote.start(QStringLiteral("bash"), {script(), QStringLiteral("promote"), m_dir});
    });
}

bool StandbyCluster::waitForPromotion()
{
    // The timer of promoteLater fires only while events run.
    QDeadlineTimer started(30000);
    // The program name stays empty until the timer's callback starts the process, which tells "not
    // begun" from "already ended".
    while (m_promote.program().isEmpty() && !started.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (m_promote.program().isEmpty())
        return false;
    // waitForFinished returns false for a process that has already ended, so it is asked only
    // while one runs.
    if (m_promote.state() != QProcess::NotRunning && !m_promote.waitForFinished(60000))
        return false;
    return m_promote.exitStatus() == QProcess::NormalExit && m_promote.exitCode() == 0;
}
