// The teachers' desk, headless on a real database: a pasted list becomes an exercise
// with its code shown and printed, a corrected word keeps its history, refused rows
// stand in the table with nothing written, an imported class gets its accounts and
// cards, a password reset prints a card that logs in, the reports show the tool's
// numbers, long work can be cancelled, and every control has an accessible name.
#include "AdminFixture.h"
#include "admin/AdminCli.h"
#include "desk/BackgroundJob.h"
#include "desk/ClassesTab.h"
#include "desk/CodeDialog.h"
#include "desk/DeskWindow.h"
#include "desk/ExercisesTab.h"
#include "desk/ReportsTab.h"
#include "passwords/Passwords.h"
#include "statistics/BarChart.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

namespace {

constexpr int JobMs = 60000;

QPushButton* button(QWidget* in, const QString& name)
{
    auto* b = in->findChild<QPushButton*>(name);
    if (!b)
        qFatal("no button %s", qPrintable(name));
    return b;
}

QString message(QWidget* tab)
{
    return tab->findChild<QLabel*>(QStringLiteral("Meldung"))->text();
}

// Clicks and waits until the window's long work has ended.
void clickAndWait(DeskWindow& w, QPushButton* b)
{
    QSignalSpy done(w.job(), &BackgroundJob::finished);
    QTest::mouseClick(b, Qt::LeftButton);
    QVERIFY(done.wait(JobMs) || done.count() == 1);
}

QString readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// As in the tool's report test: FX7AB holds house and dog; three pupils practised it.
const char* ReportData = R"(
INSERT INTO lesson_to_code (lesson_to_code_id, code, title) VALUES (901, 'FX7AB', 'Tiere');
INSERT INTO word_exercise (word_exercise_id, lesson, word_german, word_english)
VALUES (901, 901, 'Haus', 'house'), (902, 901, 'Hund', 'dog');
INSERT INTO usr_running_exercise (usr_login_id, usr_data_id, type_exercise_id, date_in, exercise_done)
VALUES (100, 10, 901, '2024-03-01', true), (101, 11, 901, '2024-03-02', true),
       (102, 12, 901, '2024-04-10', true);
INSERT INTO usr_running_login (usr_login_id, usr_data_id, word_exercise_id, exercise_level, type_exercise_id, usr_input)
VALUES (100, 10, 901, 2, 901, 'hause'), (100, 10, 901, 3, 901, 'hause'),
       (101, 11, 901, 3, 901, 'hause'), (101, 11, 901, 1, 901, 'House'), (101, 11, 902, 3, 901, 'dok'),
       (102, 12, 901, 2, 901, 'hous');
)";

} // namespace

class DeskTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<AdminFixture> m_fx;
    std::unique_ptr<DeskWindow> m_window;
    QString m_code; // the exercise made from the pasted list

    int count(const QString& sql) { return m_fx->db().query(sql).valueAt(0).toInt(); }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QApplication::setOrganizationName(QStringLiteral("ZorvikTest"));
        QApplication::setApplicationName(QStringLiteral("lingotak-lehrer-test"));
        QSettings().clear();
        m_fx = std::make_unique<AdminFixture>(QStringLiteral("desk"));
        m_window = std::make_unique<DeskWindow>(m_fx->config());
        m_window->exercises()->setSoundRoot(m_fx->dir());
        m_window->classes()->setCardFolder(m_fx->dir());
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    // Every control a teacher can reach says what it is to a screen reader.
    void everyControlIsNamed()
    {
        QStringList unnamed;
        for (QWidget* w : m_window->findChildren<QWidget*>()) {
            const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                                 qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractItemView*>(w);
            if (control && w->focusPolicy() != Qt::NoFocus && w->accessibleName().isEmpty() &&
                !qobject_cast<QLineEdit*>(w->parentWidget()) // a spin box's own editor
                && w->parentWidget()->inherits("QAbstractSpinBox") == false &&
                !w->inherits("QTabBar") && !w->parentWidget()->inherits("QTabBar"))
                unnamed << QStringLiteral("%1 %2").arg(w->metaObject()->className(),
                                                       w->objectName());
        }
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u'\n')));
    }

    // Words pasted from a spreadsheet become an exercise; its code shows large, is
    // copied and printed on a handout with the words.
    void pastedListBecomesExercise()
    {
        ExercisesTab* tab = m_window->exercises();
        tab->findChild<QLineEdit*>(QStringLiteral("Titel der Übung"))
            ->setText(QStringLiteral("Haus"));
        tab->wordTable()->setCurrentCell(0, 0);
        tab->pasteRows(QStringLiteral("Haus\thouse\r\nKüche\tkitchen\r\n\r\nMittwoch\tWednsday\n"));
        QCOMPARE(tab->wordTable()->item(2, 1)->text(), QStringLiteral("Wednsday"));
        QVERIFY2(!tab->wordTable()->item(2, 7)->text().isEmpty(), "no gap pattern shown");

        clickAndWait(*m_window, button(tab, QStringLiteral("Übung speichern")));
        CodeDialog* dialog = tab->codeDialog();
        QVERIFY2(dialog && dialog->isVisible(), qPrintable(message(tab)));
        const QString code = dialog->code();
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("Code der Übung"))->text(), code);
        QCOMPARE(m_fx->db()
                     .query(QStringLiteral("SELECT string_agg(w.word_english, ',' ORDER BY "
                                           "w.word_exercise_id), min(l.title) FROM "
                                           "lesson_to_code l JOIN word_exercise w ON w.lesson "
                                           "= l.lesson_to_code_id WHERE l.code = ?"),
                            {code})
                     .valueAt(0)
                     .toString(),
                 QStringLiteral("house,kitchen,Wednsday"));

        QTest::mouseClick(button(dialog, QStringLiteral("Kopieren")), Qt::LeftButton);
        QCOMPARE(QApplication::clipboard()->text(), code);
        const QString pdf = m_fx->path(QStringLiteral("handzettel.pdf"));
        dialog->saveHandoutPdf(pdf);
        QVERIFY(readAll(pdf).startsWith(QStringLiteral("%PDF")));
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(!dialog->isVisible());
        m_code = code;
    }

    // Correcting the typo keeps the code, the word ids and the pupils' history, and
    // makes the sounds of that word again.
    void correctedWordKeepsItsHistory()
    {
        QVERIFY(!m_code.isEmpty());
        const QString ids = QStringLiteral(
            "SELECT string_agg(w.word_exercise_id::text, ',' ORDER BY w.word_exercise_id) FROM "
            "word_exercise w JOIN lesson_to_code l ON w.lesson = l.lesson_to_code_id WHERE "
            "l.code = ?");
        const QString before = m_fx->db().query(ids, {m_code}).valueAt(0).toString();
        m_fx->db().query(
            QStringLiteral("INSERT INTO usr_running_login (usr_login_id, usr_data_id, "
                           "word_exercise_id, exercise_level, type_exercise_id, usr_input) "
                           "SELECT 500, 50, w.word_exercise_id, 3, w.lesson, 'Wensday' FROM "
                           "word_exercise w WHERE w.word_english = 'Wednsday'"));

        ExercisesTab* tab = m_window->exercises();
        tab->refresh();
        tab->selectCode(m_code);
        QTest::mouseClick(button(tab, QStringLiteral("Übung ändern")), Qt::LeftButton);
        QCOMPARE(tab->editedCode(), m_code);
        QCOMPARE(tab->wordTable()->rowCount(), 3);
        tab->wordTable()->item(2, 1)->setText(QStringLiteral("Wednesday"));
        clickAndWait(*m_window, button(tab, QStringLiteral("Übung speichern")));
        QVERIFY2(message(tab).contains(QStringLiteral("geändert")), qPrintable(message(tab)));
        QVERIFY(tab->editedCode().isEmpty());

        QCOMPARE(m_fx->db().query(ids, {m_code}).valueAt(0).toString(), before);
        QCOMPARE(m_fx->db()
                     .query(QStringLiteral("SELECT w.word_english FROM usr_running_login r JOIN "
                                           "word_exercise w USING (word_exercise_id) WHERE "
                                           "r.usr_login_id = 500"))
                     .valueAt(0)
                     .toString(),
                 QStringLiteral("Wednesday"));
        const QString changedId = before.split(u',').at(2);
        QVERIFY(!QDir(m_fx->dir())
                     .entryList({QStringLiteral("Klänge-%1-Korrektur-*").arg(m_code)}, QDir::Dirs)
                     .isEmpty());
        const QString folder =
            QDir(m_fx->dir())
                .filePath(QDir(m_fx->dir())
                              .entryList({QStringLiteral("Klänge-%1-Korrektur-*").arg(m_code)},
                                         QDir::Dirs)
                              .first());
        QVERIFY(QFileInfo(QDir(folder).filePath(changedId + QStringLiteral("_1.mp3"))).size() > 0);
        QVERIFY(!QFileInfo::exists(
            QDir(folder).filePath(before.split(u',').at(0) + QStringLiteral("_1.mp3"))));
    }

    // A refused row shows the tool's message beside it, and saving writes nothing.
    void refusedRowIsShownAndNothingWritten_data()
    {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("says");
        QTest::newRow("German in the English column")
            << "Hund\tdog\nKüche\tKüche" << 1 << "vermutlich vertauscht";
        QTest::newRow("too long for the answer field")
            << "Hund\tdog\nFreundschaft\tfriendshipsforeverandever" << 1 << "zu";
        QTest::newRow("pattern that does not fit")
            << "Haus\thouse\t\t\t\t\th#x#e\nHund\tdog" << 0 << "passt nicht zu „house“";
        QTest::newRow("the same word twice")
            << "Hund\tdog\nKatze\tcat\nHund\tdog" << 2 << "steht schon in Zeile";
    }
    void refusedRowIsShownAndNothingWritten()
    {
        QFETCH(QString, pasted);
        QFETCH(int, row);
        QFETCH(QString, says);
        ExercisesTab* tab = m_window->exercises();
        tab->wordTable()->clearContents();
        tab->wordTable()->setCurrentCell(0, 0);
        const int before = count(QStringLiteral("SELECT count(*) FROM word_exercise"));
        tab->pasteRows(pasted);
        QTest::mouseClick(button(tab, QStringLiteral("Übung speichern")), Qt::LeftButton);
        QVERIFY(!m_window->job()->isRunning());

        const QTableWidgetItem* problem = tab->wordTable()->item(row, 8);
        QVERIFY2(problem && problem->text().contains(says),
                 qPrintable(problem ? problem->text() : message(tab)));
        for (int r = 0; r < tab->wordTable()->rowCount(); ++r)
            if (r != row)
                QVERIFY2(!tab->wordTable()->item(r, 8), qPrintable(QString::number(r)));
        QVERIFY(message(tab).contains(QStringLiteral("Es wurde nichts gespeichert")));
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM word_exercise")), before);
    }

    // A class list is shown name by name; a refused line stands in the preview and
    // no account is made.
    void refusedClassListWritesNothing()
    {
        ClassesTab* tab = m_window->classes();
        const QString list =
            m_fx->write(QStringLiteral("7c.csv"), "Vorname;Nachname\nAnna;Schmidt\nBen;\n");
        QVERIFY(!tab->loadClassList(list));
        auto* model = tab->previewView()->model();
        QCOMPARE(model->rowCount(), 3);
        QVERIFY2(model->index(2, 4).data().toString().contains(QStringLiteral("Zeile 3")),
                 qPrintable(model->index(2, 4).data().toString() + u'|' + message(tab) + u'|' +
                            QString::number(model->rowCount())));
        QVERIFY(!button(tab, QStringLiteral("Konten anlegen"))->isEnabled());
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM usr_data")), 0);
    }

    // An imported class gets its accounts, set to the set-up form at the first login,
    // and its cards, kept before the commit and printable as PDF.
    void importedClassGetsItsCards()
    {
        ClassesTab* tab = m_window->classes();
        tab->findChild<QLineEdit*>(QStringLiteral("Name der Klasse"))->clear();
        const QString list =
            m_fx->write(QStringLiteral("7b.csv"), "Vorname;Nachname\nJürgen;Größe\nAnna-Lena;"
                                                  "Schmidt\nMehmet Ali;Yılmaz\n");
        QVERIFY(tab->loadClassList(list));
        QCOMPARE(tab->previewView()->model()->rowCount(), 3);
        // Without a class column the file's name is the class.
        QCOMPARE(tab->previewView()->model()->index(0, 3).data().toString(), QStringLiteral("7b"));

        clickAndWait(*m_window, button(tab, QStringLiteral("Konten anlegen")));
        QCOMPARE(tab->cardFiles().size(), 1);
        Rows made = m_fx->db().query(QStringLiteral(
            "SELECT usr_username, change_pw, active FROM usr_data ORDER BY usr_data_id"));
        QCOMPARE(made.count(), 3);
        const QString cards = readAll(tab->cardFiles().first());
        for (made.first(); !made.atEnd(); made.next()) {
            QVERIFY(made.boolean(QStringLiteral("change_pw")));
            const QString user = made.text(QStringLiteral("usr_username"));
            QVERIFY2(cards.contains(user), qPrintable(user));
        }
        QCOMPARE(QFile(tab->cardFiles().first()).permissions() &
                     (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
        const QString pdf = m_fx->path(QStringLiteral("karten.pdf"));
        tab->saveCardsPdf(pdf);
        QVERIFY(readAll(pdf).startsWith(QStringLiteral("%PDF")));

        // The class shows in the list with its pupils, none logged in yet.
        QCOMPARE(tab->classBox()->currentText(), QStringLiteral("7b"));
        QCOMPARE(tab->memberView()->model()->rowCount(), 3);
    }

    // A forgotten password: the selected pupil gets a new one on a card, which logs
    // in and leads to the set-up form; the others keep theirs. Deactivating locks the
    // account and activating opens it again.
    void passwordReset()
    {
        ClassesTab* tab = m_window->classes();
        tab->refresh();
        const QString user = m_fx->db()
                                 .query(QStringLiteral("SELECT usr_username FROM usr_data WHERE "
                                                       "usr_firstname = 'Anna-Lena'"))
                                 .valueAt(0)
                                 .toString();
        const QString others = QStringLiteral(
            "SELECT string_agg(usr_password, ',' ORDER BY usr_data_id) FROM usr_data WHERE "
            "usr_username <> ?");
        const QString othersBefore = m_fx->db().query(others, {user}).valueAt(0).toString();
        tab->selectPupils({user});
        QTest::mouseClick(button(tab, QStringLiteral("Passwort neu setzen")), Qt::LeftButton);
        const QString card = tab->cardFiles().value(0);
        QVERIFY2(
            card.contains(QStringLiteral("Zugangskarte")),
            qPrintable(tab->findChild<QLabel*>(QStringLiteral("Meldung zu den Konten"))->text()));
        const QString html = readAll(card);
        QRegularExpression secret(QStringLiteral("class=\"secret\">([a-z0-9-]{9})<"));
        QStringList found;
        for (const QRegularExpressionMatch& m : secret.globalMatch(html))
            found << m.captured(1);
        Rows row = m_fx->db().query(
            QStringLiteral("SELECT usr_password, change_pw FROM usr_data WHERE usr_username = ?"),
            {user});
        QVERIFY(row.boolean(QStringLiteral("change_pw")));
        QVERIFY2(std::any_of(found.cbegin(), found.cend(),
                             [&](const QString& p) {
                                 return passwordMatches(row.text(QStringLiteral("usr_password")),
                                                        p);
                             }),
                 qPrintable(html));
        QCOMPARE(m_fx->db().query(others, {user}).valueAt(0).toString(), othersBefore);

        tab->selectPupils({user});
        QTest::mouseClick(button(tab, QStringLiteral("Konten deaktivieren")), Qt::LeftButton);
        QCOMPARE(
            m_fx->db()
                .query(QStringLiteral("SELECT active FROM usr_data WHERE usr_username = ?"), {user})
                .valueAt(0)
                .toBool(),
            false);
        tab->selectPupils({user});
        QTest::mouseClick(button(tab, QStringLiteral("Konten aktivieren")), Qt::LeftButton);
        QCOMPARE(
            m_fx->db()
                .query(QStringLiteral("SELECT active FROM usr_data WHERE usr_username = ?"), {user})
                .valueAt(0)
                .toBool(),
            true);
    }

    // The class report shows, pupil by pupil, the numbers of the tool's report.
    void classReportMatchesTheTool()
    {
        QVERIFY(!m_code.isEmpty());
        m_fx->db().query(
            QStringLiteral(
                "INSERT INTO usr_running_exercise (usr_login_id, usr_data_id, type_exercise_id, "
                "date_in, exercise_done) SELECT 600 + d.usr_data_id, d.usr_data_id, "
                "l.lesson_to_code_id, DATE '2024-05-06', true FROM usr_data d, lesson_to_code l "
                "WHERE l.code = ? AND d.usr_firstname IN ('Jürgen', 'Mehmet Ali')"),
            {m_code});
        m_fx->db().query(QStringLiteral(
            "INSERT INTO usr_running_login (usr_login_id, usr_data_id, word_exercise_id, "
            "exercise_level, type_exercise_id, usr_input) SELECT e.usr_login_id, e.usr_data_id, "
            "w.word_exercise_id, 2, e.type_exercise_id, 'kichen' FROM usr_running_exercise e "
            "JOIN word_exercise w ON w.lesson = e.type_exercise_id AND w.word_english = "
            "'kitchen' WHERE e.usr_login_id > 600"));

        ReportsTab* tab = m_window->reports();
        tab->refreshClasses();
        tab->setClass(QStringLiteral("7b"));
        tab->setRange(QDate(2024, 5, 1), QDate(2024, 5, 31));
        clickAndWait(*m_window, button(tab, QStringLiteral("Klasse auswerten")));
        QCOMPARE(tab->classReport().className, QStringLiteral("7b"));

        const QString csv = m_fx->path(QStringLiteral("klasse.csv"));
        const AdminRun run =
            m_fx->run({QStringLiteral("klasse"), QStringLiteral("bericht"), QStringLiteral("7b"),
                       QStringLiteral("--von"), QStringLiteral("1.5.2024"), QStringLiteral("--bis"),
                       QStringLiteral("31.5.2024"), QStringLiteral("--csv"), csv});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QStringList toolRows;
        for (const QString& line :
             readAll(csv).remove(u'\uFEFF').split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
            const QStringList f = line.split(u';');
            if (!f.value(4).isEmpty())
                toolRows << QStringList{f.value(2), f.value(1), f.value(3), f.value(4), f.value(6),
                                        f.value(7), f.value(8), f.value(9), f.value(10)}
                                .join(u';');
        }
        toolRows.removeFirst(); // the header
        QStandardItemModel* model = tab->pupilModel();
        QStringList windowRows;
        for (int r = 0; r < model->rowCount(); ++r) {
            if (model->index(r, 3).data().toString().isEmpty())
                continue;
            QStringList cells;
            for (int c : {0, 1, 2, 3, 5, 6, 7, 8, 9})
                cells << model->index(r, c).data().toString();
            windowRows << cells.join(u';');
        }
        QCOMPARE(windowRows, toolRows);
        QCOMPARE(windowRows.size(), 2);
        QCOMPARE(tab->chart()->series().at(1).points, QList<QPointF>{QPointF(1, 2)});
    }

    // The report in the window shows, row for row, the numbers of the tool's export
    // for the same data and range; the chart adds up the wrong answers per stage.
    void reportMatchesTheTool()
    {
        m_fx->db().run(QString::fromUtf8(ReportData));
        ReportsTab* tab = m_window->reports();
        tab->setCodes(QStringLiteral("fx7ab"));
        tab->setRange(QDate(2024, 3, 1), QDate(2024, 3, 31));
        clickAndWait(*m_window, button(tab, QStringLiteral("Auswerten")));
        QCOMPARE(tab->reports().size(), 1);

        const QString csv = m_fx->path(QStringLiteral("tool.csv"));
        const AdminRun run =
            m_fx->run({QStringLiteral("fehler"), QStringLiteral("FX7AB"), QStringLiteral("--von"),
                       QStringLiteral("1.3.2024"), QStringLiteral("--bis"),
                       QStringLiteral("31.3.2024"), QStringLiteral("--csv"), csv});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QStringList toolRows =
            readAll(csv).remove(u'\uFEFF').split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        toolRows.removeFirst();
        QStandardItemModel* model = tab->wordModel();
        QStringList windowRows;
        for (int r = 0; r < model->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < model->columnCount(); ++c)
                cells << model->index(r, c).data().toString();
            windowRows << cells.join(u';');
        }
        QCOMPARE(windowRows, toolRows);
        QVERIFY(windowRows.join(u'\n').contains(QStringLiteral("hause")));

        // Pupils 10 and 11 in March: house wrong at stage 1 once (House), stage 2 once,
        // stage 3 twice; dog once at stage 3.
        const QList<BarChart::Series>& series = tab->chart()->series();
        QCOMPARE(series.size(), 3);
        QCOMPARE(series.at(0).points, QList<QPointF>{QPointF(0, 1)});
        QCOMPARE(series.at(1).points, QList<QPointF>{QPointF(1, 1)});
        QCOMPARE(series.at(2).points, QList<QPointF>{QPointF(2, 3)});

        const QString exported = m_fx->path(QStringLiteral("desk.csv"));
        tab->exportCsv(exported);
        QCOMPARE(readAll(exported), readAll(csv));
    }

    // Making sounds runs off the interface thread with a progress bar and stops when
    // cancelled, leaving no sounds behind.
    void longWorkCanBeCancelled()
    {
        ExercisesTab* tab = m_window->exercises();
        tab->wordTable()->clearContents();
        tab->wordTable()->setCurrentCell(0, 0);
        tab->pasteRows(QStringLiteral("eins\tone\nzwei\ttwo\ndrei\tthree\nvier\tfour\nfünf\t"
                                      "five\nsechs\tsix\nsieben\tseven\nacht\teight"));
        QSignalSpy done(m_window->job(), &BackgroundJob::finished);
        QTest::mouseClick(button(tab, QStringLiteral("Klänge anhören")), Qt::LeftButton);
        QVERIFY(m_window->job()->isRunning());
        QVERIFY(m_window->progress()->isVisible());
        QTest::mouseClick(button(m_window.get(), QStringLiteral("Laufende Arbeit abbrechen")),
                          Qt::LeftButton);
        QVERIFY(done.wait(JobMs) || done.count() == 1);
        QCOMPARE(done.at(0).at(1).toBool(), true);
        QVERIFY(!m_window->progress()->isVisible());
    }

    // Size and place are kept between runs.
    void windowKeepsItsSize()
    {
        m_window->resize(900, 650);
        m_window->tabs()->setCurrentIndex(2);
        m_window->close();
        DeskWindow again(m_fx->config());
        QCOMPARE(again.size(), QSize(900, 650));
        QCOMPARE(again.tabs()->currentIndex(), 2);
    }
};

QTEST_MAIN(DeskTest)
#include "test_desk.moc"
