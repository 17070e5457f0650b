// lingotak-admin fehler: the types of misspellings, the letter alignment, and the
// report of one exercise over a small class, in the terminal, as HTML and as CSV.
#include "AdminFixture.h"
#include "admin/ClassReport.h"
#include "admin/MistakeReport.h"
#include "admin/Mistakes.h"
#include "store/Database.h"

#include <QTest>
#include <unistd.h>

// Tests the mistake report and the class report on two levels: directly, through classifyMistake,
// alignSpelling, MistakeReport and ClassReport, and from outside, by running the admin tool and
// reading its exit code, output and written files. initTestCase loads one small set of rows, and
// later slots count on exactly those, so a changed row shifts expected numbers in many places. No
// slot resets the data in between. Registering MistakeType with Qt's meta types here lets
// addColumn and QFETCH carry it in a table.
Q_DECLARE_METATYPE(MistakeType)

namespace {

// Exercise 1 "FX7AB" has house (1) and dog (2); word 3 belongs to exercise 2. Pupils
// 10 and 11 practised in March, pupil 12 in April, all three of class 7b; pupil 13
// (8a) practised exercise 2; pupil 14 (7b, deactivated) never started.
const char* Fixture = R"(
INSERT INTO lesson_to_code (lesson_to_code_id, code, title) VALUES (1, 'FX7AB', 'Tiere'), (2, 'ZZ9ZZ', NULL);
INSERT INTO word_exercise (word_exercise_id, lesson, word_german, word_english)
VALUES (1, 1, 'Haus', 'house'), (2, 1, 'Hund', 'dog'), (3, 2, 'Katze', 'cat');
INSERT INTO usr_running_exercise (usr_login_id, usr_data_id, type_exercise_id, date_in, exercise_done)
VALUES (100, 10, 1, '2024-03-01', true), (101, 11, 1, '2024-03-02', true),
       (102, 12, 1, '2024-04-10', true), (103, 13, 2, '2024-03-05', true);
INSERT INTO usr_data (usr_data_id, usr_username, usr_firstname, usr_lastname, usr_class, active)
VALUES (10, 'anna.berg', 'Anna', 'Berg', '7b', true), (11, 'ben.cruz', 'Ben', 'Cruz', '7b', true),
       (12, 'cem.demir', 'Cem', 'Demir', '7b', true), (13, 'dana.ek', 'Dana', 'Ek', '8a', true),
       (14, 'eva.funk', 'Eva', 'Funk', '7b', false);
INSERT INTO usr_running_login (usr_login_id, usr_data_id, word_exercise_id, exercise_level, type_exercise_id, usr_input)
VALUES (100, 10, 1, 2, 1, 'hause'), (100, 10, 1, 3, 1, 'hause'),
       (101, 11, 1, 3, 1, 'hause'), (101, 11, 1, 1, 1, 'House'), (101, 11, 2, 3, 1, 'dok'),
       (102, 12, 1, 2, 1, 'hous'),
       (103, 13, 3, 1, 2, 'kat');
)";

} // namespace

// Qt Test finds the private slots by name and pairs each test with its _data slot, so the two need
// not stand next to each other, as refusals shows.
class AdminReportTest : public QObject
{
    Q_OBJECT

private:
    // Declared before m_conn on purpose of lifetime: members are destroyed in reverse order, so
    // the connection goes before the fixture whose database it uses.
    std::unique_ptr<AdminFixture> m_fx;
    std::unique_ptr<Database> m_conn;

private slots:
    // Qt Test calls this once before the other slots. The rows must be in place and the connection
    // must have its parameters before a report loads anything.
    void initTestCase()
    {
        m_fx = std::make_unique<AdminFixture>(QStringLiteral("adminreport"));
        m_fx->db().run(QString::fromUtf8(Fixture));
        m_conn = std::make_unique<Database>(QStringLiteral("adminreport"));
        // The connection takes the admin tool's parameters rather than the fixture's own, so the
        // direct report tests work with the same database login settings as the tool.
        m_conn->setParams(m_fx->db().adminToolParams());
    }

    // Many rows would fit more than one type, so the table also settles which type goes first. A
    // new rule in classifyMistake has to keep these choices.
    void mistakeTypes_data()
    {
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("word");
        QTest::addColumn<MistakeType>("type");
        using T = MistakeType;
        QTest::newRow("capital letter") << "House"
                                        << "house" << T::Capitalisation;
        QTest::newRow("capital letter missing") << "monday"
                                                << "Monday" << T::Capitalisation;
        QTest::newRow("single for double") << "aple"
                                           << "apple" << T::DoubledConsonant;
        QTest::newRow("double for single") << "bigg"
                                           << "big" << T::DoubledConsonant;
        QTest::newRow("th as d") << "dis"
                                 << "this" << T::ThSound;
        QTest::newRow("th as s") << "sree"
                                 << "three" << T::ThSound;
        QTest::newRow("th as f") << "fink"
                                 << "think" << T::ThSound;
        QTest::newRow("th as t") << "tank you"
                                 << "thank you" << T::ThSound;
        QTest::newRow("w for v") << "wery"
                                 << "very" << T::VW;
        QTest::newRow("v for w") << "vindow"
                                 << "window" << T::VW;
        // "freind" is also a swap of two neighbouring letters, yet the ie/ei type is expected.
        // Transposition is left for swaps without a more telling type, such as "hosue".
        QTest::newRow("ei for ie") << "freind"
                                   << "friend" << T::IeEi;
        // The wrong capital is a second difference here, but the spelling mistake decides the
        // type. Capitalisation is expected where case is the sole difference, as in "House".
        QTest::newRow("ie for ei, capital too") << "Recieve"
                                                << "receive" << T::IeEi;
        QTest::newRow("silent k") << "nife"
                                  << "knife" << T::SilentLetter;
        QTest::newRow("silent b") << "lam"
                                  << "lamb" << T::SilentLetter;
        QTest::newRow("silent w") << "rite"
                                  << "write" << T::SilentLetter;
        QTest::newRow("final e") << "hous"
                                 << "house" << T::SilentLetter;
        QTest::newRow("k for c") << "kat"
                                 << "cat" << T::GermanSpelling;
        QTest::newRow("sch for sh") << "schip"
                                    << "ship" << T::GermanSpelling;
        QTest::newRow("z for s") << "zun"
                                 << "sun" << T::GermanSpelling;
        QTest::newRow("kw for qu") << "kwestion"
                                   << "question" << T::GermanSpelling;
        // The written "ie" stands for "ee" and not for "ei", so this belongs to German spelling
        // and not to the ie/ei type.
        QTest::newRow("ie for ee") << "grien"
                                   << "green" << T::GermanSpelling;
        QTest::newRow("u for oo") << "buk"
                                  << "book" << T::GermanSpelling;
        QTest::newRow("umlaut") << "für"
                                << "four" << T::GermanSpelling;
        QTest::newRow("two letters swapped") << "hosue"
                                             << "house" << T::Transposition;
        QTest::newRow("other") << "hoose"
                               << "house" << T::Other;
        QTest::newRow("au for ou") << "hause"
                                   << "house" << T::AuForOu;
        // Two letters are missing, d and the e after n, but both losses are of the same kind, so
        // the answer still gets one type.
        QTest::newRow("silent d and e of Wednesday") << "Wensday"
                                                     << "Wednesday" << T::SilentLetter;
        QTest::newRow("silent d of Wednesday") << "Wednsday"
                                               << "Wednesday" << T::SilentLetter;
        QTest::newRow("silent s of island") << "iland"
                                            << "island" << T::SilentLetter;
        // A missing e gets a type by its place: before a suffix it is SuffixE, in a plural on -oes
        // it is OesOs, and at the end of "house" it is SilentLetter.
        QTest::newRow("e dropped before -ly") << "sincerly"
                                              << "sincerely" << T::SuffixE;
        QTest::newRow("e dropped before -ment") << "excitment"
                                                << "excitement" << T::SuffixE;
        QTest::newRow("-os for -oes") << "tomatos"
                                      << "tomatoes" << T::OesOs;
        QTest::newRow("-oes for -os") << "pianoes"
                                      << "pianos" << T::OesOs;
        // "aple" alone would be a doubled consonant and "tri" has another kind of mistake. With
        // two kinds in one answer neither is picked and the result is Other.
        QTest::newRow("two kinds at once") << "aple tri"
                                           << "apple tree" << T::Other;
    }

    void mistakeTypes()
    {
        QFETCH(QString, written);
        QFETCH(QString, word);
        QFETCH(MistakeType, type);
        // Comparing the names instead of the enum values makes a failure show readable types.
        QCOMPARE(mistakeTypeName(classifyMistake(written, word)), mistakeTypeName(type));
    }

    // In the notation the right spelling comes first: [o→a] means o was expected and a written,
    // and <us↔su> means us was expected. (-p) is a letter left out and (+g) one too many.
    void alignment_data()
    {
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("text");
        QTest::newRow("replaced") << "hause"
                                  << "house"
                                  << "h[o→a]use";
        // Either p of "apple" could be the missing one. The expected text settles on the first,
        // and the row below likewise marks the first g of "bigg" as the extra one.
        QTest::newRow("missing") << "aple"
                                 << "apple"
                                 << "a(-p)ple";
        QTest::newRow("inserted") << "bigg"
                                  << "big"
                                  << "bi(+g)g";
        QTest::newRow("swapped") << "hosue"
                                 << "house"
                                 << "ho<us↔su>e";
        QTest::newRow("several") << "frend"
                                 << "friends"
                                 << "fr(-i)end(-s)";
    }

    void alignment()
    {
        QFETCH(QString, written);
        QFETCH(QString, word);
        QFETCH(QString, text);
        QCOMPARE(alignmentText(alignSpelling(written, word)), text);
    }

    // A null QDate leaves that end of the range open. The fixture sets no date on the answers
    // themselves, so the expected numbers follow date_in of the usr_running_exercise row with the
    // same login id.
    void report_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<int>("practised");
        QTest::addColumn<QList<int>>("houseWrongPupils");
        QTest::addColumn<QString>("houseForms"); // written:answers:pupils, most frequent first
        // The three numbers count different pupils per exercise level, not answers. For "house"
        // level 1 has pupil 11, level 2 has pupils 10 and 12, and level 3 has pupils 10 and 11,
        // which gives 1, 2, 2. "hause" was written three times by two pupils, hence 3:2.
        QTest::newRow("all days") << QDate() << QDate() << 3 << QList<int>{1, 2, 2}
                                  << "hause:3:2 House:1:1 hous:1:1";
        // Pupil 12 practised in April and drops out, which lowers level 2 from two pupils to one
        // and removes the form "hous".
        QTest::newRow("March") << QDate(2024, 3, 1) << QDate(2024, 3, 31) << 2
                               << QList<int>{1, 1, 2} << "hause:3:2 House:1:1";
        QTest::newRow("from April")
            << QDate(2024, 4, 1) << QDate() << 1 << QList<int>{0, 1, 0} << "hous:1:1";
        QTest::newRow("before anything")
            << QDate() << QDate(2024, 2, 1) << 0 << QList<int>{0, 0, 0} << "";
    }

    void report()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(int, practised);
        QFETCH(QList<int>, houseWrongPupils);
        QFETCH(QString, houseForms);
        // The code is passed in lower case on purpose of the next check: the exercise must be
        // found anyway, and the result must carry the code as it is stored.
        const ExerciseMistakes r = MistakeReport(*m_conn).load(QStringLiteral("fx7ab"), from, to);
        QCOMPARE(r.code, QStringLiteral("FX7AB"));
        QCOMPARE(r.title, QStringLiteral("Tiere"));
        QCOMPARE(r.practised, practised);
        // Both words are expected for every range, even the one before any practice, so a word
        // without mistakes stays in the report. The check also protects r.words.at(0) below,
        // because a failed QCOMPARE leaves the function.
        QCOMPARE(r.words.size(), 2);
        const WordMistakes& house = r.words.at(0);
        QCOMPARE(house.english, QStringLiteral("house"));
        // The outer parentheses are needed: the preprocessor does not treat braces as grouping and
        // would split the list at its commas into extra macro arguments.
        QCOMPARE((QList<int>{house.wrongPupils[0], house.wrongPupils[1], house.wrongPupils[2]}),
                 houseWrongPupils);
        QStringList forms;
        for (const WrongForm& f : house.forms)
            forms << QStringLiteral("%1:%2:%3").arg(f.written).arg(f.answers).arg(f.pupils);
        QCOMPARE(forms.join(u' '), houseForms);
    }

    // The command writes the table, a page with one SVG chart per word and no script,
    // and a CSV line per word and wrong form.
    void command()
    {
        const QString html = m_fx->path(QStringLiteral("fehler.html"));
        const QString csv = m_fx->path(QStringLiteral("fehler.csv"));
        const AdminRun run =
            m_fx->run({QStringLiteral("fehler"), QStringLiteral("FX7AB"), QStringLiteral("--html"),
                       html, QStringLiteral("--csv"), csv});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY2(run.out.contains(QStringLiteral("Übung FX7AB „Tiere“ – alle Tage, Übende: 3")),
                 qPrintable(run.out));
        // The spaces are matched with " +" because the table pads its columns, so a change in
        // column width does not break the test. The brackets of the alignment are escaped, as they
        // would otherwise form a character class.
        QVERIFY2(run.out.contains(
                     QRegularExpression(QStringLiteral("hause +3× h\\[o→a\\]use +au statt ou"))),
                 qPrintable(run.out));
        QVERIFY2(run.out.contains(
                     QRegularExpression(QStringLiteral("dok +1× do\\[g→k\\] +anderer Fehler"))),
                 qPrintable(run.out));
        // The legend says what the trainer never stores.
        const QString notRecorded =
            QStringLiteral("Nicht gezählt: Antworten, die zwei oder mehr Buchstaben kürzer");
        QVERIFY2(run.out.contains(notRecorded), qPrintable(run.out));
        QFile page(html);
        QVERIFY(page.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(page.readAll());
        QVERIFY(text.contains(notRecorded));
        // One chart for each word of the exercise: house and dog.
        QCOMPARE(text.count(QStringLiteral("<svg ")), 2);
        QVERIFY(!text.contains(QStringLiteral("<script"), Qt::CaseInsensitive));
        // The SVG namespace is the one http address the page may contain. It is a name and is not
        // fetched, so the page loads nothing through such an address.
        QVERIFY(!text.contains(QStringLiteral("http://"), Qt::CaseInsensitive) ||
                text.count(QStringLiteral("http://")) ==
                    text.count(QStringLiteral("http://www.w3.org/2000/svg")));
        QVERIFY(text.contains(QStringLiteral("Groß-/Kleinschreibung")));
        QFile table(csv);
        QVERIFY(table.open(QIODevice::ReadOnly));
        // The CSV lines end in CR LF. SkipEmptyParts drops the empty piece after the last line
        // end, which would otherwise count as a line.
        const QStringList lines =
            QString::fromUtf8(table.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        // One header line, three wrong forms of "house" and one of "dog".
        QCOMPARE(lines.size(), 1 + 3 + 1);
        // After the words come 3 pupils who practised, then 1, 2 and 2 pupils with a mistake at
        // levels 1 to 3, then the form with its answers and pupils. The word's numbers stand on
        // the line of each form.
        QVERIFY2(lines.contains(QStringLiteral(
                     "FX7AB;house;Haus;3;1;2;2;House;1;1;[h→H]ouse;Groß-/Kleinschreibung")),
                 qPrintable(lines.join(u'\n')));
    }

    // The exit codes tell the causes apart: 1 for a code or class that is not there, 2 for
    // arguments that make no sense, 3 when the database cannot be reached.
    void refusals_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("unreachable");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown code") << QStringList{"fehler", "QQ2QQ"} << false << 1
                                      << "Den Übungscode „QQ2QQ“ gibt es nicht.\n";
        QTest::newRow("not a date") << QStringList{"fehler", "FX7AB", "--von", "31.02.2024"}
                                    << false << 2 << "--von 31.02.2024 ist kein Datum";
        // The message shows 01.04.2024 for the typed 1.4.2024, so dates without leading zeros are
        // accepted and then written out in full form.
        QTest::newRow("first day after the last")
            << QStringList{"fehler", "FX7AB", "--von", "1.4.2024", "--bis", "1.3.2024"} << false
            << 2 << "--von 01.04.2024 liegt nach --bis 01.03.2024";
        QTest::newRow("a class without accounts")
            << QStringList{"fehler", "--klasse", "9z"} << false << 1
            << "Die Klasse „9z“ hat keine Konten";
        QTest::newRow("database out of reach")
            << QStringList{"fehler", "FX7AB"} << true << 3 << "Keine Verbindung zur Datenbank";
    }

    // The test server offers no TLS: a mode that insists on it keeps the tool from
    // connecting, so the setting is known to reach the connection.
    void tlsSettingsReachTheConnection_data()
    {
        QTest::addColumn<QByteArray>("tls");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("disable") << QByteArray("<DBSSLMode>disable</DBSSLMode>") << 0;
        QTest::newRow("require") << QByteArray("<DBSSLMode>require</DBSSLMode>") << 3;
        QTest::newRow("verify-full, no root certificate")
            << QByteArray("<DBSSLMode>verify-full</DBSSLMode>"
                          "<DBSSLRootCert>/nonexistent/root.crt</DBSSLRootCert>")
            << 3;
    }

    void tlsSettingsReachTheConnection()
    {
        QFETCH(QByteArray, tls);
        QFETCH(int, exitCode);
        const AdminRun run =
            m_fx->run({QStringLiteral("fehler"), QStringLiteral("FX7AB")}, m_fx->configWith(tls));
        QVERIFY2(run.exitCode == exitCode, qPrintable(run.err));
        // Exit code 3 also stands for trouble with the settings file, so the message has to
        // confirm that it was the connection that failed.
        if (exitCode == 3)
            QVERIFY2(run.err.contains(QStringLiteral("Keine Verbindung zur Datenbank")),
                     qPrintable(run.err));
    }

    // Per pupil of the class and exercise: attempts, done, wrong answers per stage,
    // last practice ("pupil:code:attempts:done:wrong:last", pupils by last name).
    void classReport_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QString>("rows");
        // Here answers are counted, not pupils: pupil 11 has one wrong answer at level 1, none at
        // level 2 and two at level 3 ("hause" and "dok"), hence 1/0/2. The deactivated pupil 14 is
        // listed too, and pupil 13 of class 8a is not.
        QTest::newRow("all days")
            << QDate() << QDate()
            << "Berg:FX7AB:1:ja:0/1/1:2024-03-01 Cruz:FX7AB:1:ja:1/0/2:2024-03-02 "
               "Demir:FX7AB:1:ja:0/1/0:2024-04-10 Funk:-";
        // A pupil without practice in the range keeps a row, marked with "-", so the class list
        // has the same four pupils whatever the dates.
        QTest::newRow("March") << QDate(2024, 3, 1) << QDate(2024, 3, 31)
                               << "Berg:FX7AB:1:ja:0/1/1:2024-03-01 "
                                  "Cruz:FX7AB:1:ja:1/0/2:2024-03-02 Demir:- Funk:-";
        QTest::newRow("from April") << QDate(2024, 4, 1) << QDate()
                                    << "Berg:- Cruz:- Demir:FX7AB:1:ja:0/1/0:2024-04-10 Funk:-";
    }

    void classReport()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QString, rows);
        const ClassProgress r = ClassReport(*m_conn).load(QStringLiteral("7b"), from, to);
        QStringList got;
        for (const PupilProgress& p : r.pupils) {
            if (p.exercises.isEmpty())
                got << p.lastName + QStringLiteral(":-");
            for (const PupilExercise& e : p.exercises)
                got << QStringLiteral("%1:%2:%3:%4:%5/%6/%7:%8")
                           .arg(p.lastName, e.code)
                           .arg(e.attempts)
                           .arg(e.done ? QStringLiteral("ja") : QStringLiteral("nein"))
                           .arg(e.wrong[0])
                           .arg(e.wrong[1])
                           .arg(e.wrong[2])
                           .arg(e.lastPractice.toString(Qt::ISODate));
        }
        QCOMPARE(got.join(u' '), rows);
    }

    // The class report walks the indexes that lead with the pupil, with and without a
    // range: with sequential scans priced out a plan shows one only when no index fits.
    void classReportUsesIndexes_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("values");
        // The values are SQL literals with their quotes, since they are pasted into the statement
        // as text. Their order must follow the placeholders: the pupils first, then the two ends
        // of the range, with 'infinity' for an open end.
        const QStringList ids{QStringLiteral("'{10,11,12}'")};
        const QStringList range = ids + QStringList{"'2024-03-01'", "'infinity'"};
        QTest::newRow("attempts") << ClassReport::attemptsSql(false) << ids;
        QTest::newRow("attempts in a range") << ClassReport::attemptsSql(true) << range;
        QTest::newRow("wrong answers") << ClassReport::wrongAnswersSql(false) << ids;
        QTest::newRow("wrong answers in a range") << ClassReport::wrongAnswersSql(true) << range;
    }

    // Swaps each placeholder for its literal, because the statement is handed to EXPLAIN as one
    // string and has no place for bound values. This relies on the report's SQL using a question
    // mark for nothing but placeholders.
    void classReportUsesIndexes()
    {
        QFETCH(QString, sql);
        QFETCH(QStringList, values);
        QString literal;
        for (const QChar c : sql) {
            if (c == u'?') {
                // Fails when the SQL has more placeholders than values. The check after the loop
                // catches the opposite case, so a changed statement cannot go unnoticed.
                QVERIFY(!values.isEmpty());
                literal += values.takeFirst();
            } else {
                literal += c;
            }
        }
        QVERIFY(values.isEmpty());
        // SET LOCAL lasts until the end of the transaction, so the setting and the EXPLAIN sit in
        // one function and run in one call. On tables this small PostgreSQL would prefer a
        // sequential scan even with a fitting index, hence the setting. EXPLAIN without ANALYZE
        // plans the statement and does not run it. OR REPLACE is needed because the slot runs once
        // per data row.
        m_fx->db().run(QStringLiteral(
            "CREATE OR REPLACE FUNCTION lt_plan(q text) RETURNS SETOF text LANGUAGE plpgsql AS $$ "
            "DECLARE line text; BEGIN SET LOCAL enable_seqscan = off; "
            "FOR line IN EXECUTE 'EXPLAIN ' || q LOOP RETURN NEXT line; END LOOP; END $$"));
        Rows plan = m_fx->db().query(QStringLiteral("SELECT lt_plan(?) AS line"), {literal});
        QStringList lines;
        for (plan.first(); !plan.atEnd(); plan.next())
            lines.append(plan.text(QStringLiteral("line")));
        QVERIFY2(!lines.join(u'\n').contains(QStringLiteral("Seq Scan")),
                 qPrintable(lines.join(u'\n')));
    }

    // The command: the table, a page without script and a line per pupil and exercise.
    void classReportCommand()
    {
        const QString html = m_fx->path(QStringLiteral("klasse.html"));
        const QString csv = m_fx->path(QStringLiteral("klasse.csv"));
        const AdminRun run =
            m_fx->run({QStringLiteral("klasse"), QStringLiteral("bericht"), QStringLiteral("7b"),
                       QStringLiteral("--html"), html, QStringLiteral("--csv"), csv});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        // The deactivated account is one of the four.
        QVERIFY2(run.out.startsWith(QStringLiteral("Klasse 7b – alle Tage, 4 Konten")),
                 qPrintable(run.out));
        // The terminal shows the date in German form, while the CSV line checked below has the ISO
        // form 2024-03-02.
        QVERIFY2(run.out.contains(QRegularExpression(
                     QStringLiteral("Ben Cruz +FX7AB Tiere +1 +ja +1/0/2 +02.03.2024"))),
                 qPrintable(run.out));
        QVERIFY(run.out.contains(
            QRegularExpression(QStringLiteral("Eva Funk \\(deaktiviert\\) +nicht geübt"))));
        QFile page(html);
        QVERIFY(page.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(page.readAll());
        QVERIFY(!text.contains(QStringLiteral("<script"), Qt::CaseInsensitive));
        QVERIFY(text.contains(QStringLiteral("<td>Ben Cruz</td><td>FX7AB Tiere</td>")));
        QFile table(csv);
        QVERIFY(table.open(QIODevice::ReadOnly));
        const QStringList lines =
            QString::fromUtf8(table.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        // A header, one line for each of the three pupils who practised, and one for the pupil who
        // never started.
        QCOMPARE(lines.size(), 1 + 4);
        QVERIFY2(lines.contains(
                     QStringLiteral("7b;Ben;Cruz;ben.cruz;FX7AB;Tiere;1;ja;1;0;2;2024-03-02")),
                 qPrintable(lines.join(u'\n')));
        // An unknown class is refused with code 1, and the message lists the classes that do
        // exist, 8a among them.
        const AdminRun unknown =
            m_fx->run({QStringLiteral("klasse"), QStringLiteral("bericht"), QStringLiteral("9z")});
        QCOMPARE(unknown.exitCode, 1);
        QVERIFY2(unknown.err.contains(QStringLiteral("Vorhandene Klassen: 7b, 8a.")),
                 qPrintable(unknown.err));
    }

    // The tool's own settings file: a missing one and one it may not read are named,
    // and the pupils' login (without the teachers' rights) is explained.
    void settingsFile()
    {
        const AdminRun missing =
            m_fx->run({QStringLiteral("uebungen")}, m_fx->path(QStringLiteral("nirgends.xml")));
        QCOMPARE(missing.exitCode, 3);
        QVERIFY2(missing.err.startsWith(QStringLiteral("Die Einstellungsdatei %1 fehlt")
                                            .arg(m_fx->path(QStringLiteral("nirgends.xml")))),
                 qPrintable(missing.err));

        // Builds a settings file with the fixture's own login in place of the admin tool's. The
        // password is escaped because a & or < in it would break the XML and the test would then
        // fail for another reason than missing rights.
        QByteArray pupils =
            QStringLiteral("<?xml version=\"1.0\"?>\n<config><DBHost>%1</DBHost><DBPort>%2"
                           "</DBPort><DBMode>local</DBMode><AppPath>x</AppPath><DBUser>%3"
                           "</DBUser><DBName>%4</DBName><DBPass>%5</DBPass></config>\n")
                .arg(m_fx->db().params().host)
                .arg(m_fx->db().params().port)
                .arg(m_fx->db().params().user, m_fx->db().params().database,
                     m_fx->db().params().password.toHtmlEscaped())
                .toUtf8();
        const QString pupilsConfig = m_fx->write(QStringLiteral("schueler.xml"), pupils);
        // The login itself is valid, so the refusal comes from the database rights. It shares exit
        // code 3 with the missing file, and the message has to name the settings file the login
        // came from.
        const AdminRun rights = m_fx->run({QStringLiteral("uebungen")}, pupilsConfig);
        QCOMPARE(rights.exitCode, 3);
        QVERIFY2(rights.err.startsWith(
                     QStringLiteral("Die Datenbank verweigert dem Login aus %1 das Recht dazu")
                         .arg(pupilsConfig)),
                 qPrintable(rights.err));
        QVERIFY(rights.err.contains(QStringLiteral("Rolle lingotak_admin")));
    }

    void unreadableSettingsFileNamesTheGroup()
    {
        // Root can read a file whatever its permission bits, so the refusal could not be provoked
        // and the test would fail without a reason.
        if (geteuid() == 0)
            QSKIP("root reads every file; the permission message needs another user");
        const QString locked = m_fx->write(QStringLiteral("gesperrt.xml"), "<config/>");
        // Empty permissions take away read access for everyone, the owner included. This has to
        // follow the write, which needs access to the file.
        QFile::setPermissions(locked, QFileDevice::Permissions());
        const AdminRun denied = m_fx->run({QStringLiteral("uebungen")}, locked);
        QCOMPARE(denied.exitCode, 3);
        QVERIFY2(denied.err.startsWith(
                     QStringLiteral("Keine Berechtigung, die Einstellungsdatei %1 zu lesen")
                         .arg(locked)),
                 qPrintable(denied.err));
        QVERIFY(denied.err.contains(QStringLiteral("lingotak-lehrer")));
    }

    void refusals()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, unreachable);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        // The row's flag chooses between the unreachable settings and an empty QString, with which
        // the same command line can get as far as its own refusal.
        const AdminRun run = m_fx->run(args, unreachable ? m_fx->unreachableConfig() : QString());
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        // A refused report must not speak of saving, and standard output stays empty, so a caller
        // that redirects it does not receive half a report.
        QVERIFY(!run.err.contains(QStringLiteral("gespeichert")));
        QVERIFY(run.out.isEmpty());
    }
};

// The guiless main provides a QCoreApplication, which is enough here as the tests open no window.
QTEST_GUILESS_MAIN(AdminReportTest)
#include "test_admin_report.moc"
