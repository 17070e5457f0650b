// Time from the trainer's start to its first sound: with the sounds in the database
// and a cold cache, with a warm cache, and with the files in the sound folder.
//
//   bench_first_sound --host H --port P --user U --password W --db NAME [--runs N]
//
// Each run takes another exercise of the data set, so the database reads its rows
// anew. Prints one line per case: median, 90th percentile and maximum in ms.
#include "audio/Mp3Player.h"
#include "core/Session.h"
#include "exercise/TrainerRun.h"
#include "store/Database.h"
#include "support/NullTrainerView.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>

namespace {

// Notes when the first sound is opened and ends the run there.
class TimingPlayer : public Mp3Player
{
public:
    // Must be set before the run starts, because open() writes through it without a null check.
    NullTrainerView* view = nullptr;
    QElapsedTimer clock;
    // Stays -1 until a sound is opened, which is how the caller tells a silent run from one that
    // took 0 ms.
    qint64 firstMs = -1;
    QString firstFile;

    bool playing() const override { return false; }
    void stop() override {}
    void close() override {}
    void setFileName(const QString& fileName) override { m_file = fileName; }
    QString fileName() const override { return m_file; }
    void open() override
    {
        // Only the first opening is recorded; later ones leave the time and the file name as they
        // are.
        if (firstMs < 0) {
            firstMs = clock.elapsed();
            firstFile = m_file;
        }
        view->shown = false;
    }
    void play() override {}

private:
    QString m_file;
};

struct Lesson
{
    int id = 0;
    QStringList wordIds;
    // Parallel to wordIds: the same index is the same word.
    QStringList english;
};

// Takes at most ten words in id order, so a lesson gives the same list each time; a lesson without
// rows gives empty lists.
Lesson loadLesson(Database& db, int lesson)
{
    Lesson l{lesson, {}, {}};
    Rows rows = db.exec(QStringLiteral("SELECT word_exercise_id, word_english FROM word_exercise "
                                       "WHERE lesson = ? ORDER BY word_exercise_id LIMIT 10"),
                        {lesson});
    for (rows.first(); !rows.atEnd(); rows.next()) {
        l.wordIds << rows.text(QStringLiteral("word_exercise_id"));
        l.english << rows.text(QStringLiteral("word_english"));
    }
    return l;
}

void fillSession(Session& s, const Lesson& l, const QString& soundFolder)
{
    // Starts from a fresh session so that nothing is left over from an earlier use.
    s = Session{};
    // The folder comes from QTemporaryDir::path(), which has no trailing slash.
    s.SoundPfad = soundFolder + u'/';
    s.usr_data_id = 1;
    s.intCode = l.id;
    s.WorteGesamt = int(l.wordIds.size());
    for (int i = 0; i < l.wordIds.size(); ++i) {
        // Entries count from 1 while the lists count from 0: word 0 goes to entry 1, and the last
        // one to entry WorteGesamt.
        s.STRActiveWord[i + 1] = WordEntry{};
        s.STRActiveWord[i + 1][0] = l.wordIds.at(i);
        s.STRActiveWord[i + 1][2] = l.english.at(i);
        s.STRActiveWord[i + 1][3] = l.english.at(i);
    }
}

// Sorts its own copy, so the caller's list keeps the order of the runs.
QString summary(QList<qint64> ms)
{
    std::sort(ms.begin(), ms.end());
    if (ms.isEmpty())
        return QStringLiteral("no runs");
    // The index is q times the count, cut to a whole number and held below the count. With 10 runs
    // the median is index 5, the upper of the two middle values, and p90 is index 9, the same as
    // the maximum.
    auto at = [&](double q) { return ms.at(qMin(ms.size() - 1, qsizetype(q * ms.size()))); };
    return QStringLiteral("median %1 ms, p90 %2 ms, max %3 ms (%4 runs)")
        .arg(at(0.5))
        .arg(at(0.9))
        .arg(ms.last())
        .arg(ms.size());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    for (const char* name : {"host", "port", "user", "password", "db", "runs", "sound"})
        parser.addOption({QString::fromLatin1(name), QString(), QStringLiteral("value")});
    parser.process(app);
    ConnectionParams params;
    params.host = parser.value(QStringLiteral("host"));
    params.port = parser.value(QStringLiteral("port")).toInt();
    params.user = parser.value(QStringLiteral("user"));
    params.password = parser.value(QStringLiteral("password"));
    params.database = parser.value(QStringLiteral("db"));
    // A missing or unreadable number converts to 0 and becomes one run.
    const int runs = qMax(1, parser.value(QStringLiteral("runs")).toInt());
    QFile soundFile(parser.value(QStringLiteral("sound")));
    if (!soundFile.open(QIODevice::ReadOnly))
        qFatal("--sound: an MP3 file for the local case");
    const QByteArray mp3 = soundFile.readAll();

    Database conn;
    conn.setParams(params);
    // Connected before any timing, so the cold case doesn't include the connection's set-up.
    conn.open();
    QTextStream out(stdout);

    QList<qint64> cold, warm, local;
    // 397 and 2000 share no factor, so no lesson repeats within 2000 runs: i = 0, 1, 5 and 6 give
    // lessons 1, 398, 1986 and 383.
    for (int i = 0; i < runs; ++i) {
        // Exercises spread over the data set; each is timed once per case.
        const Lesson lesson = loadLesson(conn, 1 + (i * 397) % 2000);
        // New folders for each run, deleted with their contents when it ends.
        QTemporaryDir cacheHome;
        QTemporaryDir emptyFolder;
        QTemporaryDir localFolder;
        for (const QString& id : lesson.wordIds) {
            for (const char* kind : {"_1.mp3", "_2.mp3"}) {
                // The file closes at the end of each pass, which flushes it to disk before the
                // local case is timed.
                QFile f(localFolder.filePath(id + QString::fromLatin1(kind)));
                if (!f.open(QIODevice::WriteOnly) || f.write(mp3) != mp3.size())
                    qFatal("cannot write the local sound files");
            }
        }
        // Points the cache at this run's empty folder, so it has to come before the first timed
        // case.
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cacheHome.path()));

        auto time = [&](const QString& folder, QList<qint64>& into) {
            Session session;
            fillSession(session, lesson, folder);
            NullTrainerView view;
            TimingPlayer player;
            player.view = &view;
            // Declared last, so it is destroyed before the session, player and view it was given.
            TrainerRun run(conn, session, nullptr, &player, view);
            run.begin();
            // begin() stays outside the measured time; the clock must be running before start(),
            // since open() reads it.
            player.clock.start();
            run.start();
            // A silent run, or a first file with "Standard" in its path, aborts the whole
            // benchmark, so neither can enter the figures.
            if (player.firstMs < 0 || player.firstFile.contains(QStringLiteral("Standard")))
                qFatal("run %d: no sound played (%s)", i, qPrintable(player.firstFile));
            into << player.firstMs;
        };
        // The order matters: the cold case fills the cache that the warm case then reads.
        time(emptyFolder.path(), cold);
        time(emptyFolder.path(), warm);
        time(localFolder.path(), local);
    }
    out << "first sound, cold cache (fetched): " << summary(cold) << '\n';
    out << "first sound, warm cache:           " << summary(warm) << '\n';
    out << "first sound, local file:           " << summary(local) << '\n';
    return 0;
}
