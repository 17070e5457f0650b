// Rules of the start-up that need no window: reading config.xml, the port, the
// mode test, centring the main panel and the text of the standard error report.
#include "core/ConfigReader.h"
#include "errors/ErrorText.h"
#include "shell/MainPanel.h"
#include "store/DbError.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Checks the start-up rules that are plain functions, almost all of them from tables. A slot
// ending in _data fills the rows, and Qt Test runs the slot of the same name once per row, which
// fetches its columns by name. The config tests go through real files: writeConfig stores the
// bytes and readConfig parses them, giving either settings or one of two kinds of error. Port,
// mode, panel and error text tests call their function directly with the row's values. The slots
// depend on no order; they share just the temporary folder and the counter for its file names.
class ShellRulesTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Number of the last config file written. Counting up before use gives config1.xml,
    // config2.xml and so on, so no row reads what an earlier one left.
    int m_files = 0;

    // Stores the bytes exactly as given, so a wrong encoding or broken XML reaches the parser
    // unchanged. The returned path lies in m_dir and is valid as long as the test object lives.
    QString writeConfig(const QByteArray& content)
    {
        const QString path = m_dir.filePath(QStringLiteral("config%1.xml").arg(++m_files));
        QFile file(path);
        // QVERIFY leaves a function with a bare return, which does not compile in one that returns
        // a QString. A failed open therefore ends the whole test program.
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
        file.write(content);
        // The QFile is destroyed on return, which flushes and closes it before the caller passes
        // the path to readConfig.
        return path;
    }

private slots:
    // The port stays text in the settings, so its column is a string here; turning it into a
    // number is tested in parsesPort.
    void readsSettings_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("password");

        QTest::newRow("defaults for the optional ones")
            << QByteArray("<c><DBHost>db.local</DBHost><DBPort>5432</DBPort><DBMode>local</DBMode>"
                          "<AppPath>x</AppPath></c>")
            << "db.local"
            << "5432"
            << "englishuser"
            << "dblingotak"
            << "";
        // Blanks around a value survive, as in " h ", and entities are decoded: s&amp;&lt; comes
        // back as s&<.
        QTest::newRow("all given, values untrimmed, root name free")
            << QByteArray("<?xml version=\"1.0\"?><anything><DBHost> h </DBHost><DBPort>1</DBPort>"
                          "<DBMode> local </DBMode><AppPath>p</AppPath><DBUser>u</DBUser>"
                          "<DBName>n</DBName><DBPass>s&amp;&lt;</DBPass></anything>")
            << " h "
            << "1"
            << "u"
            << "n"
            << "s&<";
        // Of the hosts a and b the first is kept. DBUser is empty and DBName holds just a child
        // element; both count as not given and fall back to the default.
        QTest::newRow("first of equal names counts, empty optional keeps default")
            << QByteArray("<c><DBHost>a</DBHost><DBHost>b</DBHost><DBPort>2</DBPort><DBMode>local"
                          "</DBMode><AppPath>p</AppPath><DBUser></DBUser><DBName><x/></DBName></c>")
            << "a"
            << "2"
            << "englishuser"
            << "dblingotak"
            << "";
        QTest::newRow("CDATA and comments")
            << QByteArray("<c><!-- db --><DBHost><![CDATA[h]]></DBHost><DBPort>3</DBPort>"
                          "<DBMode>local</DBMode><AppPath>p</AppPath></c>")
            << "h"
            << "3"
            << "englishuser"
            << "dblingotak"
            << "";
        // The Windows setup writes the settings it is given in UTF-16 with a byte
        // order mark, so that no letter of a password is lost.
        const QString fromSetup = QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<config>\r\n"
            "  <DBHost>db.schule</DBHost>\r\n  <DBPort>5432</DBPort>\r\n"
            "  <DBMode>local</DBMode>\r\n  <AppPath>C:\\Program Files\\Lingotak\\</AppPath>\r\n"
            "  <DBPass>Kennwört&amp;€</DBPass>\r\n</config>\r\n");
        // The bytes FF FE mark UTF-16 with the low byte first; the loop below must write its pairs
        // in that same order.
        QByteArray utf16("\xff\xfe", 2);
        for (const QChar c : fromSetup) {
            // Low byte, then high byte: the euro sign, U+20AC, becomes AC 20. Going by QChar gives
            // one pair for each UTF-16 unit.
            utf16 += char(c.unicode() & 0xff);
            utf16 += char(c.unicode() >> 8);
        }
        QTest::newRow("UTF-16 from the Windows setup") << utf16 << "db.schule"
                                                       << "5432"
                                                       << "englishuser"
                                                       << "dblingotak"
                                                       << "Kennwört&€";
    }

    void readsSettings()
    {
        QFETCH(QByteArray, xml);
        // The same file passes through writeConfig and readConfig once per row; each QTEST below
        // compares one field with the column it names.
        const AppSettings s = readConfig(writeConfig(xml));
        QTEST(s.strDBServer, "host");
        QTEST(s.strDBPort, "port");
        QTEST(s.strDBUser, "user");
        QTEST(s.strDBName, "database");
        QTEST(s.strDBPass, "password");
    }

    void readsOptionalServiceSettings()
    {
        const AppSettings s = readConfig(writeConfig(
            "<c><DBHost>h</DBHost><DBPort>1</DBPort><DBMode>local</DBMode><AppPath>p</AppPath>"
            "<SMTPHost>mail</SMTPHost><SMTPPort>2525</SMTPPort><SMTPUser>u</SMTPUser>"
            "<SMTPPass>pw</SMTPPass><MailFrom>a@b</MailFrom><MailTo>c@d</MailTo>"
            "<VerifyBaseURL>http://127.0.0.1:8080</VerifyBaseURL></c>"));
        QCOMPARE(s.SMTPHost, QStringLiteral("mail"));
        // Unlike the database port, this one is already a number when readConfig returns.
        QCOMPARE(s.SMTPPort, 2525);
        QCOMPARE(s.SMTPPass, QStringLiteral("pw"));
        QCOMPARE(s.MailTo, QStringLiteral("c@d"));
        QCOMPARE(s.VerifyBaseURL, QStringLiteral("http://127.0.0.1:8080"));
        // The file above names no demonstration account, so these two values are defaults.
        QCOMPARE(s.DemoUser, QStringLiteral("Demo"));
        QCOMPARE(s.DemoPass, QStringLiteral("Kuvo"));
    }

    // Well-formed XML whose required settings are missing or unusable. It must raise
    // ConfigInvalid, not the XmlError used for files that cannot be parsed.
    void rejectsBrokenRequiredSettings_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::newRow("AppPath missing")
            << QByteArray("<c><DBHost>h</DBHost><DBPort>1</DBPort><DBMode>local</DBMode></c>");
        QTest::newRow("AppPath empty") << QByteArray(
            "<c><DBHost>h</DBHost><DBPort>1</DBPort><DBMode>local</DBMode><AppPath/></c>");
        // A setting with a child element has no value of its own, even though the text h stands
        // inside that child.
        QTest::newRow("DBHost with children")
            << QByteArray("<c><DBHost><x>h</x></DBHost><DBPort>1</DBPort><DBMode>local</"
                          "DBMode><AppPath>p</AppPath></c>");
        // Settings count only as direct children of the root; the reader must not search deeper
        // for them.
        QTest::newRow("settings one level too deep")
            << QByteArray("<c><s><DBHost>h</DBHost><DBPort>1</DBPort><DBMode>local</"
                          "DBMode><AppPath>p</AppPath></s></c>");
        QTest::newRow("only a root") << QByteArray("<c/>");
    }

    void rejectsBrokenRequiredSettings()
    {
        QFETCH(QByteArray, xml);
        QVERIFY_THROWS_EXCEPTION(ConfigInvalid, readConfig(writeConfig(xml)));
    }

    // These files must fail with XmlError before their settings are judged. Several lack required
    // settings as well, so a reader that let them through would raise ConfigInvalid and the row
    // would fail.
    void rejectsUnreadableXml_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::newRow("not XML") << QByteArray("DBHost=localhost");
        QTest::newRow("unclosed") << QByteArray("<c><DBHost>h</DBHost>");
        QTest::newRow("empty file") << QByteArray();
        // Two MiB of blanks inside a root is well-formed XML, so it is the size that has to turn
        // it away.
        QTest::newRow("huge") << ("<c>" + QByteArray(2 * 1024 * 1024, ' ') + "</c>");
        // Each entity repeats the one before about twenty times, so a few hundred bytes would grow
        // to millions of characters in DBHost. The reader has to stop this instead of expanding
        // it.
        QTest::newRow("entity bomb") << QByteArray(
            "<!DOCTYPE c [<!ENTITY a "
            "\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">"
            "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
            "<!ENTITY d \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
            "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">]>"
            "<c><DBHost>&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;</DBHost></c>");
    }

    void rejectsUnreadableXml()
    {
        QFETCH(QByteArray, xml);
        QVERIFY_THROWS_EXCEPTION(XmlError, readConfig(writeConfig(xml)));
    }

    // Deep nesting in an element the reader does not know must do no harm. Code that calls itself
    // once per level could run out of stack at 100,000 levels. The file is about 700,000 bytes,
    // well below the 2 MiB that rejectsUnreadableXml expects to be refused.
    void toleratesDeepNesting()
    {
        QByteArray deep =
            "<c><DBHost>h</DBHost><DBPort>1</DBPort><DBMode>local</DBMode><AppPath>p</AppPath><x>";
        // All the opening tags come first and all the closing tags after them; pairs written in
        // one loop would be siblings, not levels.
        for (int i = 0; i < 100000; ++i)
            deep += "<n>";
        for (int i = 0; i < 100000; ++i)
            deep += "</n>";
        deep += "</x></c>";
        QCOMPARE(readConfig(writeConfig(deep)).strDBServer, QStringLiteral("h"));
    }

    // A file that cannot be opened is reported like one that cannot be parsed, so callers have one
    // error type for both. writeConfig never uses the name none.xml.
    void missingFileIsAnXmlError()
    {
        QVERIFY_THROWS_EXCEPTION(XmlError, readConfig(m_dir.filePath(QStringLiteral("none.xml"))));
    }

    // Just plain decimal digits pass; nothing is trimmed. In the invalid rows the port column is a
    // filler that is not compared.
    void parsesPort_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("port");
        QTest::newRow("plain") << "5432" << true << 5432;
        QTest::newRow("letters inside") << "54x2" << false << 0;
        QTest::newRow("blank around") << " 5432" << false << 0;
        QTest::newRow("line feed after") << "5432\n" << false << 0;
        QTest::newRow("hex") << "0x10" << false << 0;
        // 99999999999 exceeds 2147483647, the largest 32-bit int, and must raise an error rather
        // than wrap round to some other port.
        QTest::newRow("too big for 32 bits") << "99999999999" << false << 0;
    }

    void parsesPort()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        if (!valid) {
            QVERIFY_THROWS_EXCEPTION(ConvertError, parsePort(text));
            return;
        }
        QTEST(parsePort(text), "port");
    }

    // Host and port may each be a comma-separated list. The port list is filled when several ports
    // are given and stays empty for a single one, which then serves all hosts.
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
        // The first entry also becomes the single port. The blank after the comma is accepted
        // here, although parsePort refuses " 5432" on its own.
        QTest::newRow("two servers, a port each")
            << "db1,db2"
            << "5432, 5433" << true << 5432 << QList<int>{5432, 5433};
        // One bad entry rejects the whole setting, even though 5432 before it is valid.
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
        // The host list is handed on as one string with its commas; only the ports are taken
        // apart.
        QCOMPARE(params.host, hosts);
        QTEST(params.port, "port");
        QTEST(params.ports, "portList");
    }

    // A pooler that works by transaction may give each transaction another server connection,
    // where a statement prepared by name earlier does not exist. Hence unnamed statements for that
    // setting; an empty value or "session" keeps named ones.
    void readsThePooler_data()
    {
        QTest::addColumn<QString>("pooler");
        QTest::addColumn<bool>("unnamed");
        QTest::newRow("none given") << "" << false;
        QTest::newRow("by session") << "session" << false;
        QTest::newRow("by transaction") << "transaction" << true;
        // Blanks and case are ignored here, unlike in isLocalMode, which ignores blanks but not
        // case.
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
        // The file object lives until the end of the test, so it must be closed here; otherwise
        // readConfig could find the text still in the write buffer.
        file.close();
        QTEST(connectionParams(readConfig(path)).unnamedStatements, "unnamed");
    }

    void testsLocalMode_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("local");
        QTest::newRow("exact") << "local" << true;
        QTest::newRow("blanks and control characters around") << " \tlocal\r\n" << true;
        QTest::newRow("capital L") << "Local" << false;
        QTest::newRow("other word") << "remote" << false;
    }

    void testsLocalMode()
    {
        QFETCH(QString, mode);
        QTEST(isLocalMode(mode), "local");
    }

    // The origin is half the difference between the monitor and a panel of 1024 by 768: for
    // 1366x768 that is (1366 - 1024) / 2 = 171 and 0. Halves go to the even neighbour, so 1.5
    // gives 2 but 0.5 gives 0. The rows with odd sizes tell this apart from cutting off and from
    // rounding halves up.
    void centresPanel_data()
    {
        QTest::addColumn<QSize>("monitor");
        QTest::addColumn<QPoint>("origin");
        QTest::newRow("1366x768") << QSize(1366, 768) << QPoint(171, 0);
        QTest::newRow("1280x1024") << QSize(1280, 1024) << QPoint(128, 128);
        QTest::newRow("1920x1080") << QSize(1920, 1080) << QPoint(448, 156);
        QTest::newRow("1.5 rounds to 2") << QSize(1027, 771) << QPoint(2, 2);
        QTest::newRow("0.5 rounds to 0") << QSize(1025, 769) << QPoint(0, 0);
        QTest::newRow("-1.5 rounds to -2") << QSize(1021, 765) << QPoint(-2, -2);
        QTest::newRow("-0.5 rounds to 0") << QSize(1023, 767) << QPoint(0, 0);
        // A monitor that is too small gives a negative origin, (800 - 1024) / 2 = -112. It is not
        // raised to 0, so the panel stays centred and overlaps on both sides.
        QTest::newRow("smaller than the panel") << QSize(800, 600) << QPoint(-112, -84);
    }

    void centresPanel()
    {
        QFETCH(QSize, monitor);
        QTEST(centredPanelOrigin(monitor), "origin");
    }

    // A full stop is added after a letter or a colon, but not after a full stop, an exclamation
    // mark, a closing bracket or a blank. An empty text gets none.
    void formatsErrorReport_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("inner");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter gets a full stop") << "Verbindung verloren"
                                                 << ""
                                                 << "Verbindung verloren.";
        QTest::newRow("full stop kept") << "Fertig."
                                        << ""
                                        << "Fertig.";
        QTest::newRow("exclamation mark kept") << "Achtung!"
                                               << ""
                                               << "Achtung!";
        QTest::newRow("closing bracket kept") << "Fehler (42)"
                                              << ""
                                              << "Fehler (42)";
        QTest::newRow("trailing blank kept") << "Fehler "
                                             << ""
                                             << "Fehler ";
        QTest::newRow("colon gets a full stop") << "Fehler:"
                                                << ""
                                                << "Fehler:.";
        QTest::newRow("empty stays empty") << ""
                                           << ""
                                           << "";
        // A non-empty inner text replaces the message altogether, and the full stop rule then
        // applies to the inner text.
        QTest::newRow("inner text wins") << "außen"
                                         << "innen"
                                         << "innen.";
    }

    void formatsErrorReport()
    {
        QFETCH(QString, message);
        QFETCH(QString, inner);
        QTEST(standardErrorText(DbError(message, inner)), "shown");
    }

    // The program's own errors are named without a namespace, the standard one with std::. An
    // exception that is no DbError has no inner text, so its what() text is shown, with the full
    // stop added.
    void namesErrorClasses()
    {
        QCOMPARE(errorClassName(DbError(QStringLiteral("x"))), QStringLiteral("DbError"));
        QCOMPARE(errorClassName(ConvertError(QStringLiteral("x"))), QStringLiteral("ConvertError"));
        QCOMPARE(errorClassName(std::runtime_error("x")), QStringLiteral("std::runtime_error"));
        QCOMPARE(standardErrorText(std::runtime_error("plain")), QStringLiteral("plain."));
    }
};

// Starts the tests with a QCoreApplication, so they run without a display; a test that needs a
// widget cannot go in this class.
QTEST_GUILESS_MAIN(ShellRulesTest)
#include "test_shell_rules.moc"
