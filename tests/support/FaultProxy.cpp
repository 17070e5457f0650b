/*
 * Stands between a program and its database server as a local TCP proxy that can hold traffic, cut
 * connections or lose an answer on demand. The sockets live in a worker on a thread of its own,
 * and FaultProxy hands each command over with a blocking queued call, so a new mode is in force
 * when the method returns. Such a call from the worker's own thread would deadlock. Bytes from
 * either side collect in the link's buffers, and flush decides by the mode whether they move on.
 * The counters are atomic because callers read them directly.
 */
#include "support/FaultProxy.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <atomic>

// Stall keeps connections open and holds the bytes of both directions, while Refuse closes the
// connections and the listener. DropAfterReply falls back to Pass once its drops are used up.
enum class ProxyMode
{
    Pass,
    Stall,
    DropAfterReply,
    Refuse
};

class FaultProxyWorker : public QObject
{
public:
    FaultProxyWorker(const QString& host, quint16 port) : m_host(host), m_serverPort(port) {}

    // Has to run on the worker's thread, so that the listener belongs to it. Port 0 lets the
    // system choose; the chosen port is kept, so that listening again after Refuse uses the same
    // address.
    quint16 start()
    {
        m_listener = new QTcpServer(this);
        QObject::connect(m_listener, &QTcpServer::newConnection, this, [this] { acceptAll(); });
        m_listener->listen(QHostAddress::LocalHost, m_port);
        m_port = m_listener->serverPort();
        return m_port;
    }

    // Drops and marker are replaced on each call, so nothing from an earlier mode carries over.
    // Bytes held by a stall are pushed on from here, because no new signal announces them.
    void setMode(ProxyMode mode, int drops, const QByteArray& marker = {})
    {
        m_mode = mode;
        m_dropsLeft = drops;
        m_marker = marker;
        if (mode == ProxyMode::Refuse) {
            m_listener->close();
            closeAll();
            return;
        }
        if (!m_listener->isListening())
            m_listener->listen(QHostAddress::LocalHost, m_port);
        if (mode == ProxyMode::Pass || mode == ProxyMode::DropAfterReply) {
            for (Link* link : m_links)
                flush(link);
        }
    }

    void closeAll()
    {
        // Iterates over a copy, because closeLink removes entries from m_links.
        const QList<Link*> links = m_links;
        for (Link* link : links)
            closeLink(link);
    }

    void stop()
    {
        closeAll();
        delete m_listener;
        m_listener = nullptr;
    }

    std::atomic<int> acceptedCount{0};
    std::atomic<int> droppedCount{0};

private:
    // One client connection with its partner to the server. m_links holds the pointer and
    // closeLink deletes it.
    struct Link
    {
        QTcpSocket* client = nullptr;
        QTcpSocket* server = nullptr;
        bool serverConnected = false;
        QByteArray toServer; // held while stalled or connecting
        QByteArray toClient;
        bool awaitingReply = false;
        bool ready = false; // the session is set up: the server waits for statements
    };

    // ReadyForQuery ends every answer of the server: "Z", length 5, status byte.
    static bool endsAnswer(const QByteArray& data)
    {
        // Only the last six bytes count: 'Z' 0 0 0 5 'I' ends an answer, while an answer still
        // arriving in pieces gives false.
        const qsizetype n = data.size();
        return n >= 6 && data.at(n - 6) == 'Z' && data.at(n - 5) == 0 && data.at(n - 4) == 0 &&
               data.at(n - 3) == 0 && data.at(n - 2) == 5;
    }

    void acceptAll()
    {
        while (QTcpSocket* client = m_listener->nextPendingConnection()) {
            ++acceptedCount;
            auto* link = new Link;
            link->client = client;
            link->server = new QTcpSocket(this);
            // A pending socket starts out as the listener's child; the new parent detaches its
            // lifetime from the listener.
            client->setParent(this);
            m_links.append(link);
            QObject::connect(link->server, &QTcpSocket::connected, this, [this, link] {
                link->serverConnected = true;
                flush(link);
            });
            // The client may send before the server connection stands, so its bytes are buffered
            // first.
            QObject::connect(client, &QTcpSocket::readyRead, this, [this, link] {
                link->toServer += link->client->readAll();
                flush(link);
            });
            QObject::connect(link->server, &QTcpSocket::readyRead, this, [this, link] {
                link->toClient += link->server->readAll();
                flush(link);
            });
            QObject::connect(client, &QTcpSocket::disconnected, this,
                             [this, link] { closeLink(link); });
            QObject::connect(link->server, &QTcpSocket::disconnected, this, [this, link] {
                flush(link);
                closeLink(link);
            });
            QObject::connect(link->server, &QTcpSocket::errorOccurred, this,
                             [this, link](QAbstractSocket::SocketError) { closeLink(link); });
            link->server->connectToHost(m_host, m_serverPort);
        }
    }

    void flush(Link* link)
    {
        // The link may have been closed already, so it is looked up before it is touched.
        if (!m_links.contains(link) || m_mode == ProxyMode::Stall || m_mode == ProxyMode::Refuse)
            return;
        if (link->serverConnected && !link->toServer.isEmpty()) {
            // Waiting for ready lets the login exchange through, so that a drop hits a statement's
            // answer. An empty marker matches whatever is sent.
            if (m_mode == ProxyMode::DropAfterReply && m_dropsLeft > 0 && link->ready &&
                (m_marker.isEmpty() || link->toServer.contains(m_marker)))
                link->awaitingReply = true;
            link->server->write(link->toServer);
            link->toServer.clear();
        }
        if (link->toClient.isEmpty())
            return;
        if (link->awaitingReply && m_mode == ProxyMode::DropAfterReply && m_dropsLeft > 0) {
            if (!endsAnswer(link->toClient))
                return; // held until the whole answer is there
            // The server has answered, so it has done the work; the program never
            // learns of it.
            --m_dropsLeft;
            ++droppedCount;
            // With a count of 2, the first drop leaves 1 and the mode stays; the second reaches 0
            // and later traffic passes.
            if (m_dropsLeft == 0)
                m_mode = ProxyMode::Pass;
            closeLink(link);
            return;
        }
        if (endsAnswer(link->toClient))
            link->ready = true;
        link->client->write(link->toClient);
        link->toClient.clear();
    }

    void closeLink(Link* link)
    {
        // Several signals can report the same end; only the first call finds the link, and later
        // ones return before touching freed memory.
        if (!m_links.removeOne(link))
            return;
        // Disconnecting comes before abort, whose own signals would otherwise call back in here.
        link->client->disconnect(this);
        link->server->disconnect(this);
        link->client->abort();
        link->server->abort();
        // This may run inside a signal of the same socket, so its deletion waits for the event
        // loop.
        link->client->deleteLater();
        link->server->deleteLater();
        delete link;
    }

    QString m_host;
    quint16 m_serverPort;
    quint16 m_port = 0;
    QTcpServer* m_listener = nullptr;
    QList<Link*> m_links;
    ProxyMode m_mode = ProxyMode::Pass;
    int m_dropsLeft = 0;
    QByteArray m_marker; // only a statement holding it has its answer dropped
};

FaultProxy::FaultProxy(const QString& serverHost, quint16 serverPort)
    : m_thread(std::make_unique<QThread>())
{
    // Created without a parent, since Qt does not move an object that has one to another thread.
    m_worker = new FaultProxyWorker(serverHost, serverPort);
    m_worker->moveToThread(m_thread.get());
    m_thread->start();
    QMetaObject::invokeMethod(
        m_worker, [this] { m_port = m_worker->start(); }, Qt::BlockingQueuedConnection);
}

FaultProxy::~FaultProxy()
{
    // The worker is deleted on its own thread, where its sockets live. This has to precede quit,
    // because the blocking call needs a running event loop.
    QMetaObject::invokeMethod(
        m_worker,
        [this] {
            m_worker->stop();
            delete m_worker;
        },
        Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
}

void FaultProxy::pass()
{
    QMetaObject::invokeMethod(
        m_worker, [this] { m_worker->setMode(ProxyMode::Pass, 0); }, Qt::BlockingQueuedConnection);
}

void FaultProxy::stall()
{
    QMetaObject::invokeMethod(
        m_worker, [this] { m_worker->setMode(ProxyMode::Stall, 0); }, Qt::BlockingQueuedConnection);
}

// The count is shared by all connections, not kept for each one.
void FaultProxy::dropAfterReplies(int count)
{
    QMetaObject::invokeMethod(
        m_worker, [this, count] { m_worker->setMode(ProxyMode::DropAfterReply, count); },
        Qt::BlockingQueuedConnection);
}

void FaultProxy::dropReplyTo(const QByteArray& text)
{
    QMetaObject::invokeMethod(
        m_worker, [this, text] { m_worker->setMode(ProxyMode::DropAfterReply, 1, text); },
        Qt::BlockingQueuedConnection);
}

void FaultProxy::refuse()
{
    QMetaObject::invokeMethod(
        m_worker, [this] { m_worker->setMode(ProxyMode::Refuse, 0); },
        Qt::BlockingQueuedConnection);
}

// The mode and the listener stay as they are, so a client can connect again at once unless the
// proxy is refusing.
void FaultProxy::dropLinks()
{
    QMetaObject::invokeMethod(
        m_worker, [this] { m_worker->closeAll(); }, Qt::BlockingQueuedConnection);
}

int FaultProxy::accepted() const
{
    return m_worker->acceptedCount;
}

// Counts answers withheld on purpose, not links cut by dropLinks or refuse.
int FaultProxy::dropped() const
{
    return m_worker->droppedCount;
}
