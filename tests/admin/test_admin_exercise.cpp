// lingotak-admin uebung anlegen: the checks of a word list, the gap rule, and the
// exercise it writes (rows, code, sounds, archive) or, on any failure, does not.
#include "AdminFixture.h"
#include "admin/AdminError.h"
#include "admin/Csv.h"
#include "admin/GapRule.h"
#include "admin/Readable.h"
#include "admin/WordList.h"

#include <QDir>
#include <QFileInfo>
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
    // The -1 lies below every lower limit the callers check, so a file that cannot be opened fails
    // their test.
    if (!h || mpg123_open(h, QFile::encodeName(path).constData()) != MPG123_OK)
        return -1;
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    // Stays -1 unless decoding reaches the end of the file, so a sound that breaks off with an
    // error is not taken for a short one.
    double seconds = -1;
    if (mpg123_getformat(h, &rate, &channels, &encoding) == MPG123_OK && rate > 0) {
        size_t bytes = 0;
        unsigned char buffer[16384];
        size_t got = 0;
        int r;
        // MPG123_NEW_FORMAT only announces the output format and is no error, so reading goes on
        // after it.
        while ((r = mpg123_read(h, buffer, sizeof buffer, &got)) == MPG123_OK ||
               r == MPG123_NEW_FORMAT)
            bytes += got;
        // The call that ends the loop can still have delivered data, which the loop body did not
        // add.
        bytes += got;
        // Bytes divided by the bytes of one sample frame, then by the frames per second. For
        // example 88200 bytes of 16-bit mono at 44100 Hz are 88200 / 2 / 44100 = 1 second.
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
    QByteArray csv = "Deutsch,Englisch\n";
    for (int i = 1; i <= 11; ++i)
        csv += "Wort" + QByteArray::number(i) + ",word" + QByteArray(1, char('a' + i)) + "\n";
    return csv;
}

} // namespace

// The first tests call the parser, the gap rule and the random generators directly; the later ones
// run the whole command and then look at its output, the database and the files. Those share one
// database and one set of paths, so each of them clears the tables first and uses folder names of
// its own.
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
        // One entry per expected problem, in the order of the lines, each only a part of the
        // message. An empty list means that the input must be accepted; the words column is not
        // looked at otherwise.
        QTest::addColumn<QStringList>("problems");

        QTest::newRow("comma, header") << QByteArray("Deutsch,Englisch\nHaus,house\nHund,dog\n")
                                       << "house|dog" << QStringList();
        // The literal is split after the byte order mark because a hex escape takes in every hex
        // digit that follows, and the D and e of "Deutsch" are such digits. A line holding nothing
        // but a separator counts as blank.
        QTest::newRow("semicolon, BOM, CRLF, blank lines, header")
            << QByteArray("\xEF\xBB\xBF"
                          "Deutsch;Englisch\r\n\r\nHaus;house\r\n;\r\nHund;dog\r\n")
            << "house|dog" << QStringList();
        // The semicolon in "Ich esse; gern" must not start a new column, and a doubled quote
        // inside quotes stands for one quote. quotedFieldsKeepTheirText() checks the resulting
        // texts.
        QTest::newRow("quotes, separator and quote inside quotes")
            << QByteArray(
                   "Deutsch;Englisch;Davor Deutsch;Davor Englisch;Danach Deutsch;Danach "
                   "Englisch\n"
                   "Apfel;apple;\"Ich esse; gern\";\"I say \"\"yes\"\"\";\", bitte\";\".\"\n")
            << "apple" << QStringList();
        // Columns are found by their names, not by position. The data line has two more cells than
        // the header, which is accepted because they are empty.
        QTest::newRow("named columns in another order, trailing empty cells")
            << QByteArray("Lücke,Englisch,Deutsch\nh#use,house,Haus,,\n") << "house"
            << QStringList();
        // "Vokabel" stands for the English column and "Übersetzung" for the German one, so the
        // English word comes from the first cell here.
        QTest::newRow("Vokabel;Übersetzung, English first")
            << QByteArray("Vokabel;Übersetzung\nhouse;Haus\nkitchen;Küche\n") << "house|kitchen"
            << QStringList();
        // The gap cell of "school" is empty, which is no problem: the column is optional for each
        // word.
        QTest::newRow("tab-separated, pasted from a spreadsheet")
            << QByteArray("Wort\tBedeutung\tLückentext\nhouse\tHaus\th#use\nschool\tSchule\t\n")
            << "house|school" << QStringList();
        QTest::newRow("English header names")
            << QByteArray("German,English,Gap\nHaus,house,\n") << "house" << QStringList();
        // Cutting before "Wort11" leaves the header and exactly ten words, the longest list that
        // is accepted.
        QTest::newRow("ten words")
            << elevenWords().left(elevenWords().lastIndexOf("Wort11"))
            << "wordb|wordc|wordd|worde|wordf|wordg|wordh|wordi|wordj|wordk" << QStringList();
        // A lone E4 byte followed by a plain letter is not valid UTF-8, so the reader has to fall
        // back to Windows-1252, where it is ä.
        QTest::newRow("Windows-1252 export") << QByteArray("Deutsch,Englisch\nHaus,house\nM\xE4"
                                                           "dchen,girl\n")
                                             << "house|girl" << QStringList();

        QTest::newRow("no header")
            << QByteArray("Haus,house\nHund,dog\n") << QString()
            << QStringList{"Zeile 1: Die erste Zeile ist keine Kopfzeile. Bitte eine Zeile mit "
                           "den Spaltennamen voranstellen, getrennt wie die Daten (Spalten: "
                           "Deutsch, Englisch (Pflicht); dazu nach Wunsch Davor Deutsch"};
        // Three different signs of a German word: a known word, an umlaut and ß. Each line gets
        // its own problem, and the advice about a swapped list is expected with the first.
        QTest::newRow("reversed list: German words under Englisch")
            << QByteArray("Englisch;Deutsch\nHaus;house\nKüche;kitchen\nStraße;street\n")
            << QString()
            << QStringList{"Zeile 2: In der Spalte „Englisch“ steht „Haus“ (deutsches Wort "
                           "„haus“): die Liste ist vermutlich vertauscht. Bitte in der Kopfzeile",
                           "Zeile 3: In der Spalte „Englisch“ steht „Küche“ (Umlaut ü)",
                           "Zeile 4: In der Spalte „Englisch“ steht „Straße“ (ß)"};
        QTest::newRow("header without Deutsch")
            << QByteArray("Englisch;Lücke\nhouse;h#use\n") << QString()
            << QStringList{"Zeile 1: Der Kopfzeile fehlt die Spalte „Deutsch“"};
        // "Vokabel" is another name for "Englisch", so the parser could not tell which of the two
        // columns to take.
        QTest::newRow("two columns meaning English")
            << QByteArray("Englisch;Vokabel;Deutsch\nhouse;home;Haus\n") << QString()
            << QStringList{"Zeile 1: Die Spalten „Englisch“ und „Vokabel“ meinen beide „Englisch“"};
        // The byte 84 is ä in the DOS code pages but a low quotation mark in Windows-1252. It can
        // be decoded there, so the refusal has to come from the mark standing inside a word.
        QTest::newRow("DOS code page")
            << QByteArray("Deutsch;Englisch\nM\x84"
                          "dchen;girl\n")
            << QString()
            << QStringList{"Zeile 2: Die Datei ist weder in UTF-8 noch in Windows-1252"};
        QTest::newRow("missing column, blank word, duplicate")
            << QByteArray("Deutsch,Englisch\nHaus,house\nHund\n  ,cat\nHaus2, house \n")
            << QString()
            << QStringList{"Zeile 3: Die Spalte „Englisch“ fehlt.",
                           "Zeile 4: Das Wort in der Spalte „Deutsch“ ist leer.",
                           "Zeile 5: Das englische Wort „house“ steht schon in Zeile 2."};
        QTest::newRow("eleven words")
            << elevenWords() << QString()
            << QStringList{
                   "Die Liste hat 11 Wörter, der Trainer übt aber höchstens 10 je Übung. Bitte "
                   "teilen Sie die Liste in 2 Listen auf (z. B. ab Zeile 12"};
        // E2 80 99 is the typographic apostrophe, which word processors put in place of the plain
        // one. The message tells the user what to write instead.
        QTest::newRow("characters the answer field refuses")
            << QByteArray("Deutsch,Englisch\nnicht,don\xE2\x80\x99t\nCafé,café\n") << QString()
            << QStringList{"Zeile 2: Das englische Wort „don’t“ enthält „’“ (statt ' schreiben)",
                           "Zeile 3: Das englische Wort „café“ enthält „é“"};
        // The message quotes a shortened form of the word but its full length, so the text stays
        // readable.
        QTest::newRow("a word of 50 letters")
            << QByteArray("Deutsch,Englisch\nlang,") + QByteArray(50, 'a') + "\n"
            << QString()
            << QStringList{
                   "Zeile 2: Das englische Wort „aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa…“ ist mit 50 "
                   "Zeichen zu lang"};
        // "hxuse" has the right length but hides nothing; "d#g#" has four characters for the three
        // letters of "dog".
        QTest::newRow("gap pattern that does not fit")
            << QByteArray("Deutsch,Englisch,Lücke\nHaus,house,hxuse\nHund,dog,d#g#\n") << QString()
            << QStringList{
                   "Zeile 2: Das Lückenmuster „hxuse“ passt nicht zu „house“: es enthält kein",
                   "Zeile 3: Das Lückenmuster „d#g#“ passt nicht zu „dog“: es ist länger"};
        // The quotes make the line break part of the cell, so the row spans two lines and is
        // reported under the one where it begins.
        QTest::newRow("line break inside quotes")
            << QByteArray("Deutsch,Englisch\nHaus,\"ho\nuse\"\n") << QString()
            << QStringList{"Zeile 2: Die Spalte „Englisch“ enthält einen Zeilenumbruch"};
        // The rest of the file belongs to the open cell, so the useful line number is the one
        // where the quote opens, not the end of the file.
        QTest::newRow("quote never closed")
            << QByteArray("Deutsch,Englisch\nHaus,house\nHund,\"dog\n") << QString()
            << QStringList{"Zeile 3: Ein Anführungszeichen"};
        QTest::newRow("unknown header column")
            << QByteArray("Deutsch;Englisch;Bild\nHaus;house;x\n") << QString()
            << QStringList{"Zeile 1: Unbekannte Spalte „Bild“"};
        // With a byte order mark and blank lines only, there is no line to blame, so the message
        // carries no line number.
        QTest::newRow("empty file") << QByteArray("\xEF\xBB\xBF\n\n") << QString()
                                    << QStringList{"Die Liste enthält keine Wörter."};
    }

    void wordList()
    {
        QFETCH(QByteArray, csv);
        QFETCH(QString, words);
        QFETCH(QStringList, problems);
        try {
            // Both calls stand inside the try because either stage can refuse the input, and the
            // test treats their problems alike.
            const QList<NewWord> parsed = parseWordList(readCsv(csv));
            // Checked before the words, so that a bad list which slips through fails with a clear
            // message.
            QVERIFY2(problems.isEmpty(), "the list was accepted");
            QCOMPARE(englishWords(parsed).join(u'|'), words);
        } catch (const InputRejected& e) {
            QVERIFY2(!problems.isEmpty(), qPrintable(e.message()));
            // Equal sizes catch an additional, unexpected problem and also keep the index in the
            // loop below within range.
            QCOMPARE(e.problems().size(), problems.size());
            for (int i = 0; i < problems.size(); ++i)
                QVERIFY2(e.problems().at(i).startsWith(problems.at(i)) ||
                             e.problems().at(i).contains(problems.at(i)),
                         qPrintable(e.problems().at(i)));
        }
    }

    void quotedFieldsKeepTheirText()
    {
        const QList<NewWord> words =
            parseWordList(readCsv("Deutsch;Englisch;Davor Deutsch;Davor Englisch;Danach Deutsch;"
                                  "Danach Englisch\n"
                                  "Apfel;apple;\"Ich esse; gern\";\"I say \"\"yes\"\"\";\", "
                                  "bitte\";\" . \"\n"));
        // The semicolon and the doubled quotes survive as text. In the last field the blanks
        // around the full stop are dropped although they stood inside quotes.
        QCOMPARE(words.at(0).beforeGerman, QStringLiteral("Ich esse; gern"));
        QCOMPARE(words.at(0).beforeEnglish, QStringLiteral("I say \"yes\""));
        QCOMPARE(words.at(0).nextGerman, QStringLiteral(", bitte"));
        QCOMPARE(words.at(0).nextEnglish, QStringLiteral("."));
    }

    // The expected patterns show an order of preference: doubled consonants, silent letters, th, v
    // and w, and vowel pairs are hidden first, and every second letter only when none of these
    // occurs. In no row is more than half of the letters, rounded up, hidden, and each pattern is
    // as long as its word.
    void gapRule_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("pattern");
        QTest::newRow("doubled consonant") << "letter"
                                           << "le##er";
        QTest::newRow("doubled consonant and final e") << "apple"
                                                       << "a##l#";
        // Hiding ff uses two of six letters. The ee stays visible, as hiding it too would make
        // four, more than half.
        QTest::newRow("doubled before vowel pair") << "coffee"
                                                   << "co##ee";
        // The k and the w make two of four letters, so both fit.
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
        // Hides letters 2, 4, 6 and so on, which leaves "dog" with one gap.
        QTest::newRow("fallback: every second letter") << "dog"
                                                       << "d#g";
        // The blank is kept, so the pupil still sees that there are two words.
        QTest::newRow("fallback over a blank") << "big cat"
                                               << "b#g c#t";
        QTest::newRow("keeps the case") << "London"
                                        << "L#n#o#";
        // There is no second letter to hide, but a pattern without any # would be refused by
        // gapPatternProblem(), so the only letter is hidden.
        QTest::newRow("one letter") << "I"
                                    << "#";
        QTest::newRow("two letters") << "on"
                                     << "o#";
        // The d, the e and the pair ay make four hidden letters, and the W is the fifth. Five of
        // nine is still half rounded up, so the W is hidden as well.
        QTest::newRow("silent d and e before the W") << "Wednesday"
                                                     << "#e#n#sd##";
        // Here ea and th already hide four of seven letters. The w would be the fifth and stays
        // visible, unlike the W of "Wednesday".
        QTest::newRow("th and ea before the w") << "weather"
                                                << "w####er";
        QTest::newRow("vowel pair eo") << "people"
                                       << "p##pl#";
        QTest::newRow("ay, then the w") << "always"
                                        << "al###s";
        QTest::newRow("silent s") << "island"
                                  << "i#land";
    }

    void gapRule()
    {
        QFETCH(QString, word);
        QFETCH(QString, pattern);
        QCOMPARE(makeGapPattern(word), pattern);
        // A generated pattern has to pass the same check as one typed by a teacher. The empty
        // string means that there is no problem.
        QCOMPARE(gapPatternProblem(pattern, word), QString());
    }

    // Patterns written by hand may be shorter than the word, because one # can stand for several
    // letters. The rows mark the limits of that freedom.
    void givenPatterns_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("fits");
        QTest::newRow("one # per letter") << "h#u#e"
                                          << "house" << true;
        // The single # covers "ou", while the letters before and after it still have to match the
        // word.
        QTest::newRow("# for several letters") << "h#se"
                                               << "house" << true;
        QTest::newRow("four shorter") << "h#"
                                      << "house" << true;
        // One character for five letters is a difference of four, which is still accepted.
        QTest::newRow("all hidden, four shorter") << "#"
                                                  << "house" << true;
        // The letters e and t do match the ends of "elephant", but three characters for eight
        // letters is a difference of five, so the length alone decides.
        QTest::newRow("five shorter") << "e#t"
                                      << "elephant" << false;
        QTest::newRow("no #") << "house"
                              << "house" << false;
        QTest::newRow("longer") << "h#o#u#s#e"
                                << "house" << false;
        QTest::newRow("wrong letter") << "h#u#a"
                                      << "house" << false;
        // Visible letters are compared with regard to case, so a pattern has to be written exactly
        // like the word.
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
        // The letters I, L and O and the digits 0 and 1 are left out, as they are easily confused
        // when copied from paper. Passwords use the same set in lower case, in two groups of four.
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
        // Five places with 31 characters each give about 28.6 million codes, so a repeat among 200
        // is very unlikely but possible. The margin tolerates one and still catches a generator
        // that keeps returning the same values.
        QVERIFY(seen.size() > 190);
    }

    // The whole command: rows, printed code, sounds that decode, an archive of them.
    void createsExercise()
    {
        m_fx->db().clear();
        // Three kinds of words: one with sentence parts and its own gap pattern, one with sentence
        // parts but no pattern, and one with nothing but the two required cells. The
        // semicolon-separated file needs quotes only where a text is to be kept exactly.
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
        // Every word is printed with the gap pattern the pupils will see.
        for (const char* line :
             {" 1  house +h#u#e +Haus", " 2  dog +d#g +Hund", " 3  cat +c#t +Katze"})
            QVERIFY2(run.out.contains(QRegularExpression(QString::fromUtf8(line))),
                     qPrintable(run.out));
        // The code is random, so the test has to read it from the output; the row and the archive
        // are then looked up by it.
        const auto printed =
            QRegularExpression(QStringLiteral("Code: ([A-Z0-9]{5})")).match(run.out);
        QVERIFY2(printed.hasMatch(), qPrintable(run.out));
        const QString code = printed.captured(1);

        Rows lesson = m_fx->db().query(
            QStringLiteral("SELECT lesson_to_code_id, title FROM lesson_to_code WHERE code = ?"),
            {code});
        QCOMPARE(lesson.count(), 1);
        QCOMPARE(lesson.text(QStringLiteral("title")), QStringLiteral("Tiere"));
        // Sorting by id gives the order of the list, which the checks by position below rely on.
        Rows words = m_fx->db().query(
            QStringLiteral(
                "SELECT * FROM word_exercise WHERE lesson = ? ORDER BY word_exercise_id"),
            {lesson.integer(QStringLiteral("lesson_to_code_id"))});
        QCOMPARE(words.count(), 3);
        // A fresh result already stands on its first row, so next() is called only between the
        // words.
        QCOMPARE(words.text(QStringLiteral("lupe_points_english")), QStringLiteral("h#u#e"));
        words.next();
        QCOMPARE(words.text(QStringLiteral("additive_next_english")),
                 QStringLiteral(", barks loudly."));
        // The gap cell of "dog" was empty, so this pattern comes from the gap rule, while "house"
        // above keeps the one from the file.
        QCOMPARE(words.text(QStringLiteral("lupe_points_english")), QStringLiteral("d#g"));
        words.next();
        QCOMPARE(words.text(QStringLiteral("word_german")), QStringLiteral("Katze"));
        QCOMPARE(words.text(QStringLiteral("additive_before_english")), QString());

        QStringList names;
        // The checks above left the result on its third row, so it is wound back first.
        for (words.first(); !words.atEnd(); words.next()) {
            const QString id = words.text(QStringLiteral("word_exercise_id"));
            const double word =
                decodedSeconds(QDir(folder).filePath(id + QStringLiteral("_1.mp3")));
            // The first sound of a word is the word alone, the second its whole sentence.
            const double sentence =
                decodedSeconds(QDir(folder).filePath(id + QStringLiteral("_2.mp3")));
            // The lower limit rejects silence and the -1 of decodedSeconds(); the upper one
            // rejects a file that holds more than a single word.
            QVERIFY2(word > 0.2 && word < 3.0, qPrintable(QString::number(word)));
            // Without sentence parts the second sound speaks just the word too, so both last about
            // equally long. With them the sentence has to be at least half a second longer.
            if (words.text(QStringLiteral("additive_before_english")).isEmpty())
                QVERIFY2(qAbs(sentence - word) < 0.1, qPrintable(QString::number(sentence)));
            else
                QVERIFY2(sentence > word + 0.5 && sentence < 10.0,
                         qPrintable(QString::number(sentence)));
            names << id + QStringLiteral("_1.mp3") << id + QStringLiteral("_2.mp3");
        }
        // The folder listing is sorted by name as text, where "10_1.mp3" comes before "9_1.mp3".
        // The list built in order of ids has to be sorted the same way.
        names.sort();
        // Hidden files and folders are listed too, so a temporary leftover of the command would
        // show up as an extra name.
        QCOMPARE(
            QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot | QDir::Dirs),
            names);

        // The archive unpacks the same files straight into the folder it is unpacked in.
        const QString unpacked = m_fx->path(QStringLiteral("ausgepackt"));
        QDir().mkpath(unpacked);
        QProcess tar;
        // The archive is unpacked without naming a target, so its entries land in the working
        // folder, which must exist before tar starts.
        tar.setWorkingDirectory(unpacked);
        tar.start(QStringLiteral("tar"),
                  {QStringLiteral("-xf"), m_fx->path(QStringLiteral("Sounds-%1.tar").arg(code))});
        QVERIFY(tar.waitForFinished(30000));
        QCOMPARE(tar.exitCode(), 0);
        QCOMPARE(QDir(unpacked).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot), names);
        // Equal names could still hide a cut or swapped sound, so the contents are compared byte
        // by byte.
        for (const QString& name : names) {
            QFile a(QDir(folder).filePath(name));
            QFile b(QDir(unpacked).filePath(name));
            QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
            QVERIFY(a.readAll() == b.readAll());
        }
    }

    // --probe shows the words as they would be stored, from a Windows-1252 file with
    // tabs, and writes nothing: no row, no sound, no folder.
    void probeShowsWithoutWriting()
    {
        m_fx->db().clear();
        // The literals are split after DC and E4 because the b and d that follow would otherwise
        // be read as part of the hex escapes.
        const QString list =
            m_fx->write(QStringLiteral("excel.txt"), "Vokabel\t\xDC"
                                                     "bersetzung\r\nweather\tWetter\r\ngirl\tM\xE4"
                                                     "dchen\r\n");
        // Neither folder of this path exists yet. The last check looks at the outer one, so
        // creating any part of the path is noticed.
        const QString folder = m_fx->path(QStringLiteral("probe/klang"));
        const AdminRun run =
            m_fx->run({QStringLiteral("uebung"), QStringLiteral("anlegen"), list,
                       QStringLiteral("--probe"), QStringLiteral("--ordner"), folder});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        // The note on the encoding comes before the word table, so the user knows to look at the
        // umlauts in it.
        QVERIFY2(run.out.startsWith(QStringLiteral("Hinweis: Die Datei ist in Windows-1252")),
                 qPrintable(run.out));
        QVERIFY2(
            run.out.contains(QRegularExpression(QStringLiteral(" 1  weather +w####er +Wetter"))),
            qPrintable(run.out));
        // "girl" has none of the preferred letters, so letters 2 and 4 are hidden. The ä in the
        // output shows that the byte E4 was converted.
        QVERIFY2(run.out.contains(QRegularExpression(QStringLiteral(" 2  girl +g#r# +Mädchen"))),
                 qPrintable(run.out));
        QVERIFY(run.out.contains(QStringLiteral("Probelauf: nichts gespeichert.")));
        QCOMPARE(count(QStringLiteral("lesson_to_code")), 0);
        QVERIFY(!QFileInfo::exists(m_fx->path(QStringLiteral("probe"))));
    }

    // A typo corrected: the code, the word ids and all history stay, the changed word
    // gets a new pattern and new sounds (only it), the reports go on, and a list with
    // another number of words is refused without a change.
    void correctedExerciseKeepsItsHistory()
    {
        m_fx->db().clear();
        const QString folder = m_fx->path(QStringLiteral("korrektur"));
        // "Wednesdey" is misspelt on purpose; it is the word corrected below.
        const AdminRun made = m_fx->run(
            {QStringLiteral("uebung"), QStringLiteral("anlegen"),
             m_fx->write(QStringLiteral("tage.csv"),
                         "Deutsch;Englisch\nMontag;Monday\nMittwoch;Wednesdey\nFreitag;Friday\n"),
             QStringLiteral("--ordner"), folder});
        QVERIFY2(made.exitCode == 0, qPrintable(made.err));
        const QString code =
            QRegularExpression(QStringLiteral("Code: ([A-Z0-9]{5})")).match(made.out).captured(1);
        Rows words = m_fx->db().query(QStringLiteral(
            "SELECT word_exercise_id, lesson FROM word_exercise ORDER BY word_exercise_id"));
        // Read before the loop, which leaves the result past its last row. From here on ids.at(1)
        // is the second word of the list.
        const int lesson = words.integer(QStringLiteral("lesson"));
        QList<int> ids;
        for (; !words.atEnd(); words.next())
            ids << words.integer(QStringLiteral("word_exercise_id"));
        // One finished run of the exercise with two inputs for the second word, at levels 3 and 2,
        // stands for the pupils' history. Each arg() fills every occurrence of its placeholder, so
        // lesson and word id are given once.
        m_fx->db().run(
            QStringLiteral(
                "INSERT INTO usr_running_exercise (usr_login_id, usr_data_id, type_exercise_id, "
                "date_in, exercise_done) VALUES (7, 70, %1, '2024-03-01', true);"
                "INSERT INTO usr_running_login (usr_login_id, usr_data_id, word_exercise_id, "
                "exercise_level, type_exercise_id, usr_input) VALUES (7, 70, %2, 3, %1, "
                "'Wensdey'), "
                "(7, 70, %2, 2, %1, 'Wednsday')")
                .arg(lesson)
                .arg(ids.at(1)));
        // Condenses each stored sound to one entry of word id, kind and hash. The fixed order puts
        // the entries of word 1 at 0 and 1, those of word 2 at 2 and 3, and those of word 3 at 4
        // and 5.
        const QString soundsSql = QStringLiteral(
            "SELECT string_agg(word_exercise_id || ':' || kind || ':' || encode(sha256, 'hex'), "
            "' ' ORDER BY word_exercise_id, kind) AS t FROM word_sound");
        const QStringList soundsBefore =
            m_fx->db().query(soundsSql).text(QStringLiteral("t")).split(u' ', Qt::SkipEmptyParts);
        QCOMPARE(soundsBefore.size(), 6);
        // The old sound is read now because the correction writes to the same file name in the
        // same folder.
        QFile old(QDir(folder).filePath(QStringLiteral("%1_1.mp3").arg(ids.at(1))));
        QVERIFY(old.open(QIODevice::ReadOnly));
        const QByteArray oldSound = old.readAll();
        old.close();

        // A probe shows the change and stores nothing.
        const QStringList change{
            QStringLiteral("uebung"),    QStringLiteral("aendern"),  code.toLower(),
            QStringLiteral("--wort"),    QStringLiteral("2"),        QStringLiteral("--englisch"),
            QStringLiteral("Wednesday"), QStringLiteral("--ordner"), folder};
        // The probe takes the arguments of the real run plus one switch, so both describe the same
        // change. The code is given in lower case, which has to work as well.
        const AdminRun probe = m_fx->run(change + QStringList{QStringLiteral("--probe")});
        QVERIFY2(probe.exitCode == 0, qPrintable(probe.err));
        QVERIFY2(probe.out.contains(QStringLiteral("Wort 2: Wednesdey (Mittwoch")),
                 qPrintable(probe.out));
        // No pattern was given, so the announced one is worked out anew from the corrected word.
        QVERIFY(probe.out.contains(QStringLiteral("→ Wednesday (Mittwoch, Lücke #e#n#sd##) (neue "
                                                  "Klänge)")));
        QCOMPARE(m_fx->db()
                     .query(QStringLiteral("SELECT word_english FROM word_exercise WHERE "
                                           "word_exercise_id = ?"),
                            {ids.at(1)})
                     .text(QStringLiteral("word_english")),
                 QStringLiteral("Wednesdey"));

        const AdminRun run = m_fx->run(change);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        // The join brings the code in, so one comparison shows that ids, code and the other words
        // are untouched while word and pattern of the second have changed.
        Rows after = m_fx->db().query(QStringLiteral(
            "SELECT w.word_exercise_id, w.word_english, w.lupe_points_english, c.code "
            "FROM word_exercise w JOIN lesson_to_code c ON c.lesson_to_code_id = w.lesson "
            "ORDER BY w.word_exercise_id"));
        QStringList stored;
        for (; !after.atEnd(); after.next())
            stored << QStringLiteral("%1 %2 %3 %4")
                          .arg(after.text(QStringLiteral("word_exercise_id")),
                               after.text(QStringLiteral("word_english")),
                               after.text(QStringLiteral("lupe_points_english")),
                               after.text(QStringLiteral("code")));
        // "Monday" and "Friday" keep the patterns made at creation, in which the pair ay is
        // hidden.
        QCOMPARE(stored,
                 (QStringList{QStringLiteral("%1 Monday Mond## %2").arg(ids.at(0)).arg(code),
                              QStringLiteral("%1 Wednesday #e#n#sd## %2").arg(ids.at(1)).arg(code),
                              QStringLiteral("%1 Friday Frid## %2").arg(ids.at(2)).arg(code)}));
        QCOMPARE(count(QStringLiteral("usr_running_login")), 2);
        // The database's sounds: both of the changed word new, the others as they were.
        const QStringList soundsAfter =
            m_fx->db().query(soundsSql).text(QStringLiteral("t")).split(u' ', Qt::SkipEmptyParts);
        QCOMPARE(soundsAfter.size(), 6);
        // Entries 2 and 3 belong to the corrected word and must differ; the other four must be
        // equal. Comparing the two truth values catches both a sound that was not renewed and one
        // renewed needlessly.
        for (int i = 0; i < 6; ++i)
            QCOMPARE(soundsAfter.at(i) == soundsBefore.at(i), i != 2 && i != 3);
        QCOMPARE(count(QStringLiteral("usr_running_exercise")), 1);

        // New sounds for the changed word only, and an archive of just those.
        QFile fresh(QDir(folder).filePath(QStringLiteral("%1_1.mp3").arg(ids.at(1))));
        QVERIFY(fresh.open(QIODevice::ReadOnly));
        // The file in the folder has to follow the database, so the same name must now hold
        // different bytes.
        QVERIFY(fresh.readAll() != oldSound);
        QVERIFY(decodedSeconds(fresh.fileName()) > 0.2);
        const QString archive = m_fx->path(QStringLiteral("Sounds-%1-Korrektur.tar").arg(code));
        QProcess tar;
        tar.start(QStringLiteral("tar"), {QStringLiteral("-tf"), archive});
        QVERIFY(tar.waitForFinished(30000));
        // The list has to match exactly: a sound of an unchanged word in this archive would fail
        // the test.
        QCOMPARE(QString::fromUtf8(tar.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts),
                 (QStringList{QStringLiteral("%1_1.mp3").arg(ids.at(1)),
                              QStringLiteral("%1_2.mp3").arg(ids.at(1))}));
        // The name begins with a dot, so without QDir::Hidden a leftover folder of this kind would
        // go unseen.
        QVERIFY(QDir(folder)
                    .entryList({QStringLiteral(".neu-*")}, QDir::Hidden | QDir::Dirs)
                    .isEmpty());

        // The history still counts for the corrected word.
        const AdminRun report = m_fx->run({QStringLiteral("fehler"), code});
        // The inputs were stored under the misspelt word but refer to it by id, so the report
        // shows them beside the new spelling. The three fractions fit the inserted rows: nothing
        // at level 1, one input each at levels 2 and 3.
        QVERIFY2(report.out.contains(
                     QRegularExpression(QStringLiteral("Wednesday +Mittwoch +0/1 +1/1 +1/1"))),
                 qPrintable(report.out));

        // A corrected list: only the German word changes, so no new sounds; a list with
        // another number of words is refused.
        const AdminRun german =
            m_fx->run({QStringLiteral("uebung"), QStringLiteral("aendern"), code,
                       m_fx->write(QStringLiteral("tage2.csv"), "Englisch;Deutsch\nMonday;Montag\n"
                                                                "Wednesday;Mittwoch (Wochenmitte)\n"
                                                                "Friday;Freitag\n"),
                       QStringLiteral("--ordner"), folder});
        QVERIFY2(german.exitCode == 0, qPrintable(german.err));
        // All three words are in the list, but only one differs from what is stored, and only that
        // one counts as changed.
        QVERIFY2(german.out.contains(QStringLiteral("1 Wörter")), qPrintable(german.out));
        QVERIFY(!german.out.contains(QStringLiteral("neue Klänge")));
        // This list has no gap column, and the stored pattern must survive that.
        QVERIFY(german.out.contains(QStringLiteral("Lücke #e#n#sd##")));
        const AdminRun shorter = m_fx->run(
            {QStringLiteral("uebung"), QStringLiteral("aendern"), code,
             m_fx->write(QStringLiteral("tage3.csv"), "Englisch;Deutsch\nMonday;Montag\n")});
        // Exit code 1 stands for refused input, as in the rows of failuresWriteNothing_data();
        // trouble with the database gives 3 there.
        QCOMPARE(shorter.exitCode, 1);
        QVERIFY2(shorter.err.startsWith(QStringLiteral("Die berichtigte Liste hat 1 Wörter, die "
                                                       "Übung %1 hat 3.")
                                            .arg(code)),
                 qPrintable(shorter.err));
        QVERIFY(shorter.err.contains(QStringLiteral("Es wurde nichts gespeichert.")));
        // The word is picked by its English text this time, not by its number, and the message
        // still names its place in the list. A correction goes through the same check for German
        // words as a new list.
        const AdminRun reversed = m_fx->run(
            {QStringLiteral("uebung"), QStringLiteral("aendern"), code, QStringLiteral("--wort"),
             QStringLiteral("Friday"), QStringLiteral("--englisch"), QStringLiteral("Freitag")});
        QCOMPARE(reversed.exitCode, 1);
        QVERIFY2(reversed.err.startsWith(QStringLiteral("Wort 3: In der Spalte „Englisch“ steht "
                                                        "„Freitag“")),
                 qPrintable(reversed.err));
        // The accepted German change is present, and neither of the two refused commands has left
        // a mark.
        QCOMPARE(
            m_fx->db()
                .query(QStringLiteral("SELECT string_agg(word_english || '/' || word_german, "
                                      "' ' ORDER BY word_exercise_id) AS t FROM word_exercise"))
                .text(QStringLiteral("t")),
            QStringLiteral("Monday/Montag Wednesday/Mittwoch (Wochenmitte) Friday/Freitag"));
    }

    // A withdrawn code leaves the list of codes in use and keeps its history;
    // withdrawing it again changes nothing, and restoring brings it back.
    void withdrawnExerciseKeepsItsHistory()
    {
        m_fx->db().clear();
        // The first exercise has two words and two runs, the second one word and no run. The
        // listing has to show the later of the two dates for the first and "nie" for the second.
        m_fx->db().run(QStringLiteral(
            "INSERT INTO lesson_to_code (lesson_to_code_id, code, title) VALUES "
            "(1, 'AAAA2', 'Tiere'), (2, 'BBBB3', NULL);"
            "INSERT INTO word_exercise (lesson, word_german, word_english) VALUES "
            "(1, 'Haus', 'house'), (1, 'Hund', 'dog'), (2, 'Katze', 'cat');"
            "INSERT INTO usr_running_exercise (usr_login_id, usr_data_id, type_exercise_id, "
            "date_in) VALUES (1, 5, 1, '2024-02-03'), (2, 5, 1, '2024-03-04')"));
        const AdminRun listed = m_fx->run({QStringLiteral("uebungen")});
        QVERIFY2(listed.exitCode == 0, qPrintable(listed.err));
        QVERIFY2(
            listed.out.contains(QRegularExpression(QStringLiteral("AAAA2 +2 +04.03.2024 +Tiere"))),
            qPrintable(listed.out));
        QVERIFY(listed.out.contains(QRegularExpression(QStringLiteral("BBBB3 +1 +nie"))));

        // Typed in lower case here and in upper case below; both must find the same exercise.
        const AdminRun withdrawn = m_fx->run(
            {QStringLiteral("uebung"), QStringLiteral("zurueckziehen"), QStringLiteral("aaaa2")});
        QVERIFY2(withdrawn.exitCode == 0, qPrintable(withdrawn.err));
        QVERIFY(withdrawn.out.startsWith(QStringLiteral("Übung AAAA2 zurückgezogen")));
        QVERIFY(!m_fx->run({QStringLiteral("uebungen")}).out.contains(QStringLiteral("AAAA2")));
        QVERIFY(m_fx->run({QStringLiteral("uebungen"), QStringLiteral("--alle")})
                    .out.contains(QStringLiteral("Tiere (zurückgezogen am")));
        // Withdrawing hides the code but deletes nothing: all three words and both runs are still
        // there.
        QCOMPARE(count(QStringLiteral("word_exercise")), 3);
        QCOMPARE(count(QStringLiteral("usr_running_exercise")), 2);
        // Repeating the command is no error: it says since when the exercise has been withdrawn
        // and ends with 0. An unknown code below is one and ends with 1.
        const AdminRun again = m_fx->run(
            {QStringLiteral("uebung"), QStringLiteral("zurueckziehen"), QStringLiteral("AAAA2")});
        QCOMPARE(again.exitCode, 0);
        QVERIFY2(again.out.startsWith(QStringLiteral("Die Übung AAAA2 ist schon seit")),
                 qPrintable(again.out));
        const AdminRun unknown = m_fx->run(
            {QStringLiteral("uebung"), QStringLiteral("zurueckziehen"), QStringLiteral("ZZZZ9")});
        QCOMPARE(unknown.exitCode, 1);
        QVERIFY(unknown.err.startsWith(QStringLiteral("Den Übungscode „ZZZZ9“ gibt es nicht")));

        // Brought back, the code is in use again with its words and history.
        const AdminRun restored =
            m_fx->run({QStringLiteral("uebung"), QStringLiteral("wiederherstellen"),
                       QStringLiteral("aaaa2")});
        QVERIFY2(restored.exitCode == 0, qPrintable(restored.err));
        QVERIFY2(restored.out.startsWith(QStringLiteral("Übung AAAA2 wiederhergestellt")),
                 qPrintable(restored.out));
        // The line equals the one before the withdrawal, so word count and last date have come
        // back unchanged.
        QVERIFY(
            m_fx->run({QStringLiteral("uebungen")})
                .out.contains(QRegularExpression(QStringLiteral("AAAA2 +2 +04.03.2024 +Tiere"))));
        QCOMPARE(count(QStringLiteral("word_exercise")), 3);
        // Restoring an exercise that is in use is harmless in the same way: a message and exit
        // code 0.
        const AdminRun twice =
            m_fx->run({QStringLiteral("uebung"), QStringLiteral("wiederherstellen"),
                       QStringLiteral("AAAA2")});
        QCOMPARE(twice.exitCode, 0);
        QVERIFY2(twice.out.startsWith(QStringLiteral("Die Übung AAAA2 ist nicht zurückgezogen")),
                 qPrintable(twice.out));
    }

    // Refused lists, a failing write and an unreachable database leave no row and no file.
    void failuresWriteNothing_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<bool>("unreachable");
        // 1 for input the command refuses, 3 when the database fails or cannot be reached.
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("refused list")
            << QByteArray("Deutsch,Englisch\nHaus,house\nHaus,house\n") << false << 1
            << "Zeile 3: Das englische Wort „house“ steht schon in Zeile 2.";
        QTest::newRow("reversed list") << QByteArray("Englisch;Deutsch\nHaus;house\n") << false << 1
                                       << "vermutlich vertauscht";
        QTest::newRow("no header") << QByteArray("Haus;house\n") << false << 1
                                   << "Zeile 1: Die erste Zeile ist keine Kopfzeile";
        // The first two words pass and the third is refused by the trigger. This row shows that
        // rows already written in the same run are taken back.
        QTest::newRow("third word fails in the database")
            << QByteArray("Deutsch,Englisch\nHaus,house\nHund,dog\nKnall,boom\n") << false << 3
            << "kein Knall";
        QTest::newRow("database out of reach") << QByteArray("Deutsch,Englisch\nHaus,house\n")
                                               << true << 3 << "Keine Verbindung zur Datenbank";
    }

    void failuresWriteNothing()
    {
        QFETCH(QByteArray, csv);
        QFETCH(bool, unreachable);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        m_fx->db().clear();
        // Stands in for a failure in the middle of writing. Function and trigger are replaced if
        // they exist, as this runs again for every data row.
        m_fx->db().run(QStringLiteral(R"(
            CREATE OR REPLACE FUNCTION no_boom() RETURNS trigger AS $$
            BEGIN
                IF NEW.word_english = 'boom' THEN RAISE EXCEPTION 'kein Knall'; END IF;
                RETURN NEW;
            END $$ LANGUAGE plpgsql;
            DROP TRIGGER IF EXISTS no_boom ON word_exercise;
            CREATE TRIGGER no_boom BEFORE INSERT ON word_exercise
                FOR EACH ROW EXECUTE FUNCTION no_boom();)"));
        // Two levels deep, because the archive is placed beside the sound folder: "nichts" would
        // hold it, and no other test writes there.
        const QString folder = m_fx->path(QStringLiteral("nichts/klang"));
        const AdminRun run = m_fx->run({QStringLiteral("uebung"), QStringLiteral("anlegen"),
                                        m_fx->write(QStringLiteral("fehlerhaft.csv"), csv),
                                        QStringLiteral("--ordner"), folder},
                                       unreachable ? m_fx->unreachableConfig() : QString());
        // Removed before the first check, since a failing check returns at once and the trigger
        // would otherwise stay in the shared database.
        m_fx->db().run(QStringLiteral("DROP TRIGGER no_boom ON word_exercise"));
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        // Whatever the cause, the user must be told that nothing was stored, and the checks below
        // hold the command to that.
        QVERIFY2(run.err.contains(QStringLiteral("Es wurde nichts gespeichert.")),
                 qPrintable(run.err));
        QCOMPARE(count(QStringLiteral("lesson_to_code")), 0);
        QCOMPARE(count(QStringLiteral("word_exercise")), 0);
        // A folder that does not exist lists as empty too, so it makes no difference whether the
        // command created it.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
        QVERIFY(QDir(m_fx->path(QStringLiteral("nichts")))
                    .entryList({QStringLiteral("*.tar")})
                    .isEmpty());
    }
};

// Runs without a graphical interface. The moc file is included below because a class with Q_OBJECT
// defined in a .cpp file needs its generated code in the same file.
QTEST_GUILESS_MAIN(AdminExerciseTest)
#include "test_admin_exercise.moc"
