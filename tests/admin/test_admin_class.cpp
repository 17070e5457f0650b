// lingotak-admin klasse anlegen: the class list's checks, the accounts it makes, the
// login sheet, and a rerun that makes no duplicates.
#include "AdminFixture.h"
#include "admin/AdminError.h"
#include "admin/ClassList.h"
#include "admin/Csv.h"
#include "passwords/Passwords.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

namespace {

// Builds a list with a header row and one row per pupil: classOf(2) gives Kind1 and Kind2, both
// with the same last name. There is no Klasse column, so a test that uses it gets the class from
// elsewhere, here from the file name 7b.csv. A larger list begins with the same rows as a smaller
// one, which the rerun test relies on.
QByteArray classOf(int pupils)
{
    QByteArray csv = "Vorname;Nachname\n";
    for (int i = 1; i <= pupils; ++i)
        csv += "Kind" + QByteArray::number(i) + ";Schmidt-Özdemir\n";
    return csv;
}

// A file that can't be opened gives an empty string, not an error, so callers notice it through
// the line or card counts they check next. The file is opened without the text flag, so "\r\n"
// stays as written and the tests can split on it.
QString read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

// All tests share one fixture and so one database. A test that counts rows or expects certain user
// names clears the database first and uses an output folder of its own, so it doesn't depend on
// what ran before it.
class AdminClassTest : public QObject
{
    Q_OBJECT

private:
    // Empty until initTestCase has run, and destroyed together with the test object after the last
    // test.
    std::unique_ptr<AdminFixture> m_fx;

private slots:
    void initTestCase() { m_fx = std::make_unique<AdminFixture>(QStringLiteral("adminclass")); }

    // Accepted lists give first/last name, and @class when the list names one.
    void classList_data()
    {
        QTest::addColumn<QByteArray>("csv");
        // Expected pupils as "first/last", with "@class" added where there is one, joined by "|".
        // A row fills either this column or the problems, and classList() decides by the problems
        // whether the list must be refused.
        QTest::addColumn<QString>("names");
        QTest::addColumn<QStringList>("problems");
        // The byte order mark must not stick to the first column name, or Vorname would not be
        // found. The empty line between the two pupils is skipped and is not reported as a pupil
        // without a name.
        QTest::newRow("header, semicolons, BOM")
            << QByteArray("\xEF\xBB\xBFVorname;Nachname\r\nJana;Groß\r\n\r\nMax;Neumann\r\n")
            << "Jana/Groß|Max/Neumann" << QStringList();
        QTest::newRow("header, commas, quotes")
            << QByteArray("Vorname,Nachname\n\"Anna Lena\",\"Meier, geb. Schulz\"\n")
            << "Anna Lena/Meier, geb. Schulz" << QStringList();
        // Columns are found by their header name, not by position: here the last name comes first,
        // yet the result is still first/last.
        QTest::newRow("school export: Nachname;Vorname;Klasse, umlauts, ß, double and "
                      "hyphenated names")
            << QByteArray("Nachname;Vorname;Klasse\n"
                          "Groß;Jürgen;7b\n"
                          "Müller-Lüdenscheidt;Anna Lena;7b\n"
                          "Özdemir;Ayşe;7c\n")
            << "Jürgen/Groß@7b|Anna Lena/Müller-Lüdenscheidt@7b|Ayşe/Özdemir@7c" << QStringList();
        // The bytes DF and FC are ß and ü in Windows-1252. The literal is split after the second
        // FC because the "d" that follows is a hex digit and would be read as part of the escape.
        QTest::newRow("the same from German Excel: Windows-1252, tabs, CRLF")
            << QByteArray("Nachname\tVorname\tKlasse\r\n"
                          "Gro\xDF\tJ\xFCrgen\t7b\r\n"
                          "M\xFCller-L\xFC"
                          "denscheidt\tAnna Lena\t7b\r\n")
            << "Jürgen/Groß@7b|Anna Lena/Müller-Lüdenscheidt@7b" << QStringList();
        // "Name" is accepted as the last name column, and the date of birth leaves no trace in the
        // result.
        QTest::newRow("further columns of school software are not read")
            << QByteArray("Klasse;Name;Vorname;Geburtsdatum\n7b;Berg;Tom;01.02.2012\n")
            << "Tom/Berg@7b" << QStringList();
        QTest::newRow("no header")
            << QByteArray("Jana;Groß\nMax;Neumann\n") << QString()
            << QStringList{"Zeile 1: Die erste Zeile ist keine Kopfzeile. Bitte eine Zeile mit "
                           "den Spaltennamen voranstellen, getrennt wie die Daten (Spalten: "
                           "Vorname, Nachname (Pflicht); dazu nach Wunsch Klasse)."};
        QTest::newRow("header without first names")
            << QByteArray("Name;Klasse\nBerg;7b\n") << QString()
            << QStringList{"Zeile 1: Der Kopfzeile fehlt die Spalte „Vorname“"};
        QTest::newRow("one column, blank name, twice the same pupil")
            << QByteArray("Vorname;Nachname\nMax Neumann\nJana;\nTom;Berg\ntom;berg\n") << QString()
            << QStringList{"Zeile 2: Der Nachname ist leer; bitte ergänzen",
                           "Zeile 3: Der Nachname ist leer",
                           "Zeile 5: tom berg steht schon in Zeile 4"};
        QTest::newRow("Windows-1252 without tabs")
            << QByteArray("Vorname;Nachname\nJ\xFCrgen;Klein\n") << "Jürgen/Klein" << QStringList();
        // The byte 81 can't start a character in UTF-8 and is unassigned in Windows-1252, so
        // neither reading works and the line is refused rather than stored with a garbled name.
        QTest::newRow("DOS code page")
            << QByteArray("Vorname;Nachname\nJ\x81rgen;Klein\n") << QString()
            << QStringList{"Zeile 2: Die Datei ist weder in UTF-8 noch in Windows-1252"};
    }

    void classList()
    {
        QFETCH(QByteArray, csv);
        QFETCH(QString, names);
        QFETCH(QStringList, problems);
        try {
            QStringList got;
            // Reading and parsing both happen inside the try block, so a refusal from either step,
            // be it the encoding or the content, ends in the same handler.
            for (const Pupil& p : parseClassList(readCsv(csv)))
                got << p.firstName + u'/' + p.lastName +
                           (p.className.isEmpty() ? QString() : u'@' + p.className);
            // Getting here means nothing was thrown, so a row that expects problems has to fail
            // now, before the names are compared.
            QVERIFY2(problems.isEmpty(), "the list was accepted");
            QCOMPARE(got.join(u'|'), names);
        } catch (const InputRejected& e) {
            QVERIFY2(!problems.isEmpty(), qPrintable(e.message()));
            // The sizes are compared first because the loop below indexes both lists. Only the
            // beginning of each message is compared, so an expected text may stop before the
            // advice that follows it.
            QCOMPARE(e.problems().size(), problems.size());
            for (int i = 0; i < problems.size(); ++i)
                QVERIFY2(e.problems().at(i).startsWith(problems.at(i)),
                         qPrintable(e.problems().at(i)));
        }
    }

    // The class column gives each pupil's class: one sheet per class; --klasse that
    // contradicts it is refused and writes nothing; --probe writes nothing either.
    void classColumnFillsTheClassPerRow()
    {
        m_fx->db().clear();
        const QString out = m_fx->path(QStringLiteral("schule"));
        // The folder has to exist for the later check to mean something: a missing folder would
        // also list no files.
        QDir().mkpath(out);
        const QString list = m_fx->write(
            QStringLiteral("export.csv"),
            "Nachname;Vorname;Klasse\nGroß;Jürgen;7b\nMüller-Lüdenscheidt;Anna Lena;7b\n"
            "Özdemir;Ayşe;7c\n");
        // The first call contradicts the list and must fail; the second is a dry run that must
        // succeed. They share one array because neither may leave anything behind.
        const QStringList refusals[] = {
            {QStringLiteral("klasse"), QStringLiteral("anlegen"), list, QStringLiteral("--klasse"),
             QStringLiteral("7b"), QStringLiteral("--ordner"), out},
            {QStringLiteral("klasse"), QStringLiteral("anlegen"), list, QStringLiteral("--probe"),
             QStringLiteral("--ordner"), out}};
        const AdminRun contradicted = m_fx->run(refusals[0]);
        QCOMPARE(contradicted.exitCode, 1);
        QVERIFY2(contradicted.err.startsWith(
                     QStringLiteral("Zeile 4: Die Klasse „7c“ widerspricht --klasse 7b")),
                 qPrintable(contradicted.err));
        QVERIFY(contradicted.err.contains(QStringLiteral("Es wurde nichts gespeichert.")));
        const AdminRun probe = m_fx->run(refusals[1]);
        QVERIFY2(probe.exitCode == 0, qPrintable(probe.err));
        QVERIFY2(probe.out.contains(
                     QStringLiteral("Klasse 7b (2): Jürgen Groß, Anna Lena Müller-Lüdenscheidt")),
                 qPrintable(probe.out));
        QVERIFY(probe.out.contains(QStringLiteral("Probelauf: nichts gespeichert.")));
        // Checked once after both calls, so it covers the refused run as well as the dry run. It
        // counts the whole table, which is why the database was cleared at the start.
        QCOMPARE(m_fx->db()
                     .query(QStringLiteral("SELECT count(*) AS n FROM usr_data"))
                     .integer(QStringLiteral("n")),
                 0);
        QCOMPARE(QDir(out).entryList(QDir::Files), QStringList());

        const AdminRun made = m_fx->run({QStringLiteral("klasse"), QStringLiteral("anlegen"), list,
                                         QStringLiteral("--ordner"), out});
        QVERIFY2(made.exitCode == 0, qPrintable(made.err));
        QVERIFY(made.out.contains(QStringLiteral("Klasse 7b: 2 neue Konten angelegt.")));
        QVERIFY(made.out.contains(QStringLiteral("Klasse 7c: 1 neue Konten angelegt.")));
        Rows rows = m_fx->db().query(QStringLiteral(
            "SELECT usr_firstname, usr_lastname, usr_class, usr_username FROM usr_data "
            "ORDER BY usr_data_id"));
        QStringList stored;
        // The result already stands on its first row after the query, so the loop reads before it
        // calls next().
        for (; !rows.atEnd(); rows.next())
            stored << QStringLiteral("%1/%2@%3=%4")
                          .arg(rows.text(QStringLiteral("usr_firstname")),
                               rows.text(QStringLiteral("usr_lastname")),
                               rows.text(QStringLiteral("usr_class")),
                               rows.text(QStringLiteral("usr_username")));
        // User names are cut to 27 characters: "annalena" (8), the dot and the first 18 letters of
        // "muellerluedenscheidt" make exactly 27.
        QCOMPARE(stored,
                 (QStringList{"Jürgen/Groß@7b=juergen.gross",
                              "Anna Lena/Müller-Lüdenscheidt@7b=annalena.muellerluedenschei",
                              "Ayşe/Özdemir@7c=ayse.oezdemir"}));
        // The full listing is compared, so a stray file from the earlier calls would fail the test
        // too.
        QCOMPARE(QDir(out).entryList(QDir::Files),
                 (QStringList{"7b-Zugangsdaten.csv", "7b-Zugangsdaten.html", "7c-Zugangsdaten.csv",
                              "7c-Zugangsdaten.html"}));
    }

    void userNames_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "Max"
                               << "Neumann"
                               << "max.neumann";
        QTest::newRow("umlauts, sharp s, hyphen") << "Jürgen"
                                                  << "Groß-Özdemir"
                                                  << "juergen.grossoezdemir";
        QTest::newRow("accents, blanks") << "José María"
                                         << "d'Ávila"
                                         << "josemaria.davila";
        // "maximili" (8), the dot and "hohenzollernsigmar" (18) add up to the limit of 27.
        QTest::newRow("long names leave room for a number") << "Maximilian-Alexander"
                                                            << "Hohenzollern-Sigmaringen"
                                                            << "maximili.hohenzollernsigmar";
        // Ł, Ø and the dotless ı have no Unicode decomposition, so stripping accents alone would
        // not turn them into l, o and i. The 13 letters of the first name stay whole because the
        // result has only 20 characters.
        QTest::newRow("letters beyond Latin-1") << "Łukasz Øystein"
                                                << "Yılmaz"
                                                << "lukaszoystein.yilmaz";
        // When no usable letter is left, fixed words stand in for each part, so the name is never
        // empty on either side of the dot.
        QTest::newRow("no Latin letters") << "Ωμέγα"
                                          << "Ψ"
                                          << "schueler.x";
    }

    void userNames()
    {
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(QString, name);
        QCOMPARE(userNameBase(first, last), name);
        // The limit keeps room for the number that is appended when a name is taken, as in
        // "kind1.schmidtoezdemir2".
        QVERIFY(name.size() <= 27);
    }

    // A class of 25: accounts that await set-up, passwords only as Argon2id, a sheet
    // with 25 cards; a rerun with one pupil more adds that one and keeps the first sheet.
    void createsAccountsOnce()
    {
        m_fx->db().clear();
        // Takes the user name that Kind1 would get. The row has no pupil name or class, so it
        // counts as a taken name and not as a pupil who already exists.
        m_fx->db().run(
            QStringLiteral("INSERT INTO usr_data (usr_username, usr_password, active, change_pw) "
                           "VALUES ('kind1.schmidtoezdemir', 'x', true, false)"));
        const QString out = m_fx->path(QStringLiteral("blaetter"));
        QDir().mkpath(out);
        const QString list = m_fx->write(QStringLiteral("7b.csv"), classOf(25));
        const AdminRun first = m_fx->run({QStringLiteral("klasse"), QStringLiteral("anlegen"), list,
                                          QStringLiteral("--ordner"), out});
        QVERIFY2(first.exitCode == 0, qPrintable(first.err));
        QVERIFY2(first.out.contains(QStringLiteral("Klasse 7b: 25 neue Konten angelegt.")),
                 qPrintable(first.out));

        Rows rows = m_fx->db().query(
            QStringLiteral("SELECT * FROM usr_data WHERE usr_class = '7b' ORDER BY usr_data_id"));
        QCOMPARE(rows.count(), 25);
        // The name that was taken already gets a number.
        QCOMPARE(rows.text(QStringLiteral("usr_username")),
                 QStringLiteral("kind1.schmidtoezdemir2"));

        const QString sheet = QDir(out).filePath(QStringLiteral("7b-Zugangsdaten.csv"));
        // The header and 25 pupils make 26 lines. Skipping empty parts drops the piece after the
        // last line break.
        const QStringList lines = read(sheet).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 26);
        // The sheet holds passwords in plain text, so neither the group nor others may read it.
        QCOMPARE(QFile(sheet).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
        // Two groups of four characters. The set leaves out i, l, o, 0 and 1, which are easily
        // confused on paper.
        static const QRegularExpression password(
            QStringLiteral("^[a-hjkmnp-z2-9]{4}-[a-hjkmnp-z2-9]{4}$"));
        QSet<QString> userNames;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QStringList f = lines.at(i).split(u';');
            // Checked before the fields are used: 0 is the first name, 3 the user name and 4 the
            // password.
            QCOMPARE(f.size(), 5);
            QVERIFY2(password.match(f.at(4)).hasMatch(), qPrintable(f.at(4)));
            Rows account = m_fx->db().query(
                QStringLiteral("SELECT * FROM usr_data WHERE usr_username = ?"), {f.at(3)});
            QCOMPARE(account.count(), 1);
            QCOMPARE(account.text(QStringLiteral("usr_firstname")), f.at(0));
            QVERIFY(account.boolean(QStringLiteral("change_pw")));
            QVERIFY(account.boolean(QStringLiteral("active")));
            QVERIFY(account.text(QStringLiteral("usr_password"))
                        .startsWith(QStringLiteral("$argon2id$")));
            // Ties the sheet to the database: the printed password must match the stored hash, not
            // merely have the right form.
            QVERIFY(passwordMatches(account.text(QStringLiteral("usr_password")), f.at(4)));
            userNames.insert(f.at(3));
        }
        // Duplicates collapse in the set, so 25 entries prove that the user names differ although
        // all pupils share one last name.
        QCOMPARE(userNames.size(), 25);
        const QString html = read(QDir(out).filePath(QStringLiteral("7b-Zugangsdaten.html")));
        QCOMPARE(html.count(QStringLiteral("<div class=\"card\">")), 25);
        QVERIFY(html.contains(QStringLiteral("Schmidt-Özdemir")));

        // Rerun with one pupil more.
        m_fx->write(QStringLiteral("7b.csv"), classOf(26));
        const AdminRun again = m_fx->run({QStringLiteral("klasse"), QStringLiteral("anlegen"), list,
                                          QStringLiteral("--ordner"), out});
        QVERIFY2(again.exitCode == 0, qPrintable(again.err));
        QVERIFY2(again.out.contains(QStringLiteral("1 neue Konten")), qPrintable(again.out));
        QVERIFY2(again.out.contains(QStringLiteral("Schon vorhanden und übersprungen (25)")),
                 qPrintable(again.out));
        // Limited to the class because the account inserted at the start lies outside it; the
        // whole table holds 27 rows.
        QCOMPARE(
            m_fx->db()
                .query(QStringLiteral("SELECT count(*) AS n FROM usr_data WHERE usr_class = '7b'"))
                .integer(QStringLiteral("n")),
            26);
        // The database keeps only hashes, so overwriting the first sheet would lose the passwords
        // of the 25 earlier pupils. The rerun therefore writes to a new name ending in "-2", with
        // a card for the new pupil alone.
        QCOMPARE(read(sheet).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts), lines);
        const QString second = read(QDir(out).filePath(QStringLiteral("7b-Zugangsdaten-2.html")));
        QCOMPARE(second.count(QStringLiteral("<div class=\"card\">")), 1);
        QVERIFY(second.contains(QStringLiteral("Kind26")));

        // Nothing new: no sheet at all.
        const AdminRun third = m_fx->run({QStringLiteral("klasse"), QStringLiteral("anlegen"), list,
                                          QStringLiteral("--ordner"), out});
        // A list without new pupils is a success, not an error. The next free name would end in
        // "-3", so that file must not appear.
        QCOMPARE(third.exitCode, 0);
        QVERIFY(!QFile::exists(QDir(out).filePath(QStringLiteral("7b-Zugangsdaten-3.html"))));
    }

    void unreachableDatabaseWritesNothing()
    {
        const QString out = m_fx->path(QStringLiteral("leer"));
        QDir().mkpath(out);
        const AdminRun run = m_fx->run({QStringLiteral("klasse"), QStringLiteral("anlegen"),
                                        m_fx->write(QStringLiteral("8a.csv"), classOf(2)),
                                        QStringLiteral("--ordner"), out},
                                       m_fx->unreachableConfig());
        // Exit code 3 sets a failed connection apart from a refused list, which gives 1.
        QCOMPARE(run.exitCode, 3);
        QVERIFY2(run.err.contains(QStringLiteral("Keine Verbindung zur Datenbank")),
                 qPrintable(run.err));
        // A sheet left here would hand out logins for accounts that were never created.
        QCOMPARE(QDir(out).entryList(QDir::Files), QStringList());
    }
};

QTEST_GUILESS_MAIN(AdminClassTest)
#include "test_admin_class.moc"
