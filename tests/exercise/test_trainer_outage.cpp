// A whole trainer run while the database is out of reach from stage 1 to stage 3, or
// restarts, or loses the answers to the program's writes: the progress records wait
// in the local outbox, the pupil practises on without a message, and once the server
// answers again the database holds exactly one progress row with the run's counts and
// every wrong answer once. Keys typed while a stage end waits for a stalled server
// never reach the next word's field.
#include "NotingPlayer.h"
#include "core/HeldActions.h"
#include "core/Session.h"
#include "exercise/Outbox.h"
#include "exercise/PracticeRecords.h"
#include "exercise/TfrmZorvUserLettro.h"
#include "support/FaultProxy.h"
#include "support/RecordingMessages.h"
#include "support/TestDatabase.h"

#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

const QString Done = QStringLiteral("Toll, alle Übungen wurden von Dir abgearbeitet!");

} // namespace

class TrainerOutageTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<QTemporaryDir> m_local;
    std::unique_ptr<Database> m_conn;
    Session m_session;
    std::unique_ptr<PracticeRecords> m_records;
    std::unique_ptr<TfrmZorvUserLettro> m_window;
    std::unique_ptr<FaultProxy> m_proxy;
    NotingPlayer m_player; // every sound ends at once

    // Between the program and the server; the fixture's own connection goes direct.
    void away() { m_proxy->refuse(); }
    void back() { m_proxy->pass(); }
    void openRecords()
    {
        m_records = std::make_unique<PracticeRecords>(
            *m_conn, std::make_unique<Outbox>(Outbox::fileIn(m_local->path())));
    }

    QLineEdit* field() { return m_window->findChild<QLineEdit*>(QStringLiteral("AtxtWord")); }
    int stage() { return m_window->trainer().state().Stufe; }
    QStringList m_wrongAnswers; // as the rows should read: login/word/stage/input
    void wrong(const QString& typed)
    {
        m_wrongAnswers << QStringLiteral("11/%1/%2/%3")
                              .arg(m_window->trainer().word().Sound_ID)
                              .arg(stage())
                              .arg(typed);
        answer(typed);
    }
    void answer(const QString& typed)
    {
        const QString text =
            typed == QLatin1String("=") ? m_window->trainer().word().WordEnglish : typed;
        QTest::keyClicks(field(), text);
        QTest::keyClick(field(), Qt::Key_Return);
    }

    void setWords()
    {
        const QList<WordEntry> words{
            {"101", "Haus", "house", "h#use", "Das", "The", "ist groß", "."},
            {"102", "Baum", "tree", "t#ee", "", "", "", ""},
            {"103", "Hund", "dog", "d#g", "", "", "", ""},
        };
        Session& s = m_session;
        s.WorteGesamt = int(words.size());
        for (int i = 0; i < words.size(); ++i)
            s.STRActiveWord[i + 1] = words[i];
    }

private slots:
    void initTestCase() { m_db = std::make_unique<TestDatabase>(QStringLiteral("outage")); }

    void init()
    {
        m_db->clear();
        m_local = std::make_unique<QTemporaryDir>();
        const ConnectionParams direct = m_db->params();
        m_proxy = std::make_unique<FaultProxy>(direct.host, quint16(direct.port));
        m_conn = std::make_unique<Database>();
        m_session = Session();
        ConnectionParams params = direct;
        params.host = QStringLiteral("127.0.0.1");
        params.port = m_proxy->port();
        params.timeoutSeconds = 3;
        m_conn->setParams(params);
        Session& s = m_session;
        s.SoundPfad = m_local->path() + u'/';
        s.usr_data_id = 7;
        s.claim = m_db->claimFor(7);
        m_conn->setClaim(s.claim);
        s.usr_login_id = 11;
        s.intCode = 5;
        s.strCurrentUser = QStringLiteral("Anna");
        s.strCurrentUserName = QStringLiteral("Berg");
        setWords();
        openRecords();
        m_window = std::make_unique<TfrmZorvUserLettro>(*m_conn, m_session, m_records.get(),
                                                        &m_player, nullptr);
    }

    void cleanup()
    {
        QVERIFY(TestDatabase::waitForRestart());
        m_window.reset();
        m_records.reset();
        m_conn.reset();
        m_proxy.reset();
    }

    void aRunThroughAnOutage_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("back"); // when the server answers again

        QTest::newRow("away from stage 1 to 3, back during stage 3") << "away"
                                                                     << "stage 3";
        QTest::newRow("away from stage 1 to 3, back after the run") << "away"
                                                                    << "after";
        QTest::newRow("away until the next start of the program") << "away"
                                                                  << "next start";
        QTest::newRow("answers to the writes lost") << "drop"
                                                    << "";
        QTest::newRow("server restarted in stage 2") << "restart"
                                                     << "";
    }

    void aRunThroughAnOutage()
    {
        QFETCH(QString, fault);
        QFETCH(QString, back);
        if (fault == QLatin1String("restart") && !TestDatabase::canRestartServer())
            QSKIP("restarting the server needs scripts/test (LT_PGDATA)");
        RecordingMessages messages;
        m_wrongAnswers.clear();
        m_window->show();
        QTRY_VERIFY(stage() == 1 && field()->isVisible() && field()->isEnabled());

        wrong(QStringLiteral("hous"));
        if (fault == QLatin1String("away"))
            away();
        else if (fault == QLatin1String("drop"))
            m_proxy->dropAfterReplies(5);
        // Stage 1 ends in the fault, and so do stages 2 and 3.
        for (int i = 0; i < 3; ++i)
            answer(QStringLiteral("="));
        QCOMPARE(stage(), 2);
        if (fault == QLatin1String("restart"))
            // Fast: the test server runs without synchronous commits, so an immediate
            // stop could lose rows it had already confirmed.
            TestDatabase::startRestart(QStringLiteral("fast"));
        wrong(QStringLiteral("hause"));
        for (int i = 0; i < 3; ++i)
            answer(QStringLiteral("="));
        QCOMPARE(stage(), 3);
        wrong(QStringLiteral("hose"));
        answer(QStringLiteral("="));
        if (back == QLatin1String("stage 3"))
            this->back();
        answer(QStringLiteral("="));
        wrong(QStringLiteral("huose"));
        answer(QStringLiteral("="));
        QTRY_VERIFY(!m_window->isVisible());
        // The pupil practised on and saw only the end of the run.
        QCOMPARE(messages.texts(), QStringList{Done});

        if (back == QLatin1String("after")) {
            QVERIFY(m_records->outbox().hasPending());
            this->back();
        } else if (back == QLatin1String("next start")) {
            QVERIFY(m_records->outbox().hasPending());
            m_window.reset();
            m_records.reset();
            this->back();
            openRecords();
            m_records->flush();
        }
        QVERIFY(TestDatabase::waitForRestart());
        // Sent at the latest by the timer.
        QTRY_VERIFY_WITH_TIMEOUT(!m_records->outbox().hasPending(),
                                 PracticeRecords::RetryIntervalMs + 15000);
        if (fault == QLatin1String("drop"))
            QVERIFY(m_proxy->dropped() > 0);

        const Rows progress = m_db->query(QStringLiteral(
            "SELECT usr_login_id, usr_data_id, type_exercise_id, edit_words, words_wrong, "
            "exercise_done, time_in, time_out FROM usr_running_exercise"));
        QCOMPARE(progress.count(), 1);
        QCOMPARE(progress.integer(QStringLiteral("usr_login_id")), 11);
        QCOMPARE(progress.integer(QStringLiteral("usr_data_id")), 7);
        QCOMPARE(progress.integer(QStringLiteral("type_exercise_id")), 5);
        QCOMPARE(progress.integer(QStringLiteral("edit_words")), 3);
        QCOMPARE(progress.integer(QStringLiteral("words_wrong")), 4);
        QVERIFY(progress.boolean(QStringLiteral("exercise_done")));
        QVERIFY(progress.dateTime(QStringLiteral("time_out")) >
                progress.dateTime(QStringLiteral("time_in")));

        Rows wrongRows = m_db->query(
            QStringLiteral("SELECT usr_login_id, word_exercise_id, exercise_level, usr_input "
                           "FROM usr_running_login ORDER BY usr_running_login_id"));
        QStringList seen;
        for (wrongRows.first(); !wrongRows.atEnd(); wrongRows.next())
            seen << QStringLiteral("%1/%2/%3/%4")
                        .arg(wrongRows.integer(QStringLiteral("usr_login_id")))
                        .arg(wrongRows.integer(QStringLiteral("word_exercise_id")))
                        .arg(wrongRows.integer(QStringLiteral("exercise_level")))
                        .arg(wrongRows.text(QStringLiteral("usr_input")));
        QCOMPARE(seen.size(), 4);
        QCOMPARE(seen, m_wrongAnswers);
        QCOMPARE(messages.texts(), QStringList{Done});
    }

    // Keys typed while a stage end's record waits for a stalled server belong to the
    // word just answered: the next word's field starts empty and takes its own answer,
    // whether the keys went into the field at once or waited behind a held Enter.
    void keysTypedWhileAStageEndWaitsStayOutOfTheNextWord_data()
    {
        QTest::addColumn<QString>("keys"); // typed again and again; "\n" is Enter
        QTest::newRow("letters") << "k";
        QTest::newRow("letters and Enter") << "kk\n";
    }

    void keysTypedWhileAStageEndWaitsStayOutOfTheNextWord()
    {
        QFETCH(QString, keys);
        constexpr int StallSeconds = 10;
        RecordingMessages messages;
        // The window's statement waits out the whole stall.
        ConnectionParams params = m_conn->params();
        params.timeoutSeconds = StallSeconds;
        m_conn->setParams(params);
        m_window->show();
        QTRY_VERIFY(stage() == 1 && field()->isVisible() && field()->isEnabled());
        answer(QStringLiteral("="));
        answer(QStringLiteral("="));

        // The pupil types only while the stage end waits: stage 2 entered, its first
        // word not asked yet.
        const auto waiting = [this] {
            return stage() == 2 && m_window->trainer().state().LastWord == 0;
        };
        int rounds = 0;
        QTimer typist;
        connect(&typist, &QTimer::timeout, [&] {
            if (!waiting())
                return;
            for (const QChar key : keys) {
                if (key == u'\n')
                    QTest::keyClick(field(), Qt::Key_Return);
                else
                    QTest::keyClick(field(), key.toLatin1());
            }
            ++rounds;
        });
        typist.start(100);
        m_proxy->stall();
        // The last word of stage 1: its stage end meets the stall.
        answer(QStringLiteral("="));
        QTRY_VERIFY_WITH_TIMEOUT(stage() == 2 && m_window->trainer().state().LastWord == 1 &&
                                     field()->isEnabled(),
                                 (StallSeconds + 5) * 1000);
        typist.stop();
        QVERIFY2(rounds >= 20, qPrintable(QString::number(rounds)));
        QCOMPARE(field()->text(), QString());
        // Nothing that waited arrives later either.
        QTest::qWait(300);
        QCOMPARE(field()->text(), QString());
        QCOMPARE(HeldActions::waiting(), 0);

        m_proxy->pass();
        const TrainerState before = m_window->trainer().state();
        answer(QStringLiteral("="));
        QCOMPARE(m_window->trainer().state().words_correctly, before.words_correctly + 1);
        QCOMPARE(m_window->trainer().state().words_wrong, 0);
        QCOMPARE(messages.texts(), QStringList());
    }
};

QTEST_MAIN(TrainerOutageTest)
#include "test_trainer_outage.moc"
