/*
 * Builds the configuration files that point the admin command line at a test database, and runs
 * the command in-process with its output captured. The constructor writes one file with the
 * server's port and one with a closed port; run() uses the first unless it is given another path.
 * All files go into the fixture's temporary folder, where writing the same name again replaces the
 * earlier content.
 */
#include "AdminFixture.h"

#include "admin/AdminCli.h"
#include "support/Ports.h"

#include <QFile>

namespace {

QByteArray configXml(const ConnectionParams& p, int port)
{
    // User, database and password go in with one arg() call, so a value that itself contains %4 is
    // not substituted again.
    return QStringLiteral("<?xml version=\"1.0\"?>\n<config><DBHost>%1</DBHost><DBPort>%2</DBPort>"
                          "<DBMode>local</DBMode><AppPath>x</AppPath><DBUser>%3</DBUser>"
                          "<DBName>%4</DBName><DBPass>%5</DBPass></config>\n")
        .arg(p.host)
        .arg(port)
        .arg(p.user.toHtmlEscaped(), p.database.toHtmlEscaped(), p.password.toHtmlEscaped())
        .toUtf8();
}

} // namespace

AdminFixture::AdminFixture(const QString& tag) : m_db(tag)
{
    m_config =
        write(QStringLiteral("config.xml"), configXml(m_db.adminToolParams(), m_db.params().port));
    m_unreachable =
        write(QStringLiteral("unreachable.xml"), configXml(m_db.adminToolParams(), closedPort()));
}

QString AdminFixture::write(const QString& name, const QByteArray& data) const
{
    const QString file = m_dir.filePath(name);
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
        qFatal("cannot write %s", qPrintable(file));
    return file;
}

AdminRun AdminFixture::run(QStringList args, const QString& config) const
{
    args << QStringLiteral("--config") << (config.isEmpty() ? m_config : config);
    AdminRun result;
    QTextStream out(&result.out);
    QTextStream err(&result.err);
    result.exitCode = runAdmin(args, out, err);
    out.flush();
    err.flush();
    return result;
}

QString AdminFixture::configWith(const QByteArray& settings) const
{
    QByteArray xml = configXml(m_db.adminToolParams(), m_db.params().port);
    // Puts the extra elements just before the closing tag, so they become children of config.
    xml.replace("</config>", settings + "</config>");
    return write(QStringLiteral("config-with.xml"), xml);
}

QString AdminFixture::configFor(const ConnectionParams& login, quint16 port,
                                const QString& name) const
{
    return write(name, configXml(login, port == 0 ? m_db.params().port : port));
}
