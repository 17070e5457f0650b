// lingotak-admin uebung anlegen: the checks of a word list, the gap rule, and the
// exercise it writes (rows, code, sounds, archive) or, on any failure, does not.
#include "AdminFixture.h"
#include "admin/AdminError.h"
#include "admin/Csv.h"
#include "admin/GapRule.h"
#include "admin/Readable.h"
#include "admin/WordList.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <mpg123.h>

namespace {

// Length in seconds of an MP3 file decoded in full; fails the test when it does not decode.
double decodedSeconds(const QString& path)
{
    mpg123_init();
    int error = 0;
    mpg123_handle* h = mpg123_new(nullptr, &error);
    if (!h || mpg123_open(h, QFile::encodeName(path).constData()) != MPG123_OK)
        return -1;
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    double seconds = -1;
    if (mpg123_getformat(h, &rate, &channels, &encoding) == MPG123_OK && rate > 0) {
        size_t bytes = 0;
        unsigned char buffer[16384];
        size_t got = 0;
        int r;
        while ((r = mpg123_read(h, buffer, sizeof buffer, &got)) == MPG123_OK ||
               r == MPG123_NEW_FORMAT)
            bytes += got;
        bytes += got;
        if (r == MPG123_DONE)
            seconds = double(bytes) / (channels * mpg123_encsize(encoding)) / double(rate);
    }
    mpg123_close(h);
    mpg123_delete(h);
    return seconds;
}

QStringList englishWords(const QList<NewWord>& words)
{
    QStringList list;
    for (const NewWord& w : words)
        list.append(w.english);
    return list;
}

QByteArray elevenWords()
{
    QByteArray csv;
    for (int i = 1; i <= 11; ++i)
        csv += "Wort" + QByteArray::number(i) + ",word" + QByteArray(1, char('a' + i)) + "\n";
    return csv;
}

} // namespace

class AdminExerciseTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<AdminFixture> m_fx;

    int count(const QString& table)
    {
        return m_fx->db()
            .query(QStringLiteral("SELECT count(*) AS n FROM %1").arg(table))
            .integer(QStringLiteral("n"));
    }

private slots:
    void initTestCase() { m_fx = std::make_unique<AdminFixture>(QStringLiteral("adminex")); }

    // Valid lists give their English words ("|"-joined); invalid ones every problem.
    void wordList_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QString>("words");
        QTest::addColumn<QStringList>("problems");

        QTest::newRow("comma, no header")
            << QByteArray("Haus,house\nHund,dog\n") << "house|dog" << QStringList();
        QTest::newRow("semicolon, BOM, CRLF, blank lines, header")
            << QByteArray("\xEF\xBB\xBF"
                          "Deutsch;Englisch\r\n\r\nHaus;house\r\n;\r\nHund;dog\r\n")
            << "house|dog" << QStringList();
        QTest::newRow("quotes, separator and quote inside quotes")
            << QByteArray(
                   "Apfel;apple;\"Ich esse; gern\";\"I say \"\"yes\"\"\";\", bitte\";\".\"\n")
            << "apple" << QStringList();
        QTest::newRow("named columns in another order, trailing empty cells")
            << QByteArray("Lücke,Englisch,Deutsch\nh#use,house,Haus,,\n") << "house"
            << QStringList();
        QTest::newRow("ten words")
            << elevenWords().left(elevenWords().lastIndexOf("Wort11"))
            << "wordb|wordc|wordd|worde|wordf|wordg|wordh|wordi|wordj|wordk" << QStringList();

        QTest::newRow("Latin-1 export")
            << QByteArray("Haus,house\nM\xE4"
                          "dchen,girl\n")
            << QString() << QStringList{"Zeile 2: Die Datei ist nicht in UTF-8"};
        QTest::newRow("missing column, blank word, duplicate")
            << QByteArray("Haus,house\nHund\n  ,cat\nHaus2, house \n") << QString()
            << QStringList{"Zeile 2: Die Spalte „Englisch“ fehlt.",
                           "Zeile 3: Das Wort in der Spalte „Deutsch“ ist leer.",
                           "Zeile 4: Das englische Wort „house“ steht schon in Zeile 1."};
        QTest::newRow("eleven words")
            << elevenWords() << QString()
            << QStringList{
                   "Die Liste hat 11 Wörter, der Trainer übt aber höchstens 10 je Übung. Bitte "
                   "teilen Sie die Liste in 2 Listen auf (z. B. ab Zeile 11"};
        QTest::newRow("characters the answer field refuses")
            << QByteArray("nicht,don\xE2\x80\x99t\nCafé,café\n") << QString()
            << QStringList{"Zeile 1: Das englische Wort „don’t“ enthält „’“ (statt ' schreiben)",
                           "Zeile 2: Das englische Wort „café“ enthält „é“"};
        QTest::newRow("a word of 50 letters")
            << QByteArray("lang,") + QByteArray(50, 'a') + "\n"
            << QString()
            << QStringList{
                   "Zeile 1: Das englische Wort „aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa…“ ist mit 50 "
                   "Zeichen zu lang"};
        QTest::newRow("gap pattern that does not fit")
            << QByteArray("Haus,house,,,,,hxuse\nHund,dog,,,,,d#g#\n") << QString()
            << QStringList{
                   "Zeile 1: Das Lückenmuster „hxuse“ passt nicht zu „house“: es enthält kein",
                   "Zeile 2: Das Lückenmuster „d#g#“ passt nicht zu „dog“: es ist länger"};
        QTest::newRow("line break inside quotes")
            << QByteArray("Haus,\"ho\nuse\"\n") << QString()
            << QStringList{"Zeile 1: Die Spalte „Englisch“ enthält einen Zeilenumbruch"};
        QTest::newRow("quote never closed") << QByteArray("Haus,house\nHund,\"dog\n") << QString()
                                            << QStringList{"Zeile 2: Ein Anführungszeichen"};
        QTest::newRow("unknown header column")
            << QByteArray("Deutsch;Englisch;Bild\nHaus;house;x\n") << QString()
            << QStringList{"Zeile 1: Unbekannte Spalte „Bild“"};
        QTest::newRow("empty file") << QByteArray("\xEF\xBB\xBF\n\n") << QString()
                                    << QStringList{"Die Liste enthält keine Wörter."};
    }

    void wordList()
    {
        QFETCH(QByteArray, csv);
        QFETCH(QString, words);
        QFETCH(QStringList, problems);
        try {
            const QList<NewWord> parsed = parseWordList(readCsv(csv));
            QVERIFY2(problems.isEmpty(), "the list was accepted");
            QCOMPARE(englishWords(parsed).join(u'|'), words);
        } catch (const InputRejected& e) {
            QVERIFY2(!problems.isEmpty(), qPrintable(e.message()));
            QCOMPARE(e.problems().size(), problems.size());
            for (int i = 0; i < problems.size(); ++i)
                QVERIFY2(e.problems().at(i).startsWith(problems.at(i)) ||
                             e.problems().at(i).contains(problems.at(i)),
                         qPrintable(e.problems().at(i)));
        }
    }

    void quotedFieldsKeepTheirText()
    {
        const QList<NewWord> words = parseWordList(
            readCsv("Apfel;apple;\"Ich esse; gern\";\"I say \"\"yes\"\"\";\", bitte\";\" . \"\n"));
        QCOMPARE(words.at(0).beforeGerman, QStringLiteral("Ich esse; gern"));
        QCOMPARE(words.at(0).beforeEnglish, QStringLiteral("I say \"yes\""));
        QCOMPARE(words.at(0).nextGerman, QStringLiteral(", bitte"));
        QCOMPARE(words.at(0).nextEnglish, QStringLiteral("."));
    }

    void gapRule_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("pattern");
        QTest::newRow("doubled consonant") << "letter"
                                           << "le##er";
        QTest::newRow("doubled consonant and final e") << "apple"
                                                       << "a##l#";
        QTest::newRow("doubled before vowel pair") << "coffee"
                                                   << "co##ee";
        QTest::newRow("silent k, then w") << "know"
                                          << "#no#";
        QTest::newRow("silent w") << "write"
                                  << "#rit#";
        QTest::newRow("silent b") << "lamb"
                                  << "lam#";
        QTest::newRow("silent gh") << "night"
                                   << "ni##t";
        QTest::newRow("silent l, then w") << "walk"
                                          << "#a#k";
        QTest::newRow("silent t") << "listen"
                                  << "lis#en";
        QTest::newRow("final e and vowel pair") << "house"
                                                << "h##s#";
        QTest::newRow("th") << "three"
                            << "##ree";
        QTest::newRow("v") << "very"
                           << "#ery";
        QTest::newRow("w") << "water"
                           << "#ater";
        QTest::newRow("vowel pair") << "rain"
                                    << "r##n";
        QTest::newRow("fallback: every second letter") << "dog"
                                                       << "d#g";
        QTest::newRow("fallback over a blank") << "big cat"
                                               << "b#g c#t";
        QTest::newRow("keeps the case") << "London"
                                        << "L#n#o#";
        QTest::newRow("one letter") << "I"
                                    << "#";
        QTest::newRow("two letters") << "on"
                                     << "o#";
    }

    void gapRule()
    {
        QFETCH(QString, word);
        QFETCH(QString, pattern);
        QCOMPARE(makeGapPattern(word), pattern);
        QCOMPARE(gapPatternProblem(pattern, word), QString());
    }

    void givenPatterns_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("fits");
        QTest::newRow("one # per letter") << "h#u#e"
                                          << "house" << true;
        QTest::newRow("# for several letters") << "h#se"
                                               << "house" << true;
        QTest::newRow("four shorter") << "h#"
                                      << "house" << true;
        QTest::newRow("all hidden, four shorter") << "#"
                                                  << "house" << true;
        QTest::newRow("five shorter") << "e#t"
                                      << "elephant" << false;
        QTest::newRow("no #") << "house"
                              << "house" << false;
        QTest::newRow("longer") << "h#o#u#s#e"
                                << "house" << false;
        QTest::newRow("wrong letter") << "h#u#a"
                                      << "house" << false;
        QTest::newRow("upper case differs") << "H#u#e"
                                            << "house" << false;
    }

    void givenPatterns()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, word);
        QFETCH(bool, fits);
        QCOMPARE(gapPatternProblem(pattern, word).isEmpty(), fits);
    }

    void codesAndPasswordsAreReadable()
    {
        static const QRegularExpression code(QStringLiteral("^[A-HJKMNP-Z2-9]{5}$"));
        static const QRegularExpression password(
            QStringLiteral("^[a-hjkmnp-z2-9]{4}-[a-hjkmnp-z2-9]{4}$"));
        QSet<QString> seen;
        for (int i = 0; i < 200; ++i) {
            const QString c = randomExerciseCode();
            QVERIFY2(code.match(c).hasMatch(), qPrintable(c));
            QVERIFY2(password.match(randomPassword()).hasMatch(), qPrintable(c));
            seen.insert(c);
        }
        QVERIFY(seen.size() > 190);
    }

    // The whole command: rows, printed code, sounds that decode, an archive of them.
    void createsExercise()
    {
        m_fx->db().clear();
        const QString list = m_fx->write(
            QStringLiteral("liste.csv"),
            "Deutsch;Englisch;Davor Deutsch;Davor Englisch;Danach Deutsch;Danach Englisch;Lücke\n"
            "Haus;house;Wir wohnen in einem;We live in a;.;.;h#u#e\n"
            "Hund;dog;Unser;Our;\", bellt laut.\";\", barks loudly.\";\n"
            "Katze;cat;;;;;\n");
        const QString folder = m_fx->path(QStringLiteral("klang"));
        const AdminRun run = m_fx->run({QStringLiteral("uebung"), QStringLiteral("anlegen"), list,
                                        QStringLiteral("--titel"), QStringLiteral("Tiere"),
                                        QStringLiteral("--ordner"), folder});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        const auto printed =
            QRegularExpression(QStringLiteral("Code: ([A-Z0-9]{5})")).match(run.out);
        QVERIFY2(printed.hasMatch(), qPrintable(run.out));
        const QString code = printed.captured(1);

        Rows lesson = m_fx->db().query(
            QStringLiteral("SELECT lesson_to_code_id, title FROM lesson_to_code WHERE code = ?"),
            {code});
        QCOMPARE(lesson.count(), 1);
        QCOMPARE(lesson.text(QStringLiteral("title")), QStringLiteral("Tiere"));
        Rows words = m_fx->db().query(
            QStringLiteral(
                "SELECT * FROM word_exercise WHERE lesson = ? ORDER BY word_exercise_id"),
            {lesson.integer(QStringLiteral("lesson_to_code_id"))});
        QCOMPARE(words.count(), 3);
        QCOMPARE(words.text(QStringLiteral("lupe_points_english")), QStringLiteral("h#u#e"));
        words.next();
        QCOMPARE(words.text(QStringLiteral("additive_next_english")),
                 QStringLiteral(", barks loudly."));
        QCOMPARE(words.text(QStringLiteral("lupe_points_english")), QStringLiteral("d#g"));
        words.next();
        QCOMPARE(words.text(QStringLiteral("word_german")), QStringLiteral("Katze"));
        QCOMPARE(words.text(QStringLiteral("additive_before_english")), QString());

        QStringList names;
        for (words.first(); !words.atEnd(); words.next()) {
            const QString id = words.text(QStringLiteral("word_exercise_id"));
            const double word =
                decodedSeconds(QDir(folder).filePath(id + QStringLiteral("_1.mp3")));
            const double sentence =
                decodedSeconds(QDir(folder).filePath(id + QStringLiteral("_2.mp3")));
            QVERIFY2(word > 0.2 && word < 3.0, qPrintable(QString::number(word)));
            if (words.text(QStringLiteral("additive_before_english")).isEmpty())
                QVERIFY2(qAbs(sentence - word) < 0.1, qPrintable(QString::number(sentence)));
            else
                QVERIFY2(sentence > word + 0.5 && sentence < 10.0,
                         qPrintable(QString::number(sentence)));
            names << id + QStringLiteral("_1.mp3") << id + QStringLiteral("_2.mp3");
        }
        names.sort();
        QCOMPARE(
            QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot | QDir::Dirs),
            names);

        // The archive unpacks the same files straight into the folder it is unpacked in.
        const QString unpacked = m_fx->path(QStringLiteral("ausgepackt"));
        QDir().mkpath(unpacked);
        QProcess tar;
        tar.setWorkingDirectory(unpacked);
        tar.start(QStringLiteral("tar"),
                  {QStringLiteral("-xf"), m_fx->path(QStringLiteral("Sounds-%1.tar").arg(code))});
        QVERIFY(tar.waitForFinished(30000));
        QCOMPARE(tar.exitCode(), 0);
        QCOMPARE(QDir(unpacked).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot), names);
        for (const QString& name : names) {
            QFile a(QDir(folder).filePath(name));
            QFile b(QDir(unpacked).filePath(name));
            QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
            QVERIFY(a.readAll() == b.readAll());
        }
    }

    // Refused lists, a failing write and an unreachable database leave no row and no file.
    void failuresWriteNothing_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<bool>("unreachable");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("refused list")
            << QByteArray("Haus,house\nHaus,house\n") << false << 1
            << "Zeile 2: Das englische Wort „house“ steht schon in Zeile 1.";
        QTest::newRow("third word fails in the database")
            << QByteArray("Haus,house\nHund,dog\nKnall,boom\n") << false << 3 << "kein Knall";
        QTest::newRow("database out of reach")
            << QByteArray("Haus,house\n") << true << 3 << "Keine Verbindung zur Datenbank";
    }

    void failuresWriteNothing()
    {
        QFETCH(QByteArray, csv);
        QFETCH(bool, unreachable);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        m_fx->db().clear();
        m_fx->db().run(QStringLiteral(R"(
            CREATE OR REPLACE FUNCTION no_boom() RETURNS trigger AS $$
            BEGIN
                IF NEW.word_english = 'boom' THEN RAISE EXCEPTION 'kein Knall'; END IF;
                RETURN NEW;
            END $$ LANGUAGE plpgsql;
            DROP TRIGGER IF EXISTS no_boom ON word_exercise;
            CREATE TRIGGER no_boom BEFORE INSERT ON word_exercise
                FOR EACH ROW EXECUTE FUNCTION no_boom();)"));
        const QString folder = m_fx->path(QStringLiteral("nichts/klang"));
        const AdminRun run = m_fx->run({QStringLiteral("uebung"), QStringLiteral("anlegen"),
                                        m_fx->write(QStringLiteral("fehlerhaft.csv"), csv),
                                        QStringLiteral("--ordner"), folder},
                                       unreachable ? m_fx->unreachableConfig() : QString());
        m_fx->db().run(QStringLiteral("DROP TRIGGER no_boom ON word_exercise"));
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QVERIFY2(run.err.contains(QStringLiteral("Es wurde nichts gespeichert.")),
                 qPrintable(run.err));
        QCOMPARE(count(QStringLiteral("lesson_to_code")), 0);
        QCOMPARE(count(QStringLiteral("word_exercise")), 0);
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
        QVERIFY(QDir(m_fx->path(QStringLiteral("nichts")))
                    .entryList({QStringLiteral("*.tar")})
                    .isEmpty());
    }
};

QTEST_GUILESS_MAIN(AdminExerciseTest)
#include "test_admin_exercise.moc"
