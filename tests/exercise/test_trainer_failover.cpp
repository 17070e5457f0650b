// A trainer run while the primary server stops and its standby takes over: the
// program names both servers, its practice records wait in the outbox while neither
// takes writes, and the promoted standby ends up with one progress row and every
// wrong answer once. The pupil sees nothing but the end of the run.
#include "NotingPlayer.h"
#include "core/Session.h"
#include "exercise/Outbox.h"
#include "exercise/PracticeRecords.h"
#include "exercise/TfrmZorvUserLettro.h"
#include "store/Database.h"
#include "store/Rows.h"
#include "support/RecordingMessages.h"
#include "support/StandbyCluster.h"

#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

// Drives the trainer window with simulated keys through three stages of a two-word run, with one
// wrong answer in each stage, and then reads the rows back from the promoted server. The window,
// the records and the database connection share one session, which must be filled before the
// window is built. The answer helper notes what each wrong input should leave in the database, so
// the expected rows grow along with the run. The queue has to drain before the rows are compared,
// because records may still be waiting when the window closes.
class TrainerFailoverTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<StandbyCluster> m_cluster;
    QTemporaryDir m_local;
    NotingPlayer m_player; // every sound ends at once

private slots:
    // One cluster serves the whole class, and the test leaves its primary stopped, so another test
    // added here could not reuse it as it stands.
    void initTestCase() { m_cluster = std::make_unique<StandbyCluster>(); }
    void cleanupTestCase() { m_cluster.reset(); }

    void aRunThroughAFailover()
    {
        ConnectionParams params = m_cluster->params();
        Database conn;
        conn.setParams(params);
        Session session;
        session.SoundPfad = m_local.path() + u'/';
        session.usr_data_id = 7;
        // The claim comes from the server itself, so the connection needs its parameters first. It
        // is issued for pupil 7, the same id as usr_data_id, and goes into both the session and
        // the connection.
        session.claim = conn.execRepeatable(QStringLiteral("SELECT lt_issue_claim(7) AS claim"))
                            .text(QStringLiteral("claim"))
                            .toUtf8();
        conn.setClaim(session.claim);
        session.usr_login_id = 11;
        session.intCode = 5;
        const QList<WordEntry> words{
            {"101", "Haus", "house", "h#use", "Das", "The", "ist groß", "."},
            {"102", "Baum", "tree", "t#ee", "", "", "", ""},
        };
        session.WorteGesamt = int(words.size());
        // The word slots are filled from index 1: Haus goes to slot 1 and Baum to slot 2.
        for (int i = 0; i < words.size(); ++i)
            session.STRActiveWord[i + 1] = words[i];
        PracticeRecords records(conn, std::make_unique<Outbox>(Outbox::fileIn(m_local.path())));
        // The window is declared after the connection, the session and the records it is given, so
        // it is destroyed before them.
        TfrmZorvUserLettro window(conn, session, &records, &m_player, nullptr);

        RecordingMessages messages;
        QStringList expected; // word/stage/input, as the rows should read
        auto field = [&] { return window.findChild<QLineEdit*>(QStringLiteral("AtxtWord")); };
        // "=" stands for the right answer to the current word; other text counts as wrong. The
        // expectation is noted before the keys go out, because Return can move the trainer to
        // another word or stage. Typing "hous" for word 101 in stage 1 notes "101/1/hous".
        auto answer = [&](const QString& typed) {
            const auto& trainer = window.trainer();
            if (typed != QLatin1String("="))
                expected << QStringLiteral("%1/%2/%3")
                                .arg(trainer.word().Sound_ID)
                                .arg(trainer.state().Stufe)
                                .arg(typed);
            QTest::keyClicks(field(),
                             typed == QLatin1String("=") ? trainer.word().WordEnglish : typed);
            QTest::keyClick(field(), Qt::Key_Return);
        };

        window.show();
        // Keys sent to a disabled field would be lost, so typing starts only once stage 1 has
        // enabled it.
        QTRY_VERIFY(window.trainer().state().Stufe == 1 && field()->isEnabled());
        answer(QStringLiteral("hous"));
        answer(QStringLiteral("="));
        answer(QStringLiteral("="));
        // Stage 1 is over; the primary goes away and the standby is promoted a while
        // later, while the pupil practises on.
        QCOMPARE(window.trainer().state().Stufe, 2);
        m_cluster->stopPrimary();
        m_cluster->promoteLater(1500);
        answer(QStringLiteral("hause"));
        answer(QStringLiteral("="));
        answer(QStringLiteral("="));
        QCOMPARE(window.trainer().state().Stufe, 3);
        answer(QStringLiteral("hose"));
        answer(QStringLiteral("="));
        answer(QStringLiteral("="));
        QTRY_VERIFY(!window.isVisible());
        QVERIFY(m_cluster->waitForPromotion());
        // Nothing here flushes the queue by hand, so the limit is longer than one full retry
        // pause.
        QTRY_VERIFY_WITH_TIMEOUT(!records.hasPending(), PracticeRecords::RetryIntervalMs + 30000);
        QCOMPARE(messages.texts(),
                 QStringList{QStringLiteral("Toll, alle Übungen wurden von Dir abgearbeitet!")});

        Database promoted;
        promoted.setParams(params);
        // The parameters name both servers, so the port proves that the rows below come from the
        // standby.
        QCOMPARE(promoted.execRepeatable(QStringLiteral("SELECT inet_server_port() AS port"))
                     .integer(QStringLiteral("port")),
                 m_cluster->standbyPort());
        const Rows progress = promoted.execRepeatable(QStringLiteral(
            "SELECT edit_words, words_wrong, exercise_done FROM usr_running_exercise"));
        QCOMPARE(progress.count(), 1);
        QCOMPARE(progress.integer(QStringLiteral("edit_words")), 2);
        // One wrong answer in each of the three stages: hous, hause and hose.
        QCOMPARE(progress.integer(QStringLiteral("words_wrong")), 3);
        QVERIFY(progress.boolean(QStringLiteral("exercise_done")));
        Rows wrong = promoted.execRepeatable(
            QStringLiteral("SELECT word_exercise_id, exercise_level, usr_input "
                           "FROM usr_running_login ORDER BY usr_running_login_id"));
        QStringList seen;
        for (; !wrong.atEnd(); wrong.next())
            seen << QStringLiteral("%1/%2/%3")
                        .arg(wrong.integer(QStringLiteral("word_exercise_id")))
                        .arg(wrong.integer(QStringLiteral("exercise_level")))
                        .arg(wrong.text(QStringLiteral("usr_input")));
        QCOMPARE(seen, expected);
    }
};

QTEST_MAIN(TrainerFailoverTest)
#include "test_trainer_failover.moc"
