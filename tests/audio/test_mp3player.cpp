// The QtMultimedia player on its own: opening, playing to the end, stopping.
#include "SoundFiles.h"
#include "audio/QtMp3Player.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using SoundFiles::waitForEnd;

// Plays real sounds through QtMp3Player and checks by the clock that they start, end and stop when
// they should. initTestCase makes the sound files and measures their lengths; the later tests only
// read these and derive their time limits from them. Each test has a player of its own, and
// waitForEnd keeps the event loop turning until the player reports the end. The limits are wide
// because loading and the audio output add time of their own.
class Mp3PlayerTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_word;     // a short sound
    QString m_sentence; // a longer one
    int m_wordMs = 0;
    int m_sentenceMs = 0;

    QString path(const QString& name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase()
    {
        // A skip inside initTestCase skips all tests of the class, so none of them runs without
        // its files.
        if (!SoundFiles::toolsPresent())
            QSKIP("espeak-ng and lame are needed to make the test sounds");
        QVERIFY(m_dir.isValid());
        m_word = path(QStringLiteral("word.mp3"));
        m_sentence = path(QStringLiteral("sentence.mp3"));
        m_wordMs = SoundFiles::speak(m_word, QStringLiteral("house"));
        m_sentenceMs = SoundFiles::speak(
            m_sentence, QStringLiteral("We live in a small house near the river."));
        // speak returns -1 when a tool fails, so these limits catch that as well as a sound too
        // short for the timing below.
        QVERIFY(m_wordMs > 200);
        QVERIFY(m_sentenceMs > 1500);

        QByteArray noise(6000, '\0');
        // The fixed seed gives the same noise on every run, so a failure can be repeated.
        QRandomGenerator gen(4711);
        for (char& c : noise)
            c = char(gen.bounded(256));
        QFile whole(m_sentence);
        QVERIFY(whole.open(QIODevice::ReadOnly));
        const QByteArray mp3 = whole.readAll();
        QVERIFY(SoundFiles::write(path(QStringLiteral("noise.mp3")), noise));
        QVERIFY(SoundFiles::write(path(QStringLiteral("text.mp3")), "Das ist kein Klang.\n"));
        QVERIFY(SoundFiles::write(path(QStringLiteral("empty.mp3")), {}));
        // The beginning stays intact and only the end is missing, so this file is expected to
        // play, unlike the others made here.
        QVERIFY(SoundFiles::write(path(QStringLiteral("half.mp3")), mp3.left(mp3.size() / 2)));
        QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("folder.mp3")));
    }

    void openFailsForFilesItCannotPlay_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("withinMs");
        // Refused before any loading: far below the load timeout, with room for a busy machine.
        QTest::newRow("missing") << QStringLiteral("missing.mp3") << 1000;
        QTest::newRow("folder") << QStringLiteral("folder.mp3") << 1000;
        QTest::newRow("empty") << QStringLiteral("empty.mp3") << 1000;
        // The file exists and has contents, so only loading shows that it is no sound; the limit
        // is the player's own timeout plus half a second.
        QTest::newRow("random bytes")
            << QStringLiteral("noise.mp3") << QtMp3Player::LoadTimeoutMs + 500;
        QTest::newRow("text") << QStringLiteral("text.mp3") << QtMp3Player::LoadTimeoutMs + 500;
    }

    void openFailsForFilesItCannotPlay()
    {
        QFETCH(QString, file);
        QFETCH(int, withinMs);
        QtMp3Player player;
        player.setFileName(path(file));
        QElapsedTimer clock;
        clock.start();
        QVERIFY_THROWS_EXCEPTION(SoundError, player.open());
        QVERIFY2(clock.elapsed() < withinMs, qPrintable(QString::number(clock.elapsed())));
        // After a failed open, play must do nothing and must not throw, or the test would end
        // here.
        player.play();
        QVERIFY(!player.playing());

        // The failure leaves nothing behind that could spoil the next sound.
        player.close();
        // The same player is used on purpose: a fresh one could not show that the failed open left
        // something behind.
        player.setFileName(m_word);
        player.open();
        player.play();
        QVERIFY(player.playing());
        QVERIFY(waitForEnd(player, m_wordMs + 3000) >= 0);
    }

    void playsToTheEndOfTheSound_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("minMs");
        QTest::addColumn<int>("maxMs");
        // For a sentence of 2000 ms the wait has to take between 1500 and 4500 ms. These rows can
        // use the lengths because QtTest calls this slot after initTestCase.
        QTest::newRow("sentence") << m_sentence << m_sentenceMs * 3 / 4 << m_sentenceMs + 2500;
        QTest::newRow("word") << m_word << m_wordMs / 2 << m_wordMs + 2500;
        // Half the bytes hold roughly half the sound, so a quarter of the full length is the lower
        // limit: 500 ms of 2000.
        QTest::newRow("cut off in the middle")
            << path(QStringLiteral("half.mp3")) << m_sentenceMs / 4 << m_sentenceMs + 2500;
    }

    void playsToTheEndOfTheSound()
    {
        QFETCH(QString, file);
        QFETCH(int, minMs);
        QFETCH(int, maxMs);
        QtMp3Player player;
        QVERIFY(!player.playing());
        player.setFileName(file);
        QCOMPARE(player.fileName(), file);
        player.open();
        QVERIFY(!player.playing());
        player.play();
        QVERIFY(player.playing());
        // A sound that does not end in time gives -1, which is below minMs too, so the one check
        // covers both too early and too late.
        const qint64 waited = waitForEnd(player, maxMs);
        QVERIFY2(waited >= minMs, qPrintable(QStringLiteral("ended after %1 ms").arg(waited)));
    }

    void playsAgainFromTheBeginning()
    {
        QtMp3Player player;
        player.setFileName(m_word);
        for (int round = 0; round < 2; ++round) {
            // In the first round nothing has been opened yet, so this also shows that closing is
            // allowed then.
            player.close();
            player.open();
            player.play();
            QVERIFY(player.playing());
            // The lower limit tells a real second playing from one that starts at the end of the
            // sound and is over at once.
            QVERIFY(waitForEnd(player, m_wordMs + 2500) >= m_wordMs / 2);
        }
    }

    void stopAndCloseEndTheSoundAtOnce()
    {
        QtMp3Player player;
        player.close(); // nothing open: no error
        player.eject();
        player.setFileName(m_sentence);
        player.open();
        player.play();
        // qWait keeps processing events, which the player needs. The sentence lasts more than 1500
        // ms, so after 300 ms it must still be playing.
        QTest::qWait(300);
        QVERIFY(player.playing());
        player.stop();
        QVERIFY(!player.playing());

        // Started again after a stop, the sound plays from the beginning.
        player.play();
        QTest::qWait(300);
        QVERIFY(player.playing());
        player.close();
        QVERIFY(!player.playing());
        // Gives events still waiting from the closed sound time to arrive; none of them may set
        // the player going again.
        QTest::qWait(300);
        QVERIFY(!player.playing());
        player.close();
    }

    void playsASoundStartedAgainAfterItsEnd()
    {
        QtMp3Player player;
        player.setFileName(m_word);
        player.open();
        // Unlike playsAgainFromTheBeginning, nothing is closed or opened between the rounds, so
        // play alone has to go back to the start.
        for (int round = 0; round < 2; ++round) {
            player.play();
            QVERIFY(player.playing());
            QVERIFY(waitForEnd(player, m_wordMs + 2500) >= m_wordMs / 2);
        }
    }
};

QTEST_GUILESS_MAIN(Mp3PlayerTest)
#include "test_mp3player.moc"
