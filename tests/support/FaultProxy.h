#pragma once

#include <QHostAddress>
#include <QString>
#include <memory>

class QThread;
class FaultProxyWorker;

// A TCP proxy on loopback between the program and the database server, on a thread
// of its own so that it keeps working while the program under test waits. It passes
// everything on until told to misbehave like a school's network:
// - stall: keeps every connection, new ones too, open and passes nothing on;
// - dropAfterReplies(n): passes the next n statements to the server, and ends each
//   link as soon as the server's answer arrives, before the program sees it;
// - dropReplyTo(text): like dropAfterReplies(1), but for the first statement whose
//   message holds the text (for example "COMMIT");
// - refuse: closes every link and the port, so that connecting is refused;
// - dropLinks: ends every open link at once.
class FaultProxy
{
public:
    FaultProxy(const QString& serverHost, quint16 serverPort);
    ~FaultProxy();
    FaultProxy(const FaultProxy&) = delete;
    FaultProxy& operator=(const FaultProxy&) = delete;

    quint16 port() const { return m_port; }

    void pass();
    void stall();
    void dropAfterReplies(int count);
    void dropReplyTo(const QByteArray& text);
    void refuse();
    void dropLinks();

    // Links accepted so far.
    int accepted() const;
    // Answers swallowed by dropAfterReplies so far.
    int dropped() const;

private:
    std::unique_ptr<QThread> m_thread;
    FaultProxyWorker* m_worker = nullptr;
    quint16 m_port = 0;
};
