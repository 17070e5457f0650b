// The plain pieces that read a teacher's list files: the encoding (UTF-8, Windows-1252
// converted, others refused), the separator, the header line, and the check that a
// word list has not its German and English columns swapped.
#include "admin/AdminError.h"
#include "admin/Csv.h"
#include "admin/ListHeader.h"
#include "admin/ReversedList.h"
#include "admin/TextEncoding.h"

#include <QTest>

// Runs table-driven checks over the helpers that read a list: decodeListText, separatorOf,
// ListHeader and germanTrait. Each test slot is paired with a slot of the same name plus _data,
// and Qt Test calls the test once for every row the data slot adds. QFETCH looks a value up by
// column name and type, so a renamed or retyped column has to change in both slots. The rows share
// no state and touch no file or database, so one can run alone.
class AdminListsTest : public QObject
{
    Q_OBJECT

private slots:
    // Some byte strings are split into adjacent literals because a \x escape takes in every hex
    // digit that follows. Written in one piece, "\xBCche" would read the c as part of the escape
    // instead of starting "che".
    void encoding_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");   // decoded, or the start of the refusal
        QTest::addColumn<bool>("converted"); // Windows-1252 with a notice
        QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBFK\xC3\xBC"
                                                      "che")
                                        << "Küche" << false;
        QTest::newRow("plain ASCII") << QByteArray("house") << "house" << false;
        QTest::newRow("Windows-1252 umlauts and sharp s") << QByteArray("M\xE4"
                                                                        "dchen;Stra\xDF"
                                                                        "e;\xD6l")
                                                          << "Mädchen;Straße;Öl" << true;
        // The typographic quotes stand at the edge of a word here, so they pass as quotes. The
        // apostrophe \x92 sits between two letters in "don’t" and must pass as well, so a letter
        // on both sides is not enough to refuse just any punctuation byte.
        QTest::newRow("Windows-1252 euro sign and typographic quotes")
            << QByteArray("\x80 5;\x84Haus\x93;don\x92t") << "€ 5;„Haus“;don’t" << true;
        QTest::newRow("Windows-1252 Czech name") << QByteArray("Du\x9A"
                                                               "an")
                                                 << "Dušan" << true;
        QTest::newRow("DOS code page: ü is a byte that Windows-1252 lacks")
            << QByteArray("Haus;house\nSch\x81ler;pupil") << "Zeile 2: Die Datei ist weder"
            << false;
        // Byte \x84 is valid Windows-1252, so a check for undefined bytes would let "M„dchen"
        // through. Its place between two letters gives it away.
        QTest::newRow("DOS code page: ä reads as „ between letters")
            << QByteArray("M\x84"
                          "dchen;girl")
            << "Zeile 1: Die Datei ist weder" << false;
        QTest::newRow("Mac code page: Ö reads as … between letters")
            << QByteArray("K\x85ln;Cologne") << "Zeile 1: Die Datei ist weder" << false;
        // The length 10 is given because the text holds zero bytes: two for the byte order mark
        // and two for each of the four letters. Without it QByteArray would stop at the first
        // zero, after three bytes.
        QTest::newRow("UTF-16 from Excel's Unicode text")
            << QByteArray("\xFF\xFEH\0a\0u\0s\0", 10) << "Zeile 1: Die Datei ist als „Unicode-Text“"
            << false;
    }

    void encoding()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QFETCH(bool, converted);
        // One column serves both outcomes. A row that should decode but is refused fails in the
        // catch block, as the message does not start with its text. A row that should be refused
        // but decodes fails at the first comparison.
        try {
            const DecodedText decoded = decodeListText(bytes);
            QCOMPARE(decoded.text, text);
            QCOMPARE(decoded.encoding == DecodedText::Encoding::Windows1252, converted);
            QCOMPARE(encodingNotice(decoded.encoding).contains(QStringLiteral("Windows-1252")),
                     converted);
        } catch (const InputRejected& e) {
            QVERIFY2(e.message().startsWith(text), qPrintable(e.message()));
            // The refusal says how to save the file instead.
            QVERIFY2(e.message().contains(QStringLiteral("UTF-8")), qPrintable(e.message()));
        }
    }

    void separator_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("separator");
        QTest::newRow("semicolon") << "Nachname;Vorname;Klasse"
                                   << ";";
        QTest::newRow("comma") << "Deutsch,Englisch"
                               << ",";
        QTest::newRow("tab, pasted from a spreadsheet") << "Vokabel\tÜbersetzung"
                                                        << "\t";
        // A separator inside quotes does not count, so the comma in the name must not outweigh the
        // semicolon after it.
        QTest::newRow("comma inside quotes") << "\"Meier, geb. Schulz\";Anna"
                                             << ";";
        QTest::newRow("tab wins over a comma in a cell") << "Wort\tSatz, davor\tLücke"
                                                         << "\t";
        // A line without any separator still needs an answer, and comma is the fallback. The line
        // then stays one cell.
        QTest::newRow("one column") << "Vorname"
                                    << ",";
    }

    void separator()
    {
        QFETCH(QString, line);
        QFETCH(QString, separator);
        QCOMPARE(QString(separatorOf(line)), separator);
    }

    void header_data()
    {
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<bool>("recognised");
        QTest::addColumn<QString>("fields"); // id:field of the columns found
        QTest::addColumn<QString>("problem");
        QTest::newRow("German names") << QStringList{"Vorname", "Nachname"} << true << "0:0 1:1"
                                      << "";
        // Field numbers count from 0 in the order of the file. Vorname (id 0) is the second cell
        // and Nachname (id 1) the first, which gives "0:1 1:0", and Klasse follows as "2:2".
        QTest::newRow("school export order with class")
            << QStringList{"Nachname", "Vorname", "Klasse"} << true << "0:1 1:0 2:2"
            << "";
        QTest::newRow("English names, odd case and blanks")
            << QStringList{" LAST NAME ", "first_name", "Class"} << true << "0:1 1:0 2:2"
            << "";
        QTest::newRow("umlaut spelled out, unknown column kept aside")
            << QStringList{"Geburtsdatum", "Rufname", "Familienname"} << true << "0:1 1:2"
            << "";
        QTest::newRow("data, not a header") << QStringList{"Anna", "Berg"} << false << ""
                                            << "Zeile 1: Die erste Zeile ist keine Kopfzeile";
        // Columns that were found stay available even when the header is not recognised: Nachname
        // at 0 and Klasse at 1.
        QTest::newRow("required column missing")
            << QStringList{"Name", "Klasse"} << false << "1:0 2:1"
            << "Zeile 1: Der Kopfzeile fehlt die Spalte „Vorname“";
        // The first of two matching cells wins, so id 0 stays at field 0 and the clash is reported
        // as a problem. The header still counts as recognised.
        QTest::newRow("two names for one column")
            << QStringList{"Vorname", "Rufname", "Nachname"} << true << "0:0 1:2"
            << "Zeile 1: Die Spalten „Vorname“ und „Rufname“ meinen beide „Vorname“";
    }

    void header()
    {
        QFETCH(QStringList, cells);
        QFETCH(bool, recognised);
        QFETCH(QString, fields);
        QFETCH(QString, problem);
        // Each entry holds the id, the title used in messages, the accepted names and whether the
        // column is required. Klasse is optional, so "Vorname", "Nachname" alone gives no problem.
        const QList<ListColumn> columns = {
            {0, QStringLiteral("Vorname"), {"Vorname", "Rufname", "First name"}, true},
            {1,
             QStringLiteral("Nachname"),
             {"Nachname", "Familienname", "Name", "Last name"},
             true},
            {2, QStringLiteral("Klasse"), {"Klasse", "Class"}, false}};
        const ListHeader header({1, cells}, columns);
        QCOMPARE(header.recognised(), recognised);
        QStringList found;
        // The ids run from 0 to 2 to match the three columns above. A column added there needs a
        // higher limit here, or it goes unchecked.
        for (int id = 0; id < 3; ++id)
            if (header.has(id))
                found << QStringLiteral("%1:%2").arg(id).arg(header.field(id));
        QCOMPARE(found.join(u' '), fields);
        QCOMPARE(header.problems().size(), problem.isEmpty() ? 0 : 1);
        if (!problem.isEmpty()) {
            QVERIFY2(header.problems().first().startsWith(problem),
                     qPrintable(header.problems().first()));
            // A header that is not recognised names the columns expected.
            if (!recognised)
                QVERIFY(header.problems().first().contains(QStringLiteral("Vorname, Nachname")));
        }
    }

    void reversedList_data()
    {
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("trait"); // empty: taken for English
        QTest::newRow("umlaut") << "Küche"
                                << "Umlaut ü";
        QTest::newRow("sharp s") << "Straße"
                                 << "ß";
        // The trait quotes the word in lower case, so the word is looked up without regard to its
        // capital.
        QTest::newRow("German word") << "Haus"
                                     << "deutsches Wort „haus“";
        QTest::newRow("German article in a phrase") << "der Hund"
                                                    << "deutsches Wort „der“";
        QTest::newRow("German ending") << "Zeitung"
                                       << "deutsche Endung -ung";
        QTest::newRow("German sch") << "Schrank"
                                    << "deutsche Buchstabenfolge „sch“";
        QTest::newRow("English") << "house"
                                 << "";
        // The English rows from here on guard against false alarms: "kitchen" ends in -chen,
        // "young" in -ung, "school" starts with sch and "mischief" has it inside, while "kind" and
        // "die" are words in both languages. A broader rule for German has to leave them
        // untouched.
        QTest::newRow("English that looks German: kitchen") << "kitchen"
                                                            << "";
        QTest::newRow("English that looks German: young") << "young"
                                                          << "";
        QTest::newRow("English that looks German: school") << "school"
                                                           << "";
        QTest::newRow("English that looks German: kind") << "kind"
                                                         << "";
        QTest::newRow("English that looks German: die") << "die"
                                                        << "";
        QTest::newRow("English phrase") << "traffic light"
                                        << "";
        QTest::newRow("English with German-like inside") << "mischief"
                                                         << "";
    }

    void reversedList()
    {
        QFETCH(QString, english);
        QFETCH(QString, trait);
        QCOMPARE(germanTrait(english), trait);
    }
};

// The guiless main starts a QCoreApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(AdminListsTest)
#include "test_admin_lists.moc"
