#pragma once

// Shared pieces of the account tests: the demo accounts, the verification endpoint
// served by PHP, and a scriptable stand-in web server.
#include "store/Database.h"
#include "support/Ports.h"

#include <QProcess>
#include <QStringList>
#include <QTcpServer>
#include <functional>
#include <memory>

class QTcpSocket;
class TestDatabase;
class TfrmChangePassword;

// usr_data rows of the tests (passwords in the clear unless said otherwise):
//  1 Demo/Kuvo (demonstration)   2 lena/Sonne7       3 neu01/start1 (awaiting set-up)
//  4 twin/erste (Anna)           5 twin/zweite (Berta)  6 leer/NULL
//  7 hash/Geheim1 (stored as an Argon2id hash)      8 o'Brien; --\ / x'"; DROP TABLE usr_data; --
//  9 alt/alt1 (inactive)         10 wartend/w1 (awaiting set-up)
// Every table is emptied first.
void loadAccounts(TestDatabase& db, const QString& hashOfGeheim1);

// Runs `answer` once `form` is visible (used to answer a modal form while exec() runs).
void whenVisible(QWidget* form, std::function<void()> answer);

// veryfi_lt.php served by `php -S` on a free loopback port, writing to `db`. A DSN
// given here replaces the one of `db`.
class VerifyEndpoint
{
public:
    explicit VerifyEndpoint(const ConnectionParams& db, const QString& dsn = {});
    ~VerifyEndpoint();
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    bool isRunning() const { return m_running; }

private:
    QProcess m_php;
    quint16 m_port = 0;
    bool m_running = false;
};

// A loopback web server that answers verification requests as told: it stores a row
// for the id (when storeIp is not null), answers with `status`, or never answers.
class FakeVerifier : public QTcpServer
{
public:
    FakeVerifier(TestDatabase& db);
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }

    QString storeIp;  // null: store nothing
    int status = 200; // 0: keep the connection open without answering
    QStringList ids;  // verification ids received

private:
    void answer(QTcpSocket* socket);
    TestDatabase& m_db;
};
