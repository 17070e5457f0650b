#pragma once

#include "store/ConnectionParams.h"

#include <QProcess>
#include <QString>

// A primary and its streaming standby on loopback (tests/store/standby_cluster.sh),
// each with db/schema.sql and db/roles.sql in the database "postgres". Removed with
// this object.
class StandbyCluster
{
public:
    StandbyCluster();
    ~StandbyCluster();
    StandbyCluster(const StandbyCluster&) = delete;
    StandbyCluster& operator=(const StandbyCluster&) = delete;

    int primaryPort() const { return m_primaryPort; }
    int standbyPort() const { return m_standbyPort; }
    // As config.xml names both servers, the standby first, so that the connection has
    // to find the one that takes writes; the superuser's login.
    ConnectionParams params() const;

    void stopPrimary();
    // Promotes the standby after delayMs, while the caller goes on; waitForPromotion()
    // waits for the promotion's end and tells whether it succeeded.
    void promoteLater(int delayMs);
    bool waitForPromotion();

private:
    QString m_dir;
    QString m_password;
    int m_primaryPort = 0;
    int m_standbyPort = 0;
    QProcess m_promote;
};
