// Sounds that the shared sound folder lacks: fetched from the database when a run
// starts, kept in the account's cache, checked there, and the fallback otherwise.
#include "NotingPlayer.h"
#include "admin/ExerciseCreator.h"
#include "audio/SoundSupply.h"
#include "core/Session.h"
#include "exercise/TrainerRun.h"
#include "store/Database.h"
#include "support/NullTrainerView.h"
#include "support/RecordingMessages.h"
#include "support/TestDatabase.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

namespace {

const int ExerciseId = 5;
// The order matters: the session and the rows inserted by init() give "house" the id 101 and
// "tree" the id 102.
const QStringList Words = {QStringLiteral("house"), QStringLiteral("tree")};

// The MP3 data stored for a sound: a valid start and the name, so each differs.
QByteArray soundData(const QString& name)
{
    // A name such as "102_2" gives 4 + 5 + 600 = 609 bytes, with the filler starting at offset 9.
    return QByteArray("ID3\x03") + name.toLatin1() + QByteArray(600, '\x55');
}

int mode(const QString& path)
{
    struct stat st
    {
    };
    // lstat looks at a link itself and not at its target. The mask drops the file type and keeps
    // the permission bits; -1 for a missing path can match no expected mode.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

} // namespace

class TestTrainerSounds : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void emptySoundFolderPlaysFromDatabase();
    void secondRunPlaysFromCacheWithoutFetch();
    void damagedCachedFileIsFetchedAgain();
    void missingRowGivesFallback();
    void failedFetchGivesFallback();
    void undecodableRowIsNotCached();
    void unwritableCachePlaysFromMemory();
    void linkedCacheFolderIsRefused();
    void exerciseMadeByTheToolPlaysAtOnce();

private:
    void storeSound(const QString& name, const QByteArray& mp3);
    // A whole run with every answer right; returns the files the player opened.
    QStringList practise();
    // Follows from XDG_CACHE_HOME as init() sets it; the two must name the same folder.
    QString cacheFolder() const { return m_cacheHome.path() + QStringLiteral("/lingotak/sounds"); }
    QStringList cachedNames() const;
    QStringList errorTexts();
    QStringList everySound() const;

    TestDatabase m_db{QStringLiteral("trainer_sounds")};
    RecordingMessages m_messages;
    QTemporaryDir m_soundFolder; // holds Standard.mp3 only, as the package installs it
    QTemporaryDir m_cacheHome;
    Database m_conn;
    Session m_session;
    NotingPlayer m_player;
    NullTrainerView m_view;
    // Shared by all tests and built last, after everything it is given.
    TrainerRun m_run{m_conn, m_session, nullptr, &m_player, m_view};
};

void TestTrainerSounds::initTestCase()
{
    QVERIFY(m_soundFolder.isValid() && m_cacheHome.isValid());
    QFile standard(m_soundFolder.filePath(QStringLiteral("Standard.mp3")));
    QVERIFY(standard.open(QIODevice::WriteOnly));
    standard.write(soundData(QStringLiteral("Standard")));
    standard.close();
    m_conn.setParams(m_db.params());
    Session& s = m_session;
    // The path ends with a slash, as in the other trainer test.
    s.SoundPfad = m_soundFolder.path() + u'/';
    s.usr_data_id = 7;
    s.claim = m_db.claimFor(7);
    m_conn.setClaim(s.claim);
    s.usr_login_id = 11;
    s.intCode = ExerciseId;
    s.WorteGesamt = int(Words.size());
    for (int i = 0; i < Words.size(); ++i) {
        // Set once for all tests, so a test that changes a word entry has to put it back.
        s.STRActiveWord[i + 1] = WordEntry{};
        s.STRActiveWord[i + 1][0] = QString::number(101 + i);
        s.STRActiveWord[i + 1][2] = Words.at(i);
        s.STRActiveWord[i + 1][3] = QString(Words.at(i)).replace(1, 1, u'#');
    }
    m_player.checkFiles = true;
}

void TestTrainerSounds::init()
{
    m_db.clear();
    m_messages.clear();
    // Points the cache at a temporary folder, so that the tests neither read nor fill the real
    // cache of the account running them.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_cacheHome.path()));
    // Each test starts without a cache, otherwise sounds kept by the test before would hide a
    // fetch. The second call covers a plain file of that name, which the first does not remove.
    QDir(m_cacheHome.path() + QStringLiteral("/lingotak")).removeRecursively();
    QFile::remove(m_cacheHome.path() + QStringLiteral("/lingotak"));
    // The tables were just emptied, so words and sounds are stored anew and a test may delete or
    // spoil rows freely.
    m_db.run(
        QStringLiteral("INSERT INTO lesson_to_code (lesson_to_code_id, code) VALUES (5, 'AB12'); "
                       "INSERT INTO word_exercise (word_exercise_id, lesson, word_english) "
                       "VALUES (101, 5, 'house'), (102, 5, 'tree')"));
    for (const QString& name : everySound())
        storeSound(name, soundData(name));
}

QStringList TestTrainerSounds::everySound() const
{
    // Kind 1 is the word and kind 2 the sentence. The list is in sorted order, which lets it be
    // compared directly with cachedNames().
    return {QStringLiteral("101_1"), QStringLiteral("101_2"), QStringLiteral("102_1"),
            QStringLiteral("102_2")};
}

void TestTrainerSounds::storeSound(const QString& name, const QByteArray& mp3)
{
    // "102_2" is split into word id 102 and kind 2. The bytes travel as base64 text and are turned
    // back into binary by the database.
    m_db.query(QStringLiteral("INSERT INTO word_sound (word_exercise_id, kind, mp3) "
                              "VALUES (?, ?, decode(?, 'base64')) RETURNING kind"),
               {name.section(u'_', 0, 0).toInt(), name.section(u'_', 1).toInt(),
                QString::fromLatin1(mp3.toBase64())});
}

QStringList TestTrainerSounds::practise()
{
    m_player.opened.clear();
    m_player.files.clear();
    // The end of the previous run closed the view, and the loop below would not submit anything if
    // it stayed closed.
    m_view.shown = true;
    m_run.begin();
    m_run.start();
    // Two words in three stages need six answers; the limit of 20 stops a run that does not end.
    for (int guard = 0; m_view.shown && guard < 20; ++guard)
        m_run.submit(m_run.trainer().word().WordEnglish);
    // On failure QVERIFY returns without a value, which this function cannot do, so it sits in a
    // lambda. The failure is recorded and the files are still returned.
    [&] { QVERIFY(!m_view.shown); }();
    return m_player.files;
}

QStringList TestTrainerSounds::cachedNames() const
{
    QStringList names;
    // Hidden files are listed too, so a leftover temporary file would show up in the comparison.
    // Folders are not listed, which unwritableCachePlaysFromMemory() relies on.
    for (const QString& file : QDir(cacheFolder()).entryList(QDir::Files | QDir::Hidden))
        names << file.section(u'.', 0, 0);
    // Sorted by name here, so the result does not depend on the order of the directory listing.
    names.sort();
    return names;
}

QStringList TestTrainerSounds::errorTexts()
{
    QStringList texts;
    Rows rows = m_db.query(
        QStringLiteral("SELECT error_description FROM error_report ORDER BY error_report_id"));
    // Reads the reports in the order of their ids, so the first text belongs to the first sound
    // that failed.
    for (rows.first(); !rows.atEnd(); rows.next())
        texts << rows.text(QStringLiteral("error_description"));
    return texts;
}

void TestTrainerSounds::emptySoundFolderPlaysFromDatabase()
{
    // The counter is shared by the whole process and never reset here, so the tests compare
    // differences.
    const int fetches = SoundSupply::fetchCount();
    const QStringList files = practise();
    // One fetch brings all four sounds, not one fetch for each.
    QCOMPARE(SoundSupply::fetchCount(), fetches + 1);
    QVERIFY2(m_run.sounds().problem().isEmpty(), qPrintable(m_run.sounds().problem()));

    // Three stages of two words: the sentence when asked, the word when answered.
    QCOMPARE(m_player.opened.size(), 12);
    for (const QString& file : files) {
        const QFileInfo info(file);
        QCOMPARE(info.absolutePath(), cacheFolder());
        // Cached files are named sound, digest, mp3, separated by dots; the part before the first
        // dot is the sound.
        const QString name = info.fileName().section(u'.', 0, 0);
        QFile played(file);
        QVERIFY(played.open(QIODevice::ReadOnly));
        QCOMPARE(played.readAll(), soundData(name));
        // The file and its folder are open to the owning account alone.
        QCOMPARE(mode(file), 0600);
    }
    // The first word is asked with its sentence and then confirmed with the word itself.
    QCOMPARE(QFileInfo(files.first()).fileName().section(u'.', 0, 0), QStringLiteral("101_2"));
    QCOMPARE(QFileInfo(files.at(1)).fileName().section(u'.', 0, 0), QStringLiteral("101_1"));
    QCOMPARE(mode(cacheFolder()), 0700);
    QCOMPARE(cachedNames(), everySound());
    QVERIFY(errorTexts().isEmpty());
    // The shared sound folder is only read.
    QCOMPARE(QDir(m_soundFolder.path()).entryList(QDir::Files),
             QStringList{QStringLiteral("Standard.mp3")});
}

void TestTrainerSounds::secondRunPlaysFromCacheWithoutFetch()
{
    // This first run fills the cache; its own result is not needed.
    practise();
    // With the rows gone, only the cache can give the sounds.
    m_db.run(QStringLiteral("DELETE FROM word_sound"));
    const int fetches = SoundSupply::fetchCount();
    const QStringList files = practise();
    QCOMPARE(SoundSupply::fetchCount(), fetches);
    QCOMPARE(files.size(), 12);
    for (const QString& file : files)
        QCOMPARE(QFileInfo(file).absolutePath(), cacheFolder());
    QVERIFY(errorTexts().isEmpty());
}

void TestTrainerSounds::damagedCachedFileIsFetchedAgain()
{
    practise();
    // The digest in the name is not known here, so the file is found by its sound name.
    const QStringList cached = QDir(cacheFolder()).entryList({QStringLiteral("102_2.*")});
    QCOMPARE(cached.size(), 1);
    const QString damaged = cacheFolder() + u'/' + cached.first();
    QFile file(damaged);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // Offset 10 lies in the filler: the start, the name and the length of 609 bytes stay right, so
    // only a check of the content can notice the change.
    file.seek(10);
    file.write("xx");
    file.close();

    const int fetches = SoundSupply::fetchCount();
    const QStringList files = practise();
    // A single bad file is enough for a fetch, and one fetch repairs it.
    QCOMPARE(SoundSupply::fetchCount(), fetches + 1);
    // The content is the same as before, so the new file takes the old name and can be read back
    // through the same path.
    QVERIFY(files.contains(damaged));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), soundData(QStringLiteral("102_2")));
    QVERIFY(errorTexts().isEmpty());
}

void TestTrainerSounds::missingRowGivesFallback()
{
    // Only the sentence of "tree" goes; its word sound stays, so the fallback is due once in each
    // of the three stages.
    m_db.run(QStringLiteral("DELETE FROM word_sound WHERE word_exercise_id = 102 AND kind = 2"));
    practise();
    // Each time the word is asked: the missing sound, then the fallback.
    QCOMPARE(m_player.opened.count(QStringLiteral("102_2")), 3);
    QCOMPARE(m_player.opened.count(QStringLiteral("Standard")), 3);
    QCOMPARE(m_player.files.count(m_soundFolder.filePath(QStringLiteral("Standard.mp3"))), 3);
    QCOMPARE(errorTexts(), QStringList(3, QStringLiteral("Sounddatei fehlt: 102_2")));
    QVERIFY(!cachedNames().contains(QStringLiteral("102_2")));
}

void TestTrainerSounds::failedFetchGivesFallback()
{
    m_db.run(QStringLiteral("REVOKE SELECT ON word_sound FROM lingotak_client"));
    practise();
    // The right is given back before the checks, because a failed check leaves the function and
    // the tests after it would then have no sounds to fetch.
    m_db.run(QStringLiteral("GRANT SELECT (word_exercise_id, kind, mp3, sha256) ON word_sound "
                            "TO lingotak_client"));
    // Every sound is missing: 3 stages, 2 words and 2 sounds each make 12 fallbacks and 12
    // reports.
    QCOMPARE(m_player.opened.count(QStringLiteral("Standard")), 12);
    QCOMPARE(errorTexts().size(), 12);
    QCOMPARE(errorTexts().first(), QStringLiteral("Sounddatei fehlt: 101_2"));
    QVERIFY(cachedNames().isEmpty());
}

void TestTrainerSounds::undecodableRowIsNotCached()
{
    // Replaces the valid data that init() stored; the other three rows stay good and must still
    // reach the cache.
    m_db.run(QStringLiteral("UPDATE word_sound SET mp3 = 'no sound at all'::bytea "
                            "WHERE word_exercise_id = 101 AND kind = 1"));
    practise();
    // Played once from the fetch, then never again; each time one row and the fallback.
    QCOMPARE(m_player.opened.count(QStringLiteral("Standard")), 3);
    QCOMPARE(errorTexts(), QStringList(3, QStringLiteral("Sounddatei fehlt: 101_1")));
    QCOMPARE(cachedNames(), QStringList({QStringLiteral("101_2"), QStringLiteral("102_1"),
                                         QStringLiteral("102_2")}));
}

void TestTrainerSounds::unwritableCachePlaysFromMemory()
{
    // A cache that takes no file fails like a full disk: a folder stands where each
    // sound would go (the permissions would not stop root).
    QVERIFY(QDir().mkpath(cacheFolder()));
    for (const QString& name : everySound()) {
        const QString digest = QString::fromLatin1(
            QCryptographicHash::hash(soundData(name), QCryptographicHash::Sha256).toHex());
        // The name must match the one the cache would choose, digest included, or nothing would be
        // blocked. The inner folder keeps the blocking one from being empty, so it cannot simply
        // be removed.
        QVERIFY(QDir().mkpath(cacheFolder() + QStringLiteral("/%1.%2.mp3/x").arg(name, digest)));
    }
    const QStringList files = practise();
    QCOMPARE(files.size(), 12);
    for (const QString& file : files) {
        // Such a path works only while the descriptor is open, so the run must keep its memory
        // files open after it has ended for the reads below.
        QVERIFY2(file.startsWith(QStringLiteral("/proc/self/fd/")), qPrintable(file));
        // The memory file is named after its sound; the content is the stored one.
        const QString target = QFileInfo(file).symLinkTarget();
        // A target such as "/memfd:101_2 (deleted)" gives "101_2 (deleted)" after the colon and
        // "101_2" before the space.
        const QString name = target.section(u':', 1).section(u' ', 0, 0);
        QVERIFY2(everySound().contains(name), qPrintable(target));
        QFile played(file);
        QVERIFY(played.open(QIODevice::ReadOnly));
        QCOMPARE(played.readAll(), soundData(name));
    }
    QVERIFY(errorTexts().isEmpty());
    // The blocking folders do not count here, since only files are listed.
    QVERIFY(cachedNames().isEmpty());
}

void TestTrainerSounds::linkedCacheFolderIsRefused()
{
    QTemporaryDir elsewhere;
    // Only the parent is made, so that the sound folder itself can be the link.
    QVERIFY(QDir().mkpath(m_cacheHome.path() + QStringLiteral("/lingotak")));
    QVERIFY(QFile::link(elsewhere.path(), cacheFolder()));
    const QStringList files = practise();
    QCOMPARE(files.size(), 12);
    for (const QString& file : files)
        QVERIFY2(file.startsWith(QStringLiteral("/proc/self/fd/")), qPrintable(file));
    // Nothing may be written through the link, and the sounds still play from memory.
    QVERIFY(QDir(elsewhere.path()).isEmpty());
    // One row for the refused folder, once per trainer.
    const QStringList errors = errorTexts();
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().startsWith(QStringLiteral("Klangspeicher abgelehnt: ")),
             qPrintable(errors.first()));
}

void TestTrainerSounds::exerciseMadeByTheToolPlaysAtOnce()
{
    // The teacher's side: a new exercise, its sounds spoken and stored with the words.
    m_db.clear();
    Database admin;
    admin.setParams(m_db.adminToolParams());
    QTemporaryDir teacher;
    QList<NewWord> words;
    for (const QString& english : Words) {
        NewWord w;
        w.german = english;
        w.english = english;
        w.gapPattern = QString(english).replace(1, 1, u'#');
        words << w;
    }
    const CreatedExercise made =
        ExerciseCreator(admin).create(words, QString(), teacher.filePath(QStringLiteral("klang")));

    // The pupil's side: nothing installed but the fallback.
    Session& s = m_session;
    // Only the ids change. The English words and gap patterns in the session already match, as
    // both sides go through Words in the same order.
    for (int i = 0; i < made.wordIds.size(); ++i)
        s.STRActiveWord[i + 1][0] = QString::number(made.wordIds.at(i));
    const QStringList files = practise();
    // Put back before the checks, since a failed one would leave the new ids in the session for
    // later tests.
    for (int i = 0; i < made.wordIds.size(); ++i)
        s.STRActiveWord[i + 1][0] = QString::number(101 + i);

    QCOMPARE(files.size(), 12);
    QVERIFY(errorTexts().isEmpty());
    for (const QString& file : files) {
        const QString name = QFileInfo(file).fileName().section(u'.', 0, 0);
        QFile played(file);
        QVERIFY(played.open(QIODevice::ReadOnly));
        // The teacher's folder holds each sound as its name plus .mp3, without a digest. Equal
        // bytes show that the sound passed through database and cache unchanged.
        QFile spoken(QDir(made.soundFolder).filePath(name + QStringLiteral(".mp3")));
        QVERIFY(spoken.open(QIODevice::ReadOnly));
        QCOMPARE(played.readAll(), spoken.readAll());
    }
}

QTEST_MAIN(TestTrainerSounds)
#include "test_trainer_sounds.moc"
