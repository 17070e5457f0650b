// Reading config.xml: required and optional settings, broken and unreadable files,
// the port as a plain number and the mode test.
#include "core/ConfigReader.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Checks how readConfig() turns a config file into AppSettings, and the two helpers parsePort()
// and isLocalMode(). The file tests put their XML on disk through writeConfig() and read it back
// from there, so encoding and size are tested as they occur in real files. Three exceptions are
// kept apart: XmlError for a file that cannot be read as XML, ConfigInvalid for one that can but
// lacks a required setting, and ConvertError for a port that is not a plain number.
class ConfigRulesTest : public QObject
{
    Q_OBJECT

private:
    // The directory and the files in it are removed when the test object is destroyed.
    QTemporaryDir m_dir;
    // Counts up with each file written, giving config1.xml, config2.xml and so on, so no test
    // reads what another one wrote.
    int m_files = 0;

    QString writeConfig(const QByteArray& content)
    {
        const QString path = m_dir.filePath(QStringLiteral("config%1.xml").arg(++m_files));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
        // The file is closed, and its buffer written out, when "file" goes out of scope on return;
        // a reader that opens the path afterwards sees the whole content.
        file.write(content);
        return path;
    }

private slots:
    void readsSettings_data()
    {
        // The values in each row must follow the order of these columns.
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
        // Blanks inside a value are kept, entities are resolved ("s&amp;&lt;" becomes "s&<"), and
        // the name of the root element does not matter.
        QTest::newRow("all given, values untrimmed, root name free")
            << QByteArray("<?xml version=\"1.0\"?><anything><DBHost> h </DBHost><DBPort>1</DBPort>"
                          "<DBMode> local </DBMode><AppPath>p</AppPath><DBUser>u</DBUser>"
                          "<DBName>n</DBName><DBPass>s&amp;&lt;</DBPass></anything>")
            << " h "
            << "1"
            << "u"
            << "n"
            << "s&<";
        // DBName holds only a child element and no text of its own, so it counts as empty, just
        // like DBUser, and both keep their defaults.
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
        // The byte order mark for little-endian UTF-16. The length is passed explicitly because
        // the bytes are data and not text.
        QByteArray utf16("\xff\xfe", 2);
        for (const QChar c : fromSetup) {
            // The low byte goes first, to match the mark: the euro sign, U+20AC, becomes AC 20.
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
        const AppSettings s = readConfig(writeConfig(xml));
        // QTEST compares with the column of that name in the current row. The port is still text
        // at this stage; parsePort() is what makes a number of it.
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
        // Unlike DBPort, this setting is already a number in AppSettings.
        QCOMPARE(s.SMTPPort, 2525);
        QCOMPARE(s.SMTPPass, QStringLiteral("pw"));
        QCOMPARE(s.MailTo, QStringLiteral("c@d"));
        QCOMPARE(s.VerifyBaseURL, QStringLiteral("http://127.0.0.1:8080"));
        // The file above does not mention the demo login, so these two are the built-in defaults.
        QCOMPARE(s.DemoUser, QStringLiteral("Demo"));
        QCOMPARE(s.DemoPass, QStringLiteral("Kuvo"));
    }

    void rejectsBrokenRequiredSettings_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::newRow("AppPath missing")
            << QByteArray("<c><DBHost>h</DBHost><DBPort>1</DBPort><DBMode>local</DBMode></c>");
        // A required setting that is present but empty is refused just like a missing one, whereas
        // an empty optional one falls back to its default.
        QTest::newRow("AppPath empty") << QByteArray(
            "<c><DBHost>h</DBHost><DBPort>1</DBPort><DBMode>local</DBMode><AppPath/></c>");
        // Text inside a child element does not count as the value of DBHost.
        QTest::newRow("DBHost with children")
            << QByteArray("<c><DBHost><x>h</x></DBHost><DBPort>1</DBPort><DBMode>local</"
                          "DBMode><AppPath>p</AppPath></c>");
        // Settings are looked for directly below the root and not deeper.
        QTest::newRow("settings one level too deep")
            << QByteArray("<c><s><DBHost>h</DBHost><DBPort>1</DBPort><DBMode>local</"
                          "DBMode><AppPath>p</AppPath></s></c>");
        // This is well-formed XML, so the complaint must be about the settings and not about the
        // file.
        QTest::newRow("only a root") << QByteArray("<c/>");
    }

    void rejectsBrokenRequiredSettings()
    {
        QFETCH(QByteArray, xml);
        QVERIFY_THROWS_EXCEPTION(ConfigInvalid, readConfig(writeConfig(xml)));
    }

    void rejectsUnreadableXml_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::newRow("not XML") << QByteArray("DBHost=localhost");
        QTest::newRow("unclosed") << QByteArray("<c><DBHost>h</DBHost>");
        QTest::newRow("empty file") << QByteArray();
        // Well-formed, but 2,097,159 bytes long: the size alone has to be reason enough to refuse
        // it.
        QTest::newRow("huge") << ("<c>" + QByteArray(2 * 1024 * 1024, ' ') + "</c>");
        // Each entity repeats the one before it 20 times and DBHost uses the last one 10 times, so
        // 20 x 20 x 20 x 10 = 80,000 copies of the first text would come out of a tiny file. It
        // must be refused, not expanded.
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

    void toleratesDeepNesting()
    {
        // A reader that called itself once per level could run out of stack at 100,000 levels. The
        // text stays near 700,000 bytes, well below the "huge" row, so it is the depth that is
        // tested; the unknown element x is simply passed over.
        QByteArray deep =
            "<c><DBHost>h</DBHost><DBPort>1</DBPort><DBMode>local</DBMode><AppPath>p</AppPath><x>";
        for (int i = 0; i < 100000; ++i)
            deep += "<n>";
        for (int i = 0; i < 100000; ++i)
            deep += "</n>";
        deep += "</x></c>";
        QCOMPARE(readConfig(writeConfig(deep)).strDBServer, QStringLiteral("h"));
    }

    void missingFileIsAnXmlError()
    {
        // writeConfig() never uses this name, so the file cannot exist.
        QVERIFY_THROWS_EXCEPTION(XmlError, readConfig(m_dir.filePath(QStringLiteral("none.xml"))));
    }

    void parsesPort_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        // Rows that are not valid carry 0 here only to fill the column; parsesPort() returns
        // before reading it.
        QTest::addColumn<int>("port");
        QTest::newRow("plain") << "5432" << true << 5432;
        QTest::newRow("letters inside") << "54x2" << false << 0;
        // Nothing is trimmed from a port, neither a blank before it nor a line feed after it,
        // although number parsers often let such things pass.
        QTest::newRow("blank around") << " 5432" << false << 0;
        QTest::newRow("line feed after") << "5432\n" << false << 0;
        QTest::newRow("hex") << "0x10" << false << 0;
        // Must be reported as an error and not wrap round to some smaller number, as the largest
        // value in 32 bits is 4,294,967,295.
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

    void testsLocalMode_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("local");
        QTest::newRow("exact") << "local" << true;
        // Here surrounding blanks, tabs and line ends are ignored, in contrast to the port. The
        // word itself must match exactly, including its case, as the next row shows.
        QTest::newRow("blanks and control characters around") << " \tlocal\r\n" << true;
        QTest::newRow("capital L") << "Local" << false;
        QTest::newRow("other word") << "remote" << false;
    }

    void testsLocalMode()
    {
        QFETCH(QString, mode);
        QTEST(isLocalMode(mode), "local");
    }
};

QTEST_GUILESS_MAIN(ConfigRulesTest)
#include "test_config_rules.moc"
