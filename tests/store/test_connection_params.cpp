// The connection the settings of config.xml name: several servers with their ports,
// the pooler that makes statements run unnamed, and the password check's entry.
#include "core/AppSettings.h"
#include "core/ConfigReader.h"
#include "store/ConnectionParams.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The connection a config.xml with these elements names.
ConnectionParams paramsOf(const QString& elements)
{
    // The directory and the file in it are deleted when this function returns. By then the return
    // value has been built, so the file has been read and nothing needs the path any more.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.xml"));
    QFile file(path);
    // QVERIFY leaves a function by a plain return, which does not fit one that returns a value. So
    // a file that cannot be written ends the whole run here.
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write((QStringLiteral("<config><DBMode>local</DBMode><AppPath>/x</AppPath>") + elements +
                QStringLiteral("</config>"))
                   .toUtf8());
    // Closing writes out what QFile still holds in its buffer. Without it readConfig could find an
    // empty or cut-off file.
    file.close();
    return connectionParams(readConfig(path));
}

} // namespace

class ConnectionParamsTest : public QObject
{
    Q_OBJECT

private slots:
    // The settings are filled in directly here, without a config.xml. For a row that is not valid,
    // port and portList are placeholders, since the test returns before it compares them.
    void namesSeveralServers_data()
    {
        QTest::addColumn<QString>("hosts");
        QTest::addColumn<QString>("ports");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("port");
        QTest::addColumn<QList<int>>("portList");
        QTest::newRow("one server") << "db1"
                                    << "5432" << true << 5432 << QList<int>();
        // One port for several servers stays in port, and the list stays empty. The list is filled
        // when each server has a port of its own.
        QTest::newRow("two servers, one port") << "db1,db2"
                                               << "5433" << true << 5433 << QList<int>();
        // The blank after the comma must not spoil the second number. Besides the list, port holds
        // the first entry, 5432.
        QTest::newRow("two servers, a port each")
            << "db1,db2"
            << "5432, 5433" << true << 5432 << QList<int>{5432, 5433};
        QTest::newRow("a port that is no number") << "db1,db2"
                                                  << "5432,54x3" << false << 0 << QList<int>();
    }

    void namesSeveralServers()
    {
        QFETCH(QString, hosts);
        QFETCH(QString, ports);
        QFETCH(bool, valid);
        AppSettings settings;
        settings.strDBServer = hosts;
        settings.strDBPort = ports;
        if (!valid) {
            // One bad entry refuses the whole setting: "5432,54x3" must not shrink to the port
            // that could be read.
            QVERIFY_THROWS_EXCEPTION(ConvertError, connectionParams(settings));
            return;
        }
        const ConnectionParams params = connectionParams(settings);
        // The host text passes through as it was written, commas included; it is not split into a
        // list as the ports are.
        QCOMPARE(params.host, hosts);
        QTEST(params.port, "port");
        QTEST(params.ports, "portList");
    }

    // The value decides between prepared and unnamed statements. An empty element and "session"
    // keep prepared ones, and the rest of the rows expect unnamed ones.
    void readsThePooler_data()
    {
        QTest::addColumn<QString>("pooler");
        QTest::addColumn<bool>("unnamed");
        QTest::newRow("none given") << "" << false;
        QTest::newRow("by session") << "session" << false;
        QTest::newRow("by transaction") << "transaction" << true;
        // The blank, the capital and the line break must be gone before the word is compared. The
        // result alone would not show this, as an unknown word gives true as well.
        QTest::newRow("by transaction, blanks and capitals") << " Transaction\n" << true;
        // Unnamed statements work behind any pooler and without one.
        QTest::newRow("a word not known") << "statement" << true;
    }

    void readsThePooler()
    {
        QFETCH(QString, pooler);
        const ConnectionParams params = paramsOf(
            QStringLiteral("<DBHost>db1</DBHost><DBPort>5432</DBPort><DBPooler>%1</DBPooler>")
                .arg(pooler));
        QTEST(params.unnamedStatements, "unnamed");
    }

    // The password check goes to DBLoginName on a connection of its own; without it,
    // or when it names DBName itself, to the program's one connection.
    void readsTheLoginEntry_data()
    {
        QTest::addColumn<QString>("element");
        QTest::addColumn<QString>("apart"); // empty: no connection of its own
        QTest::newRow("none given") << ""
                                    << "";
        QTest::newRow("empty") << "<DBLoginName></DBLoginName>"
                               << "";
        QTest::newRow("the pooler's login entry") << "<DBLoginName>dblingotak_login</DBLoginName>"
                                                  << "dblingotak_login";
        // This row depends on the database name that holds when config.xml gives none, which
        // readsTheLoginEntry() checks first. If that name changes, this row must change with it.
        QTest::newRow("the same database") << "<DBLoginName>dblingotak</DBLoginName>"
                                           << "";
    }

    void readsTheLoginEntry()
    {
        QFETCH(QString, element);
        QFETCH(QString, apart);
        const ConnectionParams params = paramsOf(
            QStringLiteral("<DBHost>db1</DBHost><DBPort>6432</DBPort><DBPass>geheim</DBPass>") +
            element);
        // No row gives a DBName, so this is the name taken in its absence.
        QCOMPARE(params.database, QStringLiteral("dblingotak"));
        const std::optional<ConnectionParams> login = loginConnection(params);
        // An empty apart stands for no second connection, so the optional must hold a value
        // exactly when apart has text.
        QCOMPARE(login.has_value(), !apart.isEmpty());
        if (login) {
            // Everything else is the program's own connection's.
            QCOMPARE(login->database, apart);
            QCOMPARE(login->host, params.host);
            QCOMPARE(login->port, params.port);
            QCOMPARE(login->password, params.password);
            // The derived parameters name no login entry themselves, so they do not lead on to a
            // further connection.
            QVERIFY(login->loginDatabase.isEmpty());
        }
    }
};

QTEST_GUILESS_MAIN(ConnectionParamsTest)
#include "test_connection_params.moc"
