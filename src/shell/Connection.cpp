#include "shell/Connection.h"

#include "core/ConfigReader.h"
#include "core/HeldActions.h"
#include "errors/ErrorText.h"
#include "store/ConnectionParams.h"
#include "store/Database.h"
#include "store/DbError.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

Connection::Connection(Database& db, QObject* parent) : QObject(parent), m_db(db) {}

Connection::~Connection()
{
    m_stop = true;
    if (m_thread) {
        // The running try ends by its own deadline.
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
    }
}

Connection::Setup Connection::begin(const QString& programFolder)
{
    if (m_setup)
        return *m_setup;
    const QString xmlPath = programFolder + QDir::separator() + QStringLiteral("config.xml");
    if (!QFileInfo(xmlPath).isFile())
        return *(m_setup = Setup::NoFile);
    try {
        m_settings = readConfig(xmlPath);
    } catch (const ConfigInvalid&) {
        return *(m_setup = Setup::Invalid);
    }
    try {
        m_db.close();
        m_db.setParams(connectionParams(m_settings));
    } catch (const std::exception& e) {
        m_problem = QStringLiteral("Exception class name = ") + errorClassName(e) +
                    QStringLiteral("\r\n177-Exception message = ") + errorMessage(e);
        return *(m_setup = Setup::BadValue);
    }
    if (!isLocalMode(m_settings.strDBMode))
        return *(m_setup = Setup::NotLocal);

    m_setup = Setup::Connecting;
    // The hold is made by the loop it covers (the application's, once it runs), so
    // that a message box shown meanwhile still takes its clicks.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_thread)
                m_held = std::make_unique<HeldActions>();
        },
        Qt::QueuedConnection);
    m_since.start();
    m_thread = QThread::create([this] { runAttempts(); });
    connect(m_thread, &QThread::finished, this, &Connection::attemptsEnded);
    m_thread->start();
    return *m_setup;
}

void Connection::runAttempts()
{
    // Each try has the connection's own deadline.
    while (!m_stop && m_failed < MaxAttempts) {
        try {
            m_db.open();
            return;
        } catch (const DbError&) {
            m_db.close();
            ++m_failed;
        }
    }
}

void Connection::attemptsEnded()
{
    if (!m_thread)
        return;
    m_thread->wait();
    m_thread->deleteLater();
    m_thread = nullptr;
    m_waitedSeconds = int((m_since.elapsed() + 500) / 1000);
    const bool open = m_db.isOpen();
    emit finished(open);
    // What the pupil did meanwhile goes on now, on the open connection or with the
    // first statement's own try.
    m_held.reset();
}
