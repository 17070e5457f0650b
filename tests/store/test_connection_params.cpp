// The connection the settings of config.xml name: several servers with their ports,
// and the pooler that makes statements run unnamed.
#include "core/AppSettings.h"
#include "core/ConfigReader.h"
#include "store/ConnectionParams.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class ConnectionParamsTest : public QObject
{
    Q_OBJECT

private slots:
    void namesSeveralServers_data()
    {
        QTest::addColumn<QString>("hosts");
        QTest::addColumn<QString>("ports");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("port");
        QTest::addColumn<QList<int>>("portList");
        QTest::newRow("one server") << "db1"
                                    << "5432" << true << 5432 << QList<int>();
        QTest::newRow("two servers, one port") << "db1,db2"
                                               << "5433" << true << 5433 << QList<int>();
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
            QVERIFY_THROWS_EXCEPTION(ConvertError, connectionParams(settings));
            return;
        }
        const ConnectionParams params = connectionParams(settings);
        QCOMPARE(params.host, hosts);
        QTEST(params.port, "port");
        QTEST(params.ports, "portList");
    }

    void readsThePooler_data()
    {
        QTest::addColumn<QString>("pooler");
        QTest::addColumn<bool>("unnamed");
        QTest::newRow("none given") << "" << false;
        QTest::newRow("by session") << "session" << false;
        QTest::newRow("by transaction") << "transaction" << true;
        QTest::newRow("by transaction, blanks and capitals") << " Transaction\n" << true;
        // Unnamed statements work behind any pooler and without one.
        QTest::newRow("a word not known") << "statement" << true;
    }

    void readsThePooler()
    {
        QFETCH(QString, pooler);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("config.xml"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("<config><DBHost>db1</DBHost><DBPort>5432</DBPort>"
                                  "<DBMode>local</DBMode><AppPath>/x</AppPath>"
                                  "<DBPooler>%1</DBPooler></config>")
                       .arg(pooler)
                       .toUtf8());
        file.close();
        QTEST(connectionParams(readConfig(path)).unnamedStatements, "unnamed");
    }
};

QTEST_GUILESS_MAIN(ConnectionParamsTest)
#include "test_connection_params.moc"
