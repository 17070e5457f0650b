/*
 * Lets the system choose a free port, then releases it.
 */
#include "support/Ports.h"

#include <QTcpServer>

quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}
