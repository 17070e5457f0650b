// Start-up of the real main window: configuration outcomes, the connection loop,
// the sound folder and the single-instance marker.
#include "errors/LtError.h"
#include "exercise/PracticeRecords.h"
#include "exercise/libZorvUser.h"
#include "shell/Connection.h"
#include "shell/SingleInstance.h"
#include "shell/Startup.h"
#include "shell/TfrmZorvUserMain.h"
#include "store/DbError.h"
#include "support/MainControls.h"
#include "support/Ports.h"
#include "support/RecordingMessages.h"
#include "support/TestDatabase.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <csignal>

namespace {

// Runs the real start-up against a test database, with temporary folders in the roles of program,
// data and marker folder. In most cases config() and programFolder() write a config.xml, start()
// shows the window, calls FormShow and waits for the connection tries to end, and the test then
// reads the window's state and the recorded messages. The other cases build Startup themselves
// because they look at its constructor, an exception or a single control. A RecordingMessages has
// to exist before Startup is built, as the marker warnings are already there when the constructor
// returns.
const QString ConfigProblem = QStringLiteral("Problem mit der config.xml");

} // namespace

// The marker folder is shared by the cases, so each Startup using it has to be gone before the
// next case begins; one left alive would make later ones look like second instances. Locals on the
// stack see to that.
class StartupTest : public QObject
{
    Q_OBJECT

private:
    // Filled by initTestCase. config() and serverPort() dereference it, so they cannot be used
    // before that.
    std::unique_ptr<TestDatabase> m_db;
    QTemporaryDir m_dataDir; // holds Zorvik-LT/Sound/
    // Keeps the markers of these cases apart from the one in the user's own place; the local data
    // folder is created below it as well.
    QTemporaryDir m_markers;

    // A program folder with the given config.xml (none when content is null).
    std::unique_ptr<QTemporaryDir> programFolder(const QByteArray& content)
    {
        // The caller has to keep the returned pointer for as long as the program folder is needed,
        // since the folder is deleted along with it.
        auto dir = std::make_unique<QTemporaryDir>();
        // Null and empty differ here: QByteArray() writes no file, while a non-null empty array
        // would write an empty one.
        if (!content.isNull()) {
            QFile file(dir->filePath(QStringLiteral("config.xml")));
            file.open(QIODevice::WriteOnly);
            file.write(content);
        }
        return dir;
    }

    // The port is text so that a case can pass something like "54x2". A null appPath leaves the
    // AppPath element out altogether, which is not the same as writing an empty one.
    QByteArray config(const QString& port, const QString& mode = QStringLiteral("local"),
                      const QString& appPath = QStringLiteral("/opt/lingotak")) const
    {
        const ConnectionParams p = m_db->params();
        QString xml =
            QStringLiteral("<config><DBHost>%1</DBHost><DBPort>%2</DBPort><DBMode>%3</DBMode>")
                .arg(p.host, port, mode);
        if (!appPath.isNull())
            xml += QStringLiteral("<AppPath>%1</AppPath>").arg(appPath);
        // The password is escaped because a character such as & or < would break the XML: a&b is
        // written as a&amp;b.
        xml += QStringLiteral("<DBUser>%1</DBUser><DBName>%2</DBName><DBPass>%3</DBPass></config>")
                   .arg(p.user, p.database, p.password.toHtmlEscaped());
        return xml.toUtf8();
    }

    QString serverPort() const { return QString::number(m_db->params().port); }

    // Runs FormShow of a fresh main window whose program folder is `folder`.
    struct Started
    {
        // Held by pointer, so returning Started from start() moves only the pointer and references
        // to the window stay valid.
        std::unique_ptr<Startup> startup;
        TfrmZorvUserMain& main() { return startup->mainWindow(); }
    };
    Started start(const QTemporaryDir& folder)
    {
        Started s{std::make_unique<Startup>(m_markers.path())};
        // Keeps show() from running FormShow on its own, so that the explicit call below is the
        // one under test.
        s.main().setRunFormShowOnFirstShow(false);
        // Must be set before FormShow, which looks for config.xml there. The path is given with
        // its closing slash.
        s.main().ctx.session.strDataPath = folder.path() + u'/';
        s.main().show();
        // Focus needs an active window; without this, QApplication::focusWidget() could be null in
        // the case that checks where the cursor stands.
        QApplication::setActiveWindow(&s.main());
        s.main().FormShow();
        // The connection's tries run aside from the window; each case looks at their end.
        QTest::qWaitFor([&s] { return !s.main().connecting(); }, 120000);
        return s;
    }

private slots:
    void initTestCase()
    {
        m_db = std::make_unique<TestDatabase>(QStringLiteral("startup"));
        QVERIFY(QDir().mkpath(m_dataDir.filePath(QStringLiteral("Zorvik-LT/Sound"))));
        // The test's own folder comes first, so its Sound folder is found before one installed
        // under /usr/share.
        qputenv("XDG_DATA_DIRS", (m_dataDir.path() + QStringLiteral(":/usr/share")).toUtf8());
    }

    void connectsWithAGoodConfiguration()
    {
        RecordingMessages messages;
        auto folder = programFolder(config(serverPort()));
        Started s = start(*folder);
        QVERIFY(messages.shown.isEmpty());
        QVERIFY(s.main().ctx.ZConn.isOpen());
        QCOMPARE(s.main().failedConnectAttempts(), 0);
        QVERIFY(!s.main().terminationRequested());
        QCOMPARE(QApplication::focusWidget(), MainControls(s.main()).txtUserFirstName);
        QCOMPARE(s.main().ctx.session.SoundPfad,
                 m_dataDir.path() + QStringLiteral("/Zorvik-LT/Sound/"));
        QCOMPARE(s.main().ctx.session.Programmversion, 3);
        QVERIFY(MainControls(s.main()).grpBoxLogin->isVisible());
        QVERIFY(!MainControls(s.main()).grpBoxCode->isVisible());
        QVERIFY(MainControls(s.main()).ABtnBeenden->isVisible());
    }

    // No row expects a sound folder, so each of these problems ends FormShow before that step.
    // They differ in termination: "Local" brings the same message as a missing file, because the
    // mode is compared with its case, but the program stays open.
    void reportsConfigurationProblems_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("terminates");
        QTest::addColumn<bool>("soundFolderSet");

        QTest::newRow("no config.xml") << QByteArray() << ConfigProblem << true << false;
        QTest::newRow("AppPath missing") << config(serverPort(), QStringLiteral("local"), QString())
                                         << ConfigProblem << true << false;
        QTest::newRow("DBMode with capital L")
            << config(serverPort(), QStringLiteral("Local")) << ConfigProblem << false << false;
        QTest::newRow("port not a number")
            << config(QStringLiteral("54x2"))
            << QStringLiteral("Keine Datenverbindung möglich\r\nException class name = ConvertError"
                              "\r\n177-Exception message = '54x2' ist kein gültiger Integerwert")
            << true << false;
        // Both values are wrong here, and the single message expected is the one about the port:
        // the conversion comes before the check of the mode.
        QTest::newRow("port not a number beats the wrong mode")
            << config(QStringLiteral("54x2"), QStringLiteral("remote"))
            << QStringLiteral("Keine Datenverbindung möglich\r\nException class name = ConvertError"
                              "\r\n177-Exception message = '54x2' ist kein gültiger Integerwert")
            << true << false;
    }

    void reportsConfigurationProblems()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        QFETCH(bool, terminates);
        QFETCH(bool, soundFolderSet);
        RecordingMessages messages;
        auto folder = programFolder(content.isEmpty() ? QByteArray() : content);
        Started s = start(*folder);
        // Compares the whole list, so a second message after the right one would fail as well.
        QCOMPARE(messages.texts(), QStringList{message});
        QCOMPARE(messages.shown.first().kind, MessageKind::Plain);
        QCOMPARE(s.main().terminationRequested(), terminates);
        QVERIFY(!s.main().ctx.ZConn.isOpen());
        QCOMPARE(!s.main().ctx.session.SoundPfad.isEmpty(), soundFolderSet);
    }

    // Calls FormShow directly instead of through start(), because the exception has to be caught
    // around that very call. The empty server setting shows that nothing from the broken file was
    // taken over.
    void unreadableXmlEndsTheHandlerWithAnError()
    {
        RecordingMessages messages;
        auto folder = programFolder("<config><DBHost>");
        Startup startup(m_markers.path());
        TfrmZorvUserMain& main = startup.mainWindow();
        main.ctx.session.strDataPath = folder->path() + u'/';
        QVERIFY_THROWS_EXCEPTION(XmlError, main.FormShow());
        QVERIFY(!main.terminationRequested());
        QVERIFY(main.ctx.session.SoundPfad.isEmpty());
        QVERIFY(main.ctx.settings.strDBServer.isEmpty());
    }

    // The test server offers no TLS: a mode that insists on it must keep the
    // program from connecting, so the setting is known to reach the client library.
    void tlsSettingsReachTheConnection_data()
    {
        QTest::addColumn<QString>("tls");
        QTest::addColumn<bool>("connects");
        // "prefer" connects because it falls back to an unencrypted connection when the server
        // offers no TLS; "require" and "verify-full" allow no such fallback. An unknown mode must
        // fail too and not quietly count as one of the lax ones.
        QTest::newRow("disable") << QStringLiteral("<DBSSLMode>disable</DBSSLMode>") << true;
        QTest::newRow("prefer") << QStringLiteral("<DBSSLMode>prefer</DBSSLMode>") << true;
        QTest::newRow("require") << QStringLiteral("<DBSSLMode>require</DBSSLMode>") << false;
        QTest::newRow("verify-full") << QStringLiteral("<DBSSLMode>verify-full</DBSSLMode>"
                                                       "<DBSSLRootCert>/nonexistent/root.crt"
                                                       "</DBSSLRootCert>")
                                     << false;
        QTest::newRow("unknown mode")
            << QStringLiteral("<DBSSLMode>sometimes</DBSSLMode>") << false;
    }

    void tlsSettingsReachTheConnection()
    {
        QFETCH(QString, tls);
        QFETCH(bool, connects);
        RecordingMessages messages;
        QByteArray xml = config(serverPort());
        // Puts the extra elements inside the root, after DBPass: ...</DBPass></config> becomes
        // ...</DBPass><DBSSLMode>require</DBSSLMode></config>.
        xml.replace("</config>", tls.toUtf8() + "</config>");
        auto folder = programFolder(xml);
        Started s = start(*folder);
        QCOMPARE(s.main().ctx.ZConn.isOpen(), connects);
        // A TLS failure is handled like an unreachable server: the tries are used up to the limit
        // and no message appears.
        QCOMPARE(s.main().failedConnectAttempts(), connects ? 0 : Connection::MaxAttempts);
        QVERIFY(messages.shown.isEmpty());
    }

    void refusingServerGetsTwentySilentAttempts()
    {
        // Nothing listens there: every attempt is refused.
        const QString refusingPort = QString::number(closedPort());

        RecordingMessages messages;
        auto folder = programFolder(config(refusingPort));
        Started s = start(*folder);
        QCOMPARE(s.main().failedConnectAttempts(), Connection::MaxAttempts);
        QVERIFY(messages.shown.isEmpty());
        QVERIFY(!s.main().terminationRequested());
        QVERIFY(!s.main().ctx.ZConn.isOpen());
        // Start-up goes on after the last failed try: the sound folder is still looked up and the
        // login stays usable.
        QVERIFY(!s.main().ctx.session.SoundPfad.isEmpty());
        QVERIFY(MainControls(s.main()).grpBoxLogin->isEnabled());
        // The first query tries again and reports the connection error itself.
        QVERIFY_THROWS_EXCEPTION(DbConnectionError,
                                 s.main().ctx.ZConn.exec(QStringLiteral("SELECT 1")));
    }

    void missingSoundFolderIsReported()
    {
        const QByteArray saved = qgetenv("XDG_DATA_DIRS");
        QTemporaryDir empty;
        qputenv("XDG_DATA_DIRS", empty.path().toUtf8());
        RecordingMessages messages;
        auto folder = programFolder(config(serverPort()));
        Started s = start(*folder);
        // Restored before the checks, because a failing QCOMPARE leaves the function at once and
        // later cases would then run without their sound folder.
        qputenv("XDG_DATA_DIRS", saved);
        QCOMPARE(messages.texts(), QStringList{QStringLiteral("Keine Sounddateien gefunden")});
        // Missing sounds cost only this message; the connection is made and the program stays
        // open.
        QVERIFY(s.main().ctx.ZConn.isOpen());
        QVERIFY(!s.main().terminationRequested());
    }

    void secondInstanceWarnsAndClosesItself()
    {
        SingleInstanceMarker first(QStringLiteral("ZV_LT-Trainer"), m_markers.path());
        // Makes sure the marker was free, so that the warning below is caused by this holder and
        // not by a leftover one.
        QVERIFY(!first.alreadyExists());
        RecordingMessages messages;
        Startup second(m_markers.path());
        second.mainWindow().setRunFormShowOnFirstShow(false);
        // Checked before the window is shown: the warning comes while Startup is being built.
        QCOMPARE(messages.shown.size(), 1);
        QCOMPARE(messages.shown.first().kind, MessageKind::Warning);
        QCOMPARE(messages.shown.first().text,
                 QStringLiteral(
                     "Fehler: 0x00000010\n\rMeldung: Der ZV_Trainer ist bereits aktiv!\n\r\n\r"
                     "Sie können maximal eine Instanz dieser Anwendung auf Ihrem Rechner "
                     "verwenden.\n\rDiese Instanz wird nach dem Ladevorgang automatisch beendet."));
        second.mainWindow().show();
        // The window closes itself from the event loop some time after show(), so the check is
        // repeated until it is hidden.
        QTRY_VERIFY(!second.mainWindow().isVisible());
    }

    void anUnsafeMarkerIsReportedAndKeepsNoLocalData()
    {
        QTemporaryDir folder;
        QVERIFY(QFile::link(folder.filePath(QStringLiteral("planted")),
                            folder.filePath(QStringLiteral("ZV_LT-Trainer.lock"))));
        RecordingMessages messages;
        Startup startup(folder.path());
        QCOMPARE(messages.shown.size(), 1);
        QCOMPARE(messages.shown.first().kind, MessageKind::Warning);
        QVERIFY(messages.shown.first().text.contains(QStringLiteral("ZV_LT-Trainer.lock")));
        // Without a marker of its own the program gets no local data folder, which leaves the path
        // empty.
        QVERIFY(startup.mainWindow().ctx.localData.isEmpty());
        // The link's target never existed; if it did now, the program would have created it
        // through the link.
        QVERIFY(!QFileInfo::exists(folder.filePath(QStringLiteral("planted"))));

        // The first instance keeps a private data folder of this computer.
        RecordingMessages quiet;
        Startup first(m_markers.path());
        const QString data = first.mainWindow().ctx.localData;
        QVERIFY(data.startsWith(m_markers.path() + QStringLiteral("/data/lingotak/")));
        // The mask keeps only the read bits of group and others, and neither may be set.
        QCOMPARE(QFileInfo(data).permissions() & (QFile::ReadOther | QFile::ReadGroup),
                 QFile::Permissions());
        QVERIFY(quiet.shown.isEmpty());
    }

    // No folder takes the practice records (without a safe marker there is no local
    // data), the server is away, and the pupil presses Beenden: before the records in
    // memory are lost the pupil is asked, with their number, and "Nein" keeps the
    // program open.
    void beendenAsksBeforeRecordsOnlyInMemoryAreLost()
    {
        QTemporaryDir folder;
        QVERIFY(QFile::link(folder.filePath(QStringLiteral("planted")),
                            folder.filePath(QStringLiteral("ZV_LT-Trainer.lock"))));
        RecordingMessages messages;
        Startup startup(folder.path());
        TfrmZorvUserMain& main = startup.mainWindow();
        ConnectionParams away = m_db->params();
        away.port = closedPort();
        // Keeps the failing attempts short if the connection hangs instead of being refused.
        away.connectTimeoutSeconds = 1;
        main.ctx.ZConn.setParams(away);
        main.ctx.session.usr_data_id = 7;
        main.ctx.session.usr_login_id = 5;
        // The claim is made for the same user number, 7, as the one set in the session above.
        main.ctx.session.claim = m_db->claimFor(7);
        QorWorkStart({main.ctx.session, main.ctx.ZConn, main.ctx.records}, 1);
        // Confirms the starting point: one record exists that neither the server nor a local file
        // has taken.
        QCOMPARE(main.ctx.records->onlyInMemory(), 1);

        // Drops the warning about the planted link, so that the count of one below means the
        // question alone.
        messages.clear();
        // Supplies the reply beforehand, as nobody is there to press a button; false stands for
        // "Nein".
        messages.answers = {false};
        QTest::mouseClick(MainControls(main).ABtnBeenden, Qt::LeftButton);
        QCOMPARE(messages.shown.size(), 1);
        QCOMPARE(messages.shown.first().kind, MessageKind::Confirmation);
        QVERIFY2(messages.shown.first().text.startsWith(QStringLiteral("1 Übungsergebnis")),
                 qPrintable(messages.shown.first().text));
        QVERIFY(!main.terminationRequested());
        // The count is still 1, so asking and declining has neither dropped the record nor stored
        // it elsewhere.
        QCOMPARE(main.ctx.records->onlyInMemory(), 1);
    }

    void mainPanelIsCentredOnTheFirstScreen()
    {
        Startup startup(m_markers.path());
        const QSize screen = QGuiApplication::screens().first()->geometry().size();
        auto ui = MainControls::of(startup.mainWindow());
        QCOMPARE(ui->GrpBoxHimmel->size(), screen);
        QCOMPARE(ui->JvgGrpBoxMain->size(), QSize(1024, 768));
        // Dividing by 2.0 keeps the half that nearbyint then rounds, by default to the even
        // neighbour. A screen of 1920 x 1080 gives (448, 156); a width of 1365 gives 170.5 and so
        // 170. On a screen narrower than 1024 the position is negative, for example -112 at 800.
        QCOMPARE(ui->JvgGrpBoxMain->pos(),
                 QPoint(int(std::nearbyint((screen.width() - 1024) / 2.0)),
                        int(std::nearbyint((screen.height() - 768) / 2.0))));
    }

    // The small logo opens the about box modally; OK, Enter on the default button and
    // the window's close button each end it.
    void aboutBoxCloses_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("result");
        QTest::newRow("OK") << "OK" << int(QDialog::Accepted);
        QTest::newRow("Enter") << "Enter" << int(QDialog::Accepted);
        QTest::newRow("close button") << "close" << int(QDialog::Rejected);
    }

    void aboutBoxCloses()
    {
        QFETCH(QString, how);
        QFETCH(int, result);
        Startup startup(m_markers.path());
        startup.mainWindow().setRunFormShowOnFirstShow(false);
        startup.mainWindow().show();
        auto* about =
            startup.mainWindow().findChild<QDialog*>(QStringLiteral("TfrmZorvUserSplash"));
        QVERIFY(about);
        QCOMPARE(about->windowTitle(), QStringLiteral("Info"));
        // Neither Accepted (1) nor Rejected (0), so a dialog that never finishes cannot pass for
        // either.
        int answered = -1;
        // The click on the logo returns only after the modal box has closed, so the answer has to
        // come from a timer running inside the box's own event loop.
        QTimer answer;
        connect(&answer, &QTimer::timeout, [&] {
            // The box may not be up at the first tick; the timer simply tries again 20 ms later.
            if (!about->isVisible())
                return;
            // Stopped before acting, so that no further tick answers a second time.
            answer.stop();
            auto* ok = about->findChild<QPushButton*>(QStringLiteral("OKButton"));
            // Focus on OK is what the Enter case relies on, as its key press goes to whichever
            // widget has the focus.
            QCOMPARE(QApplication::focusWidget(), ok);
            if (how == u"OK")
                QTest::mouseClick(ok, Qt::LeftButton);
            else if (how == u"Enter")
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            else
                about->close();
        });
        connect(about, &QDialog::finished, [&](int r) { answered = r; });
        // Must be started before the click, which blocks until the box is answered.
        answer.start(20);
        QTest::mouseClick(MainControls(startup.mainWindow()).PicQTX, Qt::LeftButton);
        QCOMPARE(answered, result);
        QVERIFY(!about->isVisible());
    }

    void markerVanishesWhenTheProgramIsKilled()
    {
        // The real program holds the marker in the user's own place while it runs.
        if (SingleInstanceMarker(QStringLiteral("ZV_LT-Trainer")).alreadyExists())
            QSKIP("Lingotak already runs on this computer; its marker cannot be tested now");
        // Gives the started program a throwaway data home, so it does not write into the user's
        // own.
        QTemporaryDir dataHome;
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome.path());
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(LINGOTAK_EXE), {});
        QVERIFY(program.waitForStarted());
        // Polled because the program needs time to reach its marker after the process has started.
        // Each probe is a temporary object and is gone again before the next one.
        QTRY_VERIFY_WITH_TIMEOUT(
            SingleInstanceMarker(QStringLiteral("ZV_LT-Trainer")).alreadyExists(), 15000);
        ::kill(pid_t(program.processId()), SIGKILL);
        // SIGKILL cannot be caught, so no clean-up code runs in the program and its lock ends with
        // the process. The wait makes sure the process is really gone before the marker is probed.
        QVERIFY(program.waitForFinished(10000));
        SingleInstanceMarker afterwards(QStringLiteral("ZV_LT-Trainer"));
        QVERIFY(!afterwards.alreadyExists());
    }
};

// Creates a full QApplication, which the widgets need.
QTEST_MAIN(StartupTest)
#include "test_startup.moc"
