// Playing a word or sentence by its sound name, with the error log and the fallback.
#include "SoundFiles.h"
#include "audio/QtMp3Player.h"
#include "common/libZorv.h"
#include "store/Database.h"
#include "support/RecordingMessages.h"
#include "support/TestDatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using SoundFiles::waitForEnd;

// Calls PlayMP3 with a real player and a real database, and checks which file the player was
// given, how long it sounds and what was written to error_report. Two folders are prepared, one
// with the fallback sound and one without it, so that each way through the function can be reached
// by a folder and a name. The sound lengths measured while preparing set the limits for the waits.
// The error table is emptied before each test, so its rows belong to that test alone.
class PlayMp3Test : public QObject
{
    Q_OBJECT

private:
    // Stays null when initTestCase skips, because it is created only after the check for the
    // tools.
    std::unique_ptr<TestDatabase> m_db;
    QTemporaryDir m_full;       // word, sentence, a damaged sound and the fallback
    QTemporaryDir m_noFallback; // the sentence only
    QHash<QString, int> m_ms;   // length of each sound made, by file name

    // Any name other than "full" gives the folder without the fallback. The closing slash is part
    // of the result because file names are appended to it directly.
    QString folder(const QString& which) const
    {
        return (which == QLatin1String("full") ? m_full.path() : m_noFallback.path()) + u'/';
    }

    Rows errorRows()
    {
        return m_db->query(
            QStringLiteral("SELECT error_number, error_description, is_user, user_id, "
                           "error_time FROM error_report ORDER BY error_report_id"));
    }

private slots:
    void initTestCase()
    {
        if (!SoundFiles::toolsPresent())
            QSKIP("espeak-ng and lame are needed to make the test sounds");
        m_db = std::make_unique<TestDatabase>(QStringLiteral("playmp3"));
        QVERIFY(m_full.isValid() && m_noFallback.isValid());
        const QString sentence = QStringLiteral("We live in a small house near the river, "
                                                "and every morning we walk to school.");
        m_ms[QStringLiteral("4711_1")] = SoundFiles::speak(
            folder(QStringLiteral("full")) + QStringLiteral("4711_1.mp3"), QStringLiteral("house"));
        m_ms[QStringLiteral("4711_2")] = SoundFiles::speak(
            folder(QStringLiteral("full")) + QStringLiteral("4711_2.mp3"), sentence);
        m_ms[QStringLiteral("Standard")] =
            SoundFiles::speak(folder(QStringLiteral("full")) + QStringLiteral("Standard.mp3"),
                              QStringLiteral("Achtung"));
        // Its length is not kept: the same sentence is already in m_ms under 4711_2, and that
        // entry serves both folders.
        QVERIFY(SoundFiles::speak(folder(QStringLiteral("none")) + QStringLiteral("4711_2.mp3"),
                                  sentence) > 0);
        // as_const keeps the loop from detaching the hash. A sound that could not be made has the
        // length -1 and fails here.
        for (int ms : std::as_const(m_ms))
            QVERIFY(ms > 200);
        // aNewSoundStopsTheOneThatPlays needs a sentence clearly longer than a word, as it takes
        // 900 ms off this length for its limit.
        QVERIFY(m_ms.value(QStringLiteral("4711_2")) > 3000);
        // A damaged file: the start of an MP3 followed by text.
        QVERIFY(SoundFiles::write(folder(QStringLiteral("full")) + QStringLiteral("4712_2.mp3"),
                                  QByteArray("ID3") + QByteArray(2000, 'x')));
    }

    void init()
    {
        // Guards against the null pointer left when the tools are missing.
        if (m_db)
            m_db->run(QStringLiteral("TRUNCATE error_report RESTART IDENTITY"));
    }

    void playsTheSoundOrTheFallback_data()
    {
        QTest::addColumn<QString>("sounds"); // which sound folder
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("played"); // file the player was given last
        QTest::addColumn<bool>("logged");    // one error-log row for the name
        QTest::addColumn<QString>("heard");  // sound whose length the wait takes; empty: none

        QTest::newRow("sentence present") << "full"
                                          << "4711_2"
                                          << "4711_2.mp3" << false << "4711_2";
        QTest::newRow("word present") << "full"
                                      << "4711_1"
                                      << "4711_1.mp3" << false << "4711_1";
        // No file has this number in either folder, whereas 4712_2 in the next row exists but
        // cannot be decoded. Both must lead to the same fallback and the same log row.
        QTest::newRow("missing: fallback") << "full"
                                           << "4799_2"
                                           << "Standard.mp3" << true << "Standard";
        QTest::newRow("damaged: fallback") << "full"
                                           << "4712_2"
                                           << "Standard.mp3" << true << "Standard";
        QTest::newRow("present, no fallback needed") << "none"
                                                     << "4711_2"
                                                     << "4711_2.mp3" << false << "4711_2";
        // The fallback is tried and fails as well, so the player still holds its path but stays
        // silent. The log has one row, for the name asked for, and none for the fallback.
        QTest::newRow("missing, fallback missing too") << "none"
                                                       << "4799_1"
                                                       << "Standard.mp3" << true << "";
    }

    void playsTheSoundOrTheFallback()
    {
        QFETCH(QString, sounds);
        QFETCH(QString, name);
        QFETCH(QString, played);
        QFETCH(bool, logged);
        QFETCH(QString, heard);

        RecordingMessages messages;
        QtMp3Player player;
        Database conn;
        conn.setParams(m_db->params());
        const QString soundFolder = folder(sounds);

        // A copy, because PlayMP3 may change the name it is given and the original is needed for
        // the checks below.
        QString soundName = name;
        QElapsedTimer clock;
        clock.start();
        PlayMP3(&player, soundFolder, conn, soundName);
        // The sound may already be running before the call returns, so this time counts towards
        // its length further down.
        const qint64 callMs = clock.elapsed();

        QCOMPARE(player.fileName(), soundFolder + played);
        // The name is replaced by the fallback's path when the fallback was tried.
        QCOMPARE(soundName, logged ? soundFolder + QStringLiteral("Standard.mp3") : name);

        if (heard.isEmpty()) {
            // Keeps the caller's wait from hanging on a sound that never started.
            QVERIFY(!player.playing()); // nothing to wait for
        } else {
            QVERIFY(player.playing());
            const int length = m_ms.value(heard);
            const qint64 waited = waitForEnd(player, length + 3000);
            QVERIFY2(waited >= 0, "the wait did not end with the sound");
            // For a sound of 1200 ms, a call of 100 ms and a wait of 1050 ms give 1150, well above
            // the 600 required. Half the length is enough to tell the right sound from one that
            // broke off.
            QVERIFY2(callMs + waited >= length / 2,
                     qPrintable(QStringLiteral("%1 ms sound ended after %2 ms")
                                    .arg(length)
                                    .arg(callMs + waited)));
        }

        const Rows rows = errorRows();
        QCOMPARE(rows.count(), logged ? 1 : 0);
        if (logged) {
            QCOMPARE(rows.integer(QStringLiteral("error_number")), 100);
            // The description carries the bare name as it was passed in, without folder or ending,
            // even though soundName holds the fallback's path by now.
            QCOMPARE(rows.text(QStringLiteral("error_description")),
                     QStringLiteral("Sounddatei fehlt: ") + name);
            QCOMPARE(rows.integer(QStringLiteral("user_id")), 1);
            QCOMPARE(rows.boolean(QStringLiteral("is_user")), true);
            QVERIFY(rows.dateTime(QStringLiteral("error_time")).isValid());
        }
        // A missing sound goes to the log only; the user must not be stopped by a message.
        QVERIFY(messages.shown.isEmpty());
    }

    void aNewSoundStopsTheOneThatPlays()
    {
        QtMp3Player player;
        Database conn;
        conn.setParams(m_db->params());
        const QString soundFolder = folder(QStringLiteral("full"));

        QString sentence = QStringLiteral("4711_2");
        PlayMP3(&player, soundFolder, conn, sentence);
        QTest::qWait(400);
        QVERIFY(player.playing());

        QString word = QStringLiteral("4711_1");
        // The test neither stops nor closes the player first, so PlayMP3 has to end the sentence
        // itself.
        PlayMP3(&player, soundFolder, conn, word);
        QCOMPARE(player.fileName(), soundFolder + QStringLiteral("4711_1.mp3"));
        QVERIFY(player.playing());
        // The wait now lasts as long as the word, not the rest of the sentence.
        const qint64 waited = waitForEnd(player, m_ms.value(QStringLiteral("4711_2")));
        QVERIFY(waited >= 0);
        // 400 ms of the sentence have already played, and 500 ms are a margin. With a sentence of
        // 4000 ms the rest would take 3600, so a wait below 3100 can only be the word.
        QVERIFY2(waited < m_ms.value(QStringLiteral("4711_2")) - 400 - 500,
                 qPrintable(QString::number(waited)));
        QCOMPARE(errorRows().count(), 0);
    }

    void fallbackPlaysWhenTheErrorLogFails()
    {
        RecordingMessages messages;
        QtMp3Player player;
        Database conn;
        conn.setParams(m_db->params());
        const QString soundFolder = folder(QStringLiteral("full"));

        // Renaming the table makes the insert fail while the connection itself keeps working.
        m_db->run(QStringLiteral("ALTER TABLE error_report RENAME TO error_report_away"));
        QString name = QStringLiteral("4799_2");
        PlayMP3(&player, soundFolder, conn, name);
        // Renamed back before the checks, since a failing one leaves the test at once and init
        // needs the table under its old name.
        m_db->run(QStringLiteral("ALTER TABLE error_report_away RENAME TO error_report"));

        // Exactly one message: the failed log entry is reported, and the fallback then plays
        // without another.
        QCOMPARE(messages.shown.size(), 1);
        QVERIFY(messages.shown.first().text.startsWith(QStringLiteral("Exception class name = ")));
        QVERIFY(
            messages.shown.first().text.contains(QStringLiteral("\r\n700 Exception message = ")));
        QCOMPARE(player.fileName(), soundFolder + QStringLiteral("Standard.mp3"));
        QVERIFY(player.playing());
        QVERIFY(waitForEnd(player, m_ms.value(QStringLiteral("Standard")) + 3000) >= 0);
    }
};

// Runs with a QCoreApplication only, so no display is needed; the event loop that the player and
// the waits rely on is still there.
QTEST_GUILESS_MAIN(PlayMp3Test)
#include "test_playmp3.moc"
