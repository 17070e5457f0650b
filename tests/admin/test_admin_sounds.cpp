// lingotak-admin and the sounds in the database: "uebung anlegen" stores them with
// the words in one transaction, "ton laden" loads recorded ones, "ton sprechen"
// speaks an exercise's into a folder, "ton standard" speaks the fallback.
#include "AdminFixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QRegularExpression>
#include <QTest>

namespace {

// Runs the admin program through a fixture and checks its exit code and output together with what
// is then in the database tables and sound folders. One fixture serves the whole class, and the
// tables are reset before each test, so the tests can count whole tables and reuse the same ids.
// Tests of recorded sounds build a folder of made-up files and load it; tests of spoken sounds
// read the word ids back, because those also name the files. Tests of a refused write block one
// kind of statement, run the program, lift the block and only then check.
QByteArray mp3Like(const QByteArray& tag)
{
    // The tag makes each fake sound different, so a comparison notices swapped files: mp3Like("a")
    // is 4 + 1 + 300 = 305 bytes. The tag has to stay outside the literal, because "\x03a" would
    // be read as one longer hex escape.
    return QByteArray("ID3\x03") + tag + QByteArray(300, '\x11');
}

// A file that cannot be opened gives the same empty array as an empty file. Callers therefore also
// check a size or compare with bytes known not to be empty.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// QtTest runs the private slots in the order they are declared, with initTestCase first and init
// before each test and each data row. A slot ending in _data supplies the rows for the test of the
// same name.
class AdminSoundsTest : public QObject
{
    Q_OBJECT

private:
    // Null until initTestCase has run; the helpers below use it without a check.
    std::unique_ptr<AdminFixture> m_fx;

    // The table name is put into the statement as text because a bound parameter cannot stand for
    // an identifier. Pass only fixed names from the tests.
    int count(const QString& table)
    {
        return m_fx->db()
            .query(QStringLiteral("SELECT count(*) AS n FROM %1").arg(table))
            .integer(QStringLiteral("n"));
    }

    // The stored sound of a word as base64, with whether its digest matches.
    QByteArray stored(int wordId, int kind)
    {
        // PostgreSQL works the digest out again from the stored bytes and compares it with the
        // sha256 column, so a sound with a stale digest counts as wrong even when its bytes are
        // right.
        Rows r = m_fx->db().query(
            QStringLiteral("SELECT encode(mp3, 'base64') AS mp3, sha256 = sha256(mp3) AS ok "
                           "FROM word_sound WHERE word_exercise_id = ? AND kind = ?"),
            {wordId, kind});
        // A missing row and a wrong digest both give an empty array. A comparison with an expected
        // sound then fails, but does not say which of the two it was.
        if (r.isEmpty() || !r.boolean(QStringLiteral("ok")))
            return {};
        // PostgreSQL breaks long base64 text into lines; fromBase64 skips the line breaks in its
        // default mode.
        return QByteArray::fromBase64(r.text(QStringLiteral("mp3")).toLatin1());
    }

    // Builds the folder anew on each call. Without the removal, 99_1.mp3 from the first row of
    // refusesBadSoundFolder would still be there in the second and could be reported in place of
    // the empty file.
    QString recordedFolder(const QList<QPair<QString, QByteArray>>& files)
    {
        const QString folder = m_fx->path(QStringLiteral("aufnahmen"));
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        // The prefix has to name the same folder as the path above, since the fixture takes both
        // relative to its own directory.
        for (const auto& f : files)
            m_fx->write(QStringLiteral("aufnahmen/") + f.first, f.second);
        return folder;
    }

private slots:
    void initTestCase() { m_fx = std::make_unique<AdminFixture>(QStringLiteral("adminsound")); }
    // Several tests insert the words 31 and 32 with fixed ids and count whole tables, so rows left
    // from an earlier test would break both.
    void init() { m_fx->db().clear(); }

    void exerciseStoresItsSoundsWithTheWords()
    {
        const QString list =
            m_fx->write(QStringLiteral("liste.csv"), "Deutsch;Englisch\nHaus;house\nHund;dog\n");
        const QString folder = m_fx->path(QStringLiteral("klang"));
        const AdminRun run = m_fx->run({QStringLiteral("uebung"), QStringLiteral("anlegen"), list,
                                        QStringLiteral("--ordner"), folder});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        // The database gives out the ids, so they are read back here instead of being assumed.
        Rows words = m_fx->db().query(
            QStringLiteral("SELECT word_exercise_id FROM word_exercise ORDER BY 1"));
        QCOMPARE(words.count(), 2);
        for (words.first(); !words.atEnd(); words.next()) {
            const int id = words.integer(QStringLiteral("word_exercise_id"));
            for (int kind : {1, 2}) {
                const QByteArray mp3 = stored(id, kind);
                // Needed before the comparison: if the sound were missing in both places, two
                // empty arrays would compare equal.
                QVERIFY(mp3.size() > 1000);
                // The same sound as the file beside the archive.
                QCOMPARE(mp3, readFile(QDir(folder).filePath(
                                  QStringLiteral("%1_%2.mp3").arg(id).arg(kind))));
            }
        }
        // Two words with kinds 1 and 2 each make four rows; a higher number would mean sounds that
        // the loop did not look at.
        QCOMPARE(count(QStringLiteral("word_sound")), 4);
    }

    void refusedSoundStoresNoWord()
    {
        // Makes the server refuse the sounds while the words themselves can still be inserted, so
        // the failure comes in the middle of the work.
        m_fx->db().refuse(QStringLiteral("INSERT"), QStringLiteral("word_sound"));
        const QString list =
            m_fx->write(QStringLiteral("liste.csv"), "Deutsch;Englisch\nHaus;house\n");
        const AdminRun run =
            m_fx->run({QStringLiteral("uebung"), QStringLiteral("anlegen"), list,
                       QStringLiteral("--ordner"), m_fx->path(QStringLiteral("klang2"))});
        // Lifted before the checks, because a failing QVERIFY returns from the test at once and
        // would leave the refusal in place for the tests that follow.
        m_fx->db().allowAgain(QStringLiteral("word_sound"));
        QVERIFY(run.exitCode != 0);
        QVERIFY2(run.err.contains(QStringLiteral("nichts gespeichert")), qPrintable(run.err));
        // The exercise's code has to vanish along with its words, otherwise a code would be left
        // that leads to nothing.
        QCOMPARE(count(QStringLiteral("lesson_to_code")), 0);
        QCOMPARE(count(QStringLiteral("word_exercise")), 0);
        QCOMPARE(count(QStringLiteral("word_sound")), 0);
    }

    void loadsRecordedSounds()
    {
        // The insert gives no sha256, yet stored() expects one that matches, so the table has to
        // fill it in by itself. The sound 'old' is there to be replaced by 31_1.mp3.
        m_fx->db().run(QStringLiteral(
            "INSERT INTO word_exercise (word_exercise_id, lesson, word_english) "
            "VALUES (31, 1, 'house'), (32, 1, 'dog'); "
            "INSERT INTO word_sound (word_exercise_id, kind, mp3) VALUES (31, 1, 'old')"));
        // Only three of the five files are named by word and kind; Standard.mp3 and the text file
        // must be passed over without an error. Word 32 has no file of kind 1, so a partial set is
        // accepted too.
        const QString folder = recordedFolder({{QStringLiteral("31_1.mp3"), mp3Like("a")},
                                               {QStringLiteral("31_2.mp3"), mp3Like("b")},
                                               {QStringLiteral("32_2.mp3"), mp3Like("c")},
                                               {QStringLiteral("Standard.mp3"), mp3Like("s")},
                                               {QStringLiteral("liesmich.txt"), "text"}});
        const AdminRun run = m_fx->run({QStringLiteral("ton"), QStringLiteral("laden"), folder});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY2(run.out.contains(QStringLiteral("3 Klänge")), qPrintable(run.out));
        QCOMPARE(stored(31, 1), mp3Like("a")); // replaced
        QCOMPARE(stored(31, 2), mp3Like("b"));
        QCOMPARE(stored(32, 2), mp3Like("c"));
        // One row was there and is replaced, two are new: 1 + 2 = 3. A load that added instead of
        // replacing would give 4.
        QCOMPARE(count(QStringLiteral("word_sound")), 3);
    }

    void failedLoadStoresNothing()
    {
        // Sound 2 of word 32 is stored beforehand, so that loading 32_2.mp3 has to update a row
        // while the two files for word 31 are plain inserts.
        m_fx->db().run(QStringLiteral(
            "INSERT INTO word_exercise (word_exercise_id, lesson, word_english) "
            "VALUES (31, 1, 'house'), (32, 1, 'dog'); "
            "INSERT INTO word_sound (word_exercise_id, kind, mp3) VALUES (32, 2, 'old')"));
        // The last file replaces a stored sound, and the server refuses that.
        m_fx->db().refuse(QStringLiteral("UPDATE"), QStringLiteral("word_sound"));
        const QString folder = recordedFolder({{QStringLiteral("31_1.mp3"), mp3Like("a")},
                                               {QStringLiteral("31_2.mp3"), mp3Like("b")},
                                               {QStringLiteral("32_2.mp3"), mp3Like("c")}});
        const AdminRun run = m_fx->run({QStringLiteral("ton"), QStringLiteral("laden"), folder});
        m_fx->db().allowAgain(QStringLiteral("word_sound"));
        QVERIFY(run.exitCode != 0);
        QVERIFY2(run.err.contains(QStringLiteral("nichts gespeichert")), qPrintable(run.err));
        // If the two inserts for word 31 outlived the failed update, this would be 3.
        QCOMPARE(count(QStringLiteral("word_sound")), 1);
        QCOMPARE(stored(32, 2), QByteArray("old"));
    }

    // Each row gives one bad file and a piece of the error text expected for it. The file 99_1.mp3
    // has good contents, so only its id can be the reason; the other two belong to a word that
    // exists.
    void refusesBadSoundFolder_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("problem");
        QTest::newRow("no word with that id") << "99_1.mp3" << mp3Like("x") << "kein Wort: 99";
        QTest::newRow("empty file") << "32_1.mp3" << QByteArray() << "leer";
        QTest::newRow("not MP3 data") << "32_1.mp3" << QByteArray("RIFF....WAVE") << "keine MP3";
    }

    void refusesBadSoundFolder()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, data);
        QFETCH(QString, problem);
        m_fx->db().run(QStringLiteral("INSERT INTO word_exercise (word_exercise_id, lesson, "
                                      "word_english) VALUES (31, 1, 'house'), (32, 1, 'dog')"));
        // The good 31_1.mp3 lies beside the bad file in each row. The count of 0 at the end thus
        // shows that one bad file also keeps the good one out.
        const QString folder =
            recordedFolder({{QStringLiteral("31_1.mp3"), mp3Like("a")}, {file, data}});
        const AdminRun run = m_fx->run({QStringLiteral("ton"), QStringLiteral("laden"), folder});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(problem), qPrintable(run.err));
        QVERIFY2(run.err.contains(QStringLiteral("nichts gespeichert")), qPrintable(run.err));
        QCOMPARE(count(QStringLiteral("word_sound")), 0);
    }

    // "ton sprechen" speaks an exercise's sounds into a folder as its creation spoke
    // them (the demo's exercises get theirs this way), keeps the files there, and
    // refuses a code that is not there.
    void speaksAnExercisesSoundsAsItsCreationDid()
    {
        // With the fragments of a sentence, so that each sentence differs from its word.
        const QString list =
            m_fx->write(QStringLiteral("liste.csv"),
                        "Deutsch;Englisch;Davor Englisch;Danach Englisch\n"
                        "Haus;house;We live in a small;.\nHund;dog;The;barks at the cat\n");
        const AdminRun created =
            m_fx->run({QStringLiteral("uebung"), QStringLiteral("anlegen"), list,
                       QStringLiteral("--ordner"), m_fx->path(QStringLiteral("klang3"))});
        QVERIFY2(created.exitCode == 0, qPrintable(created.err));
        // captured(1) is empty when the pattern does not match, so the next check also catches a
        // change in the wording of the output.
        const QString code = QRegularExpression(QStringLiteral("Code: ([A-Z0-9]{5})"))
                                 .match(created.out)
                                 .captured(1);
        QVERIFY2(!code.isEmpty(), qPrintable(created.out));

        const QString folder = m_fx->path(QStringLiteral("demo-klang"));
        const AdminRun spoken =
            m_fx->run({QStringLiteral("ton"), QStringLiteral("sprechen"), code, folder});
        QVERIFY2(spoken.exitCode == 0, qPrintable(spoken.err));
        QVERIFY2(spoken.out.startsWith(QStringLiteral("4 Klänge")), qPrintable(spoken.out));
        Rows words = m_fx->db().query(
            QStringLiteral("SELECT word_exercise_id FROM word_exercise ORDER BY 1"));
        // Kind 1 is the word alone, kind 2 the word within its sentence, as in the names of the
        // stored sounds.
        const auto spokenFile = [&](int id, int kind) {
            return readFile(QDir(folder).filePath(QStringLiteral("%1_%2.mp3").arg(id).arg(kind)));
        };
        for (words.first(); !words.atEnd(); words.next()) {
            const int id = words.integer(QStringLiteral("word_exercise_id"));
            // eSpeak's voice keeps a little of the sentences it spoke before, so the
            // bytes of a sentence may differ from the creation's; its words, and so
            // its length, are the same give or take a breath.
            const QByteArray word = spokenFile(id, 1);
            const QByteArray sentence = spokenFile(id, 2);
            QVERIFY(word.size() > 1000);
            // A single word has to come out at exactly the stored size; only the sentence below is
            // allowed to vary.
            QCOMPARE(word.size(), stored(id, 1).size());
            // Holds because both words in the list have text around them; without it a sentence
            // could be as short as its word.
            QVERIFY(sentence.size() > word.size());
            // Allows less than a tenth of the stored size either way: for 20000 stored bytes the
            // difference has to stay below 2000.
            QVERIFY2(qAbs(sentence.size() - stored(id, 2).size()) < stored(id, 2).size() / 10,
                     qPrintable(QStringLiteral("%1 against %2")
                                    .arg(sentence.size())
                                    .arg(stored(id, 2).size())));
        }

        // A file that is there stays, and the others are not spoken again.
        words.first();
        // Replaces one spoken file with bytes no voice would produce, so speaking it again would
        // show in the comparison below.
        const QString recorded =
            m_fx->write(QStringLiteral("demo-klang/%1_1.mp3")
                            .arg(words.integer(QStringLiteral("word_exercise_id"))),
                        mp3Like("eigen"));
        const AdminRun again =
            m_fx->run({QStringLiteral("ton"), QStringLiteral("sprechen"), code, folder});
        QVERIFY2(again.exitCode == 0, qPrintable(again.err));
        // All four files exist by now, the replaced one included, so nothing is left to speak.
        QVERIFY2(again.out.startsWith(QStringLiteral("0 Klänge")), qPrintable(again.out));
        QCOMPARE(readFile(recorded), mp3Like("eigen"));

        // ZZZZZ has the form of a code, five characters from A-Z and 0-9, so its form alone does
        // not rule it out.
        const AdminRun unknown = m_fx->run(
            {QStringLiteral("ton"), QStringLiteral("sprechen"), QStringLiteral("ZZZZZ"), folder});
        QVERIFY(unknown.exitCode != 0);
        QVERIFY2(unknown.err.contains(QStringLiteral("ZZZZZ")), qPrintable(unknown.err));
    }

    void speaksTheFallback()
    {
        const QString path = m_fx->path(QStringLiteral("Standard.mp3"));
        // No database is needed: the package makes the file while it is built.
        const AdminRun run = m_fx->run({QStringLiteral("ton"), QStringLiteral("standard"), path},
                                       m_fx->unreachableConfig());
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        const QByteArray mp3 = readFile(path);
        // Also makes sure that the two bytes read below exist.
        QVERIFY(mp3.size() > 2000);
        // An MP3 file starts either with an ID3 tag or directly with a frame, whose first eleven
        // bits are set: 0xFF, then a byte such as 0xFB, where 0xFB & 0xE0 is 0xE0. The casts
        // matter where char is signed, since 0xFF would otherwise compare as -1.
        QVERIFY(mp3.startsWith("ID3") ||
                (uchar(mp3.at(0)) == 0xFF && (uchar(mp3.at(1)) & 0xE0) == 0xE0));
    }
};

QTEST_GUILESS_MAIN(AdminSoundsTest)
#include "test_admin_sounds.moc"
