// The pupil's sound cache (digest check, size limit, nothing left of a failed write)
// and sounds held in memory, played by the real player.
#include "SoundFiles.h"
#include "audio/MemorySound.h"
#include "audio/QtMp3Player.h"
#include "audio/SoundCache.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <utime.h>

namespace {

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Sets the time of last use of a cached file, in seconds before now.
void usedAgo(const QString& path, int seconds)
{
    const time_t at = time(nullptr) - seconds;
    const utimbuf times{at, at};
    ::utime(QFile::encodeName(path).constData(), &times);
}

} // namespace

class SoundCacheTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString freshFolder(const QString& name)
    {
        const QString folder = m_dir.filePath(name);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        return folder;
    }

private slots:
    void storedSoundIsFoundAndCheckedAgainstItsDigest()
    {
        const QString folder = freshFolder(QStringLiteral("check"));
        QString problem;
        const QByteArray mp3("ID3 the sound of 4711_2");
        const QString path = SoundCache(folder).store(QStringLiteral("4711_2"), mp3, problem);
        QVERIFY2(!path.isEmpty(), qPrintable(problem));
        struct stat st
        {
        };
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0600);

        // A fresh object, as the next run makes, finds it; a damaged file is gone.
        QCOMPARE(SoundCache(folder).find(QStringLiteral("4711_2")), path);
        QVERIFY(SoundCache(folder).find(QStringLiteral("4711_1")).isEmpty());
        QVERIFY(SoundFiles::write(path, "ID3 the sound of 4711_3"));
        QVERIFY(SoundCache(folder).find(QStringLiteral("4711_2")).isEmpty());
        QVERIFY(!QFileInfo::exists(path));
    }

    void sizeLimitRemovesLeastRecentlyUsedFirst()
    {
        const QString folder = freshFolder(QStringLiteral("limit"));
        const QByteArray kb(1000, 'x');
        QString problem;
        QStringList paths;
        {
            SoundCache cache(folder, 100000);
            for (int i = 1; i <= 4; ++i)
                paths << cache.store(QStringLiteral("%1_1").arg(i), kb + char('0' + i), problem);
        }
        // 1 is the oldest file but was used last; 2 and 3 were used longest ago.
        usedAgo(paths.at(0), 500);
        usedAgo(paths.at(1), 400);
        usedAgo(paths.at(2), 300);
        usedAgo(paths.at(3), 200);
        {
            SoundCache cache(folder);
            QVERIFY(!cache.find(QStringLiteral("1_1")).isEmpty()); // touched: used now
        }
        SoundCache cache(folder, 2100);
        cache.trim({QStringLiteral("3_1")});
        QVERIFY(QFileInfo::exists(paths.at(0)));
        QVERIFY(!QFileInfo::exists(paths.at(1)));
        QVERIFY(QFileInfo::exists(paths.at(2))); // kept: the run needs it
        QVERIFY(!QFileInfo::exists(paths.at(3)));
    }

    void failedWriteLeavesNothing()
    {
        const QString folder = freshFolder(QStringLiteral("blocked"));
        // A folder where the file would go: the write fails as on a full disk.
        const QByteArray mp3(5000, 'x');
        QVERIFY(
            QDir().mkpath(folder + QStringLiteral("/5_1.%1.mp3/x").arg(SoundCache::digestOf(mp3))));
        QString problem;
        const QString path = SoundCache(folder).store(QStringLiteral("5_1"), mp3, problem);
        QVERIFY(path.isEmpty());
        QVERIFY(!problem.isEmpty());
        QCOMPARE(
            QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(),
            1);
    }

    void playerPlaysASoundFromMemory()
    {
        if (!SoundFiles::toolsPresent())
            QSKIP("espeak-ng and lame are needed to make the test sounds");
        const QString file = m_dir.filePath(QStringLiteral("word.mp3"));
        QVERIFY(SoundFiles::speak(file, QStringLiteral("house")) > 200);
        MemorySound sound(QStringLiteral("4711_1"), readFile(file));
        QFile::remove(file);
        QtMp3Player player;
        player.setFileName(sound.path());
        player.open();
        player.play();
        QVERIFY(player.playing());
        QVERIFY(SoundFiles::waitForEnd(player, 10000) >= 0);

        MemorySound noise(QStringLiteral("4711_2"), "Das ist kein Klang.\n");
        player.close();
        player.setFileName(noise.path());
        QVERIFY_THROWS_EXCEPTION(SoundError, player.open());
    }
};

QTEST_GUILESS_MAIN(SoundCacheTest)
#include "test_sound_cache.moc"
