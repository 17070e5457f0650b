// A lost answer to COMMIT: lingotak-admin looks on a new connection whether its
// change was stored, reports that truthfully, and keeps the login sheet and the
// sounds of a stored change.
#include "AdminFixture.h"
#include "support/FaultProxy.h"

#include <QDir>
#include <QRegularExpression>
#include <QTest>

// Each data row runs the real tool through a proxy that swallows the reply to COMMIT, while
// count() and the triggers use the fixture's own connection. The proxy therefore blinds only the
// tool, and the test still sees what the database holds.
class AdminCommitTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<AdminFixture> m_fx;
    std::unique_ptr<FaultProxy> m_proxy;
    QString m_config;

    // The table name is pasted into the SQL because a placeholder cannot stand for an identifier,
    // so pass only fixed names.
    int count(const QString& table)
    {
        return m_fx->db()
            .query(QStringLiteral("SELECT count(*) AS n FROM %1").arg(table))
            .integer(QStringLiteral("n"));
    }

    // Walks subfolders too and returns bare file names without their paths. Hidden entries are
    // included, so a leftover temporary file counts as a file; an empty folder leaves no trace in
    // the result.
    QStringList filesIn(const QString& folder)
    {
        QStringList files;
        QDir dir(folder);
        for (const QFileInfo& f :
             dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
            if (f.isDir())
                files += filesIn(f.filePath());
            else
                files += f.fileName();
        }
        return files;
    }

private slots:
    void initTestCase()
    {
        m_fx = std::make_unique<AdminFixture>(QStringLiteral("admincommit"));
        const ConnectionParams p = m_fx->db().adminToolParams();
        // Must exist before the configuration is written, because its port goes into DBPort there.
        m_proxy = std::make_unique<FaultProxy>(p.host, quint16(p.port));
        // Names the real host and database but the proxy's port. The values are escaped so that a
        // & or < in a password keeps the XML well-formed.
        m_config = m_fx->write(
            QStringLiteral("proxied.xml"),
            QStringLiteral("<?xml version=\"1.0\"?>\n<config><DBHost>%1</DBHost><DBPort>%2"
                           "</DBPort><DBMode>local</DBMode><AppPath>x</AppPath><DBUser>%3"
                           "</DBUser><DBName>%4</DBName><DBPass>%5</DBPass></config>\n")
                .arg(p.host)
                .arg(m_proxy->port())
                .arg(p.user.toHtmlEscaped(), p.database.toHtmlEscaped(), p.password.toHtmlEscaped())
                .toUtf8());
        // Refuses a change when it is committed, after every statement of it went well.
        m_fx->db().run(QStringLiteral(
            "CREATE FUNCTION lt_refuse_at_commit() RETURNS trigger LANGUAGE plpgsql AS "
            "$$ BEGIN RAISE EXCEPTION 'refused at commit'; END $$"));
    }

    void init()
    {
        // The checks count whole tables, so rows left by an earlier data row would spoil them. The
        // token table is emptied for the same reason: exactly one or no token is expected per run.
        m_fx->db().clear();
        m_fx->db().run(QStringLiteral("TRUNCATE admin_commit_token"));
        m_proxy->pass();
    }

    void cleanup()
    {
        // Dropped here and not at the end of the test, because a failing QVERIFY returns from the
        // test at once and the trigger would then refuse the next row's change.
        m_fx->db().run(
            QStringLiteral("DROP TRIGGER IF EXISTS lt_refuse_at_commit ON admin_commit_token"));
    }

    void lostCommitAnswerIsReportedTruthfully_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("stored"); // the server commits the change
        QTest::newRow("klasse anlegen, stored") << "klasse" << true;
        QTest::newRow("klasse anlegen, refused at commit") << "klasse" << false;
        QTest::newRow("uebung anlegen, stored") << "uebung" << true;
        QTest::newRow("uebung anlegen, refused at commit") << "uebung" << false;
    }

    void lostCommitAnswerIsReportedTruthfully()
    {
        QFETCH(QString, command);
        QFETCH(bool, stored);
        // Being deferred, the trigger fires at COMMIT: the INSERT itself succeeds and the error is
        // part of the very reply that the proxy drops. The tool gets the same silence in both
        // cases.
        if (!stored)
            m_fx->db().run(
                QStringLiteral("CREATE CONSTRAINT TRIGGER lt_refuse_at_commit AFTER INSERT ON "
                               "admin_commit_token DEFERRABLE INITIALLY DEFERRED FOR EACH ROW "
                               "EXECUTE FUNCTION lt_refuse_at_commit()"));
        // One folder per data row, so that filesIn() never finds the files of another row.
        const QString folder = m_fx->path(QStringLiteral("out-") + QTest::currentDataTag());
        QVERIFY(QDir().mkpath(folder));
        const bool klasse = command == QStringLiteral("klasse");
        const QString list =
            klasse ? m_fx->write(QStringLiteral("7c.csv"), "Vorname;Nachname\nJana;Groß\nMax;Neu\n")
                   : m_fx->write(QStringLiteral("tiere.csv"),
                                 "Deutsch,Englisch\nHund,dog\nKatze,cat\n");

        // dropped() keeps counting across the data rows, so only the difference belongs to this
        // run.
        const int droppedBefore = m_proxy->dropped();
        m_proxy->dropReplyTo("COMMIT");
        const AdminRun run = m_fx->run(
            {command, QStringLiteral("anlegen"), list, QStringLiteral("--ordner"), folder},
            m_config);
        QCOMPARE(m_proxy->dropped() - droppedBefore, 1); // the answer to COMMIT, and only it
        const QStringList files = filesIn(folder);
        if (stored) {
            QVERIFY2(run.exitCode == 0, qPrintable(run.err));
            QVERIFY2(!run.err.contains(QStringLiteral("nichts gespeichert")), qPrintable(run.err));
            if (klasse) {
                QVERIFY2(run.out.contains(QStringLiteral("2 neue Konten angelegt")),
                         qPrintable(run.out));
                QCOMPARE(count(QStringLiteral("usr_data")), 2);
                QCOMPARE(files.filter(QStringLiteral("Zugangsdaten")).size(), 2);
            } else {
                QVERIFY2(run.out.contains(QRegularExpression(QStringLiteral("Code: [A-Z0-9]{5}"))),
                         qPrintable(run.out));
                QCOMPARE(count(QStringLiteral("lesson_to_code")), 1);
                QCOMPARE(count(QStringLiteral("word_exercise")), 2);
                // Two words with two sounds each.
                QCOMPARE(files.filter(QStringLiteral(".mp3")).size(), 4);
            }
            // The token is committed together with the change: one row after a stored change, none
            // after a refused one.
            QCOMPARE(count(QStringLiteral("admin_commit_token")), 1);
        } else {
            QVERIFY(run.exitCode != 0);
            QVERIFY2(run.err.contains(QStringLiteral("zurückgenommen")), qPrintable(run.err));
            QVERIFY2(run.err.contains(QStringLiteral("Es wurde nichts gespeichert.")),
                     qPrintable(run.err));
            QCOMPARE(count(QStringLiteral("usr_data")), 0);
            QCOMPARE(count(QStringLiteral("lesson_to_code")), 0);
            QCOMPARE(count(QStringLiteral("word_exercise")), 0);
            QCOMPARE(count(QStringLiteral("admin_commit_token")), 0);
            // Files made before the COMMIT must be gone as well once the change turns out not to
            // be stored.
            QCOMPARE(files, QStringList());
        }
    }
};

QTEST_GUILESS_MAIN(AdminCommitTest)
#include "test_admin_commit.moc"
