// The main window keeps answering keys while the server is silent: at the start,
// while the connection is being made, and during a login's statements. A login
// clicked meanwhile goes on by itself once the server answers again.
#include "shell/Startup.h"
#include "shell/TfrmZorvUserMain.h"
#include "support/FaultProxy.h"
#include "support/LoopGaps.h"
#include "support/MainControls.h"
#include "support/RecordingMessages.h"
#include "support/TestDatabase.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// The pupil lena/Sonne7.
const char* Fixture = R"(
INSERT INTO usr_data (usr_data_id, usr_username, usr_password, usr_firstname, usr_lastname,
    active, change_pw)
VALUES (2, 'lena', 'Sonne7', 'Lena', 'Fischer', true, false);
)";

// Types into a field every 40 ms and notes the longest gap between two keys handled.
class Typist
{
public:
    explicit Typist(QLineEdit* field) : m_field(field)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.elapsed();
            m_longestGap = qMax(m_longestGap, now - m_last);
            m_last = now;
            QTest::keyClick(m_field, Qt::Key_A);
            ++m_sent;
        });
        m_clock.start();
        m_timer.start(40);
    }
    ~Typist() { m_timer.stop(); }

    qint64 longestGap() const { return qMax(m_longestGap, m_clock.elapsed() - m_last); }
    // Every key typed went into the field.
    bool allArrived() const { return m_field->text().size() == m_sent; }

private:
    QLineEdit* m_field;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longestGap = 0;
    int m_sent = 0;
};

} // namespace

class AnsweringWindowTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<FaultProxy> m_proxy;
    QTemporaryDir m_program; // config.xml, through the proxy
    QTemporaryDir m_sounds;

    static bool loggedIn(TfrmZorvUserMain& main)
    {
        return main.ctx.session.usr_data_id == 2 && MainControls(main).grpBoxCode->isVisible();
    }

    static void clickLogin(TfrmZorvUserMain& main)
    {
        MainControls ui(main);
        ui.txtUserFirstName->setText(QStringLiteral("lena"));
        ui.txtUserLastName->setText(QStringLiteral("Sonne7"));
        QTest::mouseClick(ui.btnLogin, Qt::LeftButton);
    }

private slots:
    void initTestCase()
    {
        QApplication::setQuitOnLastWindowClosed(false);
        m_db = std::make_unique<TestDatabase>(QStringLiteral("answering"));
        QVERIFY(QDir().mkpath(m_sounds.filePath(QStringLiteral("Zorvik-LT/Sound"))));
        qputenv("XDG_DATA_DIRS", m_sounds.path().toUtf8());
        const ConnectionParams p = m_db->params();
        m_proxy = std::make_unique<FaultProxy>(p.host, quint16(p.port));
        QFile config(m_program.filePath(QStringLiteral("config.xml")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write(QStringLiteral("<config><DBHost>127.0.0.1</DBHost><DBPort>%1</DBPort>"
                                    "<DBMode>local</DBMode><AppPath>/opt/lingotak</AppPath>"
                                    "<DBUser>%2</DBUser><DBName>%3</DBName><DBPass>%4</DBPass>"
                                    "<DBTimeout>4</DBTimeout></config>")
                         .arg(m_proxy->port())
                         .arg(p.user, p.database, p.password.toHtmlEscaped())
                         .toUtf8());
    }

    void init()
    {
        m_proxy->pass();
        m_db->clear();
        m_db->run(QString::fromUtf8(Fixture));
    }

    // The server is silent from the start: the connection's tries run aside, the
    // window takes keys, and a login clicked meanwhile waits with a notice, then
    // goes on by itself when the server answers.
    void aLoginClickedWhileTheServerIsSilentAtStartGoesOnWhenItAnswers()
    {
        RecordingMessages messages;
        QTemporaryDir markers;
        m_proxy->stall();
        Startup startup(markers.path(), m_program.path());
        TfrmZorvUserMain& main = startup.mainWindow();
        main.ctx.session.strDataPath = m_program.path() + u'/';
        main.show();
        QApplication::setActiveWindow(&main);
        QVERIFY(QTest::qWaitForWindowActive(&main));
        QVERIFY(main.connecting());

        MainControls ui(main);
        const qint64 longestGap = unheldGapBoundMs(idleLoopGapMs());
        Typist typist(ui.txtKunde);
        QTest::qWait(300);
        clickLogin(main);
        auto* notice = main.findChild<QLabel*>(QStringLiteral("lblConnecting"));
        QVERIFY(notice);
        QTRY_VERIFY(notice->isVisible());
        QVERIFY(notice->text().contains(QStringLiteral("Verbindung zur Datenbank")));
        QTest::qWait(1500);
        QVERIFY(!loggedIn(main));
        QVERIFY(main.connecting());

        m_proxy->pass();
        QTRY_VERIFY_WITH_TIMEOUT(loggedIn(main), 15000);
        QVERIFY(!notice->isVisible());
        QVERIFY(main.ctx.ZConn.isOpen());
        QVERIFY2(typist.longestGap() < longestGap,
                 qPrintable(QString::number(typist.longestGap())));
        // The keys typed after the held click waited behind it, and came after it.
        QTRY_VERIFY(typist.allArrived());
        QCOMPARE(messages.texts(), QStringList());
        QCOMPARE(m_db->query(QStringLiteral("SELECT count(*) AS n FROM usr_login_history "
                                            "WHERE usr_data_id = 2"))
                     .integer(QStringLiteral("n")),
                 1);
    }

    // The pupil gives up waiting: "Abbrechen" beside the notice ends the tries, and
    // the login that waited fails with one message that names the wait it had.
    void abbrechenEndsTheWaitAndTheMessageTellsIt()
    {
        RecordingMessages messages;
        QTemporaryDir markers;
        m_proxy->stall();
        Startup startup(markers.path(), m_program.path());
        TfrmZorvUserMain& main = startup.mainWindow();
        main.ctx.session.strDataPath = m_program.path() + u'/';
        main.show();
        QApplication::setActiveWindow(&main);
        QVERIFY(QTest::qWaitForWindowActive(&main));
        QVERIFY(main.connecting());
        clickLogin(main);
        auto* cancel = main.findChild<QPushButton*>(QStringLiteral("btnCancelConnecting"));
        QVERIFY(cancel);
        QTRY_VERIFY(cancel->isVisible());
        QTest::mouseClick(cancel, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!main.connecting(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(messages.texts().size(), 1, 15000);
        QVERIFY2(messages.texts().first().startsWith(QStringLiteral("Beim Programmstart kam in ")),
                 qPrintable(messages.texts().first()));
        QVERIFY(!cancel->isVisible());
        QVERIFY(!loggedIn(main));
    }

    // The server falls silent in the middle of a login: its statements wait, the
    // window takes keys meanwhile, and the login ends once the server answers.
    void aLoginWhoseServerFallsSilentLeavesTheWindowAnswering()
    {
        RecordingMessages messages;
        QTemporaryDir markers;
        Startup startup(markers.path(), m_program.path());
        TfrmZorvUserMain& main = startup.mainWindow();
        main.ctx.session.strDataPath = m_program.path() + u'/';
        main.show();
        QApplication::setActiveWindow(&main);
        QVERIFY(QTest::qWaitForWindowActive(&main));
        QTRY_VERIFY(!main.connecting());
        QVERIFY(main.ctx.ZConn.isOpen());

        MainControls ui(main);
        const qint64 longestGap = unheldGapBoundMs(idleLoopGapMs());
        m_proxy->stall();
        QTimer::singleShot(1500, [this] { m_proxy->pass(); });
        Typist typist(ui.txtKunde);
        QElapsedTimer clock;
        clock.start();
        clickLogin(main);
        // The click returns only once the login is over: it waited for the server.
        QVERIFY(clock.elapsed() >= 1400);
        QTRY_VERIFY_WITH_TIMEOUT(loggedIn(main), 15000);
        QVERIFY2(typist.longestGap() < longestGap,
                 qPrintable(QString::number(typist.longestGap())));
        QTRY_VERIFY(typist.allArrived());
        QVERIFY(ui.txtKunde->text().size() >= 30);
        QCOMPARE(messages.texts(), QStringList());
    }

    // Ending the program needs no server: while the connection is still being made,
    // Beenden is taken at once, where a login waits. (Last here: it asks the
    // application to end.)
    void beendenIsTakenWhileTheServerIsSilentAtStart()
    {
        QTemporaryDir markers;
        m_proxy->stall();
        Startup startup(markers.path(), m_program.path());
        TfrmZorvUserMain& main = startup.mainWindow();
        main.ctx.session.strDataPath = m_program.path() + u'/';
        main.show();
        QApplication::setActiveWindow(&main);
        QVERIFY(QTest::qWaitForWindowActive(&main));
        QVERIFY(main.connecting());

        const qint64 longestGap = unheldGapBoundMs(idleLoopGapMs());
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(MainControls(main).ABtnBeenden, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!main.isVisible(), 1000 + longestGap);
        QVERIFY2(clock.elapsed() < longestGap, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(main.connecting());
        m_proxy->pass();
    }
};

QTEST_MAIN(AnsweringWindowTest)
#include "test_answering_window.moc"
