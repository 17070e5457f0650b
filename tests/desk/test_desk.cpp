// The teachers' desk, headless on a real database: a pasted list becomes an exercise
// with its code shown and printed, a corrected word keeps its history, refused rows
// stand in the table with nothing written, an imported class gets its accounts and
// cards, a password reset prints a card that logs in, every destructive click asks
// first and "Nein" changes nothing, a withdrawn code comes back, the reports show the
// tool's numbers and are written for their owner only, a hung server never holds the
// window, long work can be cancelled, and every control has an accessible name.
#include "AdminFixture.h"
#include "admin/AdminCli.h"
#include "desk/BackgroundJob.h"
#include "desk/CardSheet.h"
#include "desk/ChangeHistory.h"
#include "desk/ClassesTab.h"
#include "desk/CodeDialog.h"
#include "desk/DeskUi.h"
#include "desk/DeskWindow.h"
#include "desk/ExercisesTab.h"
#include "desk/ImportDialog.h"
#include "desk/ListImport.h"
#include "desk/ReportsTab.h"
#include "exercise/ExerciseStore.h"
#include "passwords/Passwords.h"
#include "statistics/BarChart.h"
#include "support/FaultProxy.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPdfWriter>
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
#include <QTimer>

namespace {

// Upper bound in milliseconds for waiting on the desk's background work, used by waitIdle() and by
// the QTRY and spy waits. The waits end as soon as their condition holds, so the full minute is
// spent only when a test is about to fail.
constexpr int JobMs = 60000;

// Finds a button by its object name anywhere below the given widget. A missing name ends the whole
// test program through qFatal() instead of failing one test, so callers may use the result without
// a null check. The German object names of the desk's buttons are therefore something these tests
// depend on: renaming one stops the run.
QPushButton* button(QWidget* in, const QString& name)
{
    auto* b = in->findChild<QPushButton*>(name);
    if (!b)
        qFatal("no button %s", qPrintable(name));
    return b;
}

// Reads the label named "Meldung" inside the given tab. There is no null check, so the widget must
// contain such a label. The messages about accounts in the classes tab stand in a label of another
// name, which the tests concerned look up themselves.
QString message(QWidget* tab)
{
    return tab->findChild<QLabel*>(QStringLiteral("Meldung"))->text();
}

// Whether the window's work, queued work included, has ended in time.
bool waitIdle(DeskWindow& w)
{
    // QTest::qWait() runs the event loop between two looks at the job, so signals and queued calls
    // from the background work are delivered while the test waits. Sleeping here would keep the
    // window from ever noticing that its work has ended.
    const QDeadlineTimer deadline(JobMs);
    while (w.job()->isRunning() && !deadline.hasExpired())
        QTest::qWait(10);
    // The job is asked once more instead of reporting the deadline, so work that ends just as the
    // time runs out still counts as finished.
    return !w.job()->isRunning();
}

// Clicks and waits until the window's work has ended.
void clickAndWait(DeskWindow& w, QPushButton* b)
{
    // A click on a disabled button does nothing, and waitIdle() then returns true at once, so
    // callers check the effect they expect afterwards. By default a failing QVERIFY leaves only
    // this helper: the test is marked as failed, but the caller goes on with its next line.
    QTest::mouseClick(b, Qt::LeftButton);
    QVERIFY(waitIdle(w));
}

// Answers the desk's next question box ("Rückfrage") with the button of that text
// ("Nein": the box's No), and keeps what it asked.
class Answer
{
public:
    // Starts looking for the box at once, so an Answer has to exist before the click that opens
    // the question. A timer does the looking because it also fires inside the event loop of a
    // modal box, where the test's own code may be standing still. The lambda holds this, and the
    // connection ends with m_timer, a member, so the search never outlives the object; the tests
    // use braces to limit it to one action.
    explicit Answer(const QString& button) : m_button(button)
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { look(); });
        m_timer.start();
    }
    // Stays empty until a question box was found. It is filled even when the wanted button is
    // missing, so a failing test can print what was asked.
    QString asked;
    QString noText; // the No button's own text, as Qt's translation gives it
    // Becomes true only when the wanted button was found and clicked. Tests check it because a
    // question that never appeared would otherwise look the same as one that was answered.
    bool answered = false;

private:
    void look()
    {
        // The cast gives null when no modal widget is open or when it is no message box, and the
        // name check passes over message boxes that are not the desk's questions. In these cases
        // the timer keeps running and looks again 20 ms later.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box->objectName() != QStringLiteral("Rückfrage"))
            return;
        // One Answer deals with one box. The timer stops before the click below, because the click
        // can run further code and event loops in which look() would otherwise be called again.
        m_timer.stop();
        asked = box->text();
        // Needs a standard No button in each question box, since its text is read without a null
        // check, whichever answer was asked for.
        noText = box->button(QMessageBox::No)->text();
        // "Nein" is matched through the standard No button, so it does not depend on the
        // translated text. Other answers are compared with the whole button text after its
        // shortcut marks are removed: "&Löschen" matches "Löschen", but "Konten deaktivieren" does
        // not match "Deaktivieren".
        for (QAbstractButton* b : box->buttons())
            if ((m_button == QStringLiteral("Nein") && b == box->button(QMessageBox::No)) ||
                b->text().remove(u'&') == m_button) {
                // Set before the click, so the value is already right for whatever the click sets
                // going. The return right after it keeps the loop from touching the buttons of a
                // box that is closing.
                answered = true;
                b->click();
                return;
            }
        // No button had the wanted text. Closing the box lets the test go on and fail on answered,
        // with asked still filled, instead of hanging in the box's event loop.
        box->reject();
    }

    QString m_button;
    QTimer m_timer;
};

QString readAll(const QString& path)
{
    // A file that cannot be opened reads as an empty string, just like an empty file, so the
    // startsWith() and contains() checks of the callers fail on it. The bytes are taken as UTF-8;
    // for a PDF that is good enough to compare its first characters.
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

// Qt Test runs the private slots in the order of their declaration, and these tests build on one
// another: they share one database, one window and m_code. The exercise from the first paste is
// corrected, withdrawn, restored and reported on later, and class 7b, once imported, is used by
// the password, question and report tests. Moving a test, or running one alone, changes the data
// it finds. A new test that adds accounts or exercises has to fit the counts expected further
// down.
class DeskTest : public QObject
{
    Q_OBJECT

private:
    // Declared before m_window, so it is destroyed after it: the window, which works on this
    // fixture's database and folder, goes first.
    std::unique_ptr<AdminFixture> m_fx;
    std::unique_ptr<DeskWindow> m_window;
    // Empty until pastedListBecomesExercise() has passed its last check. Most of the tests that
    // need the code check this first, so that they fail with a clear cause and do not search for
    // an empty code.
    QString m_code; // the exercise made from the pasted list

    // Takes the first column of the first row as a number, so the query should give a single
    // value, such as a count(*).
    int count(const QString& sql) { return m_fx->db().query(sql).valueAt(0).toInt(); }

private slots:
    // Runs once before the tests. The order inside matters: settings are redirected and cleared
    // first, then the translations are loaded, and only then is the window built, which can read
    // both.
    void initTestCase()
    {
        // Test mode and the application's own test names keep the settings apart from those of a
        // real desk on the same machine. Clearing them drops what an earlier run left there, such
        // as the size and tab that windowKeepsItsSize() has the window store.
        QStandardPaths::setTestModeEnabled(true);
        QApplication::setOrganizationName(QStringLiteral("ZorvikTest"));
        QApplication::setApplicationName(QStringLiteral("lingotak-lehrer-test"));
        QSettings().clear();
        // Has to come before any question box is made: destructiveActionAsksFirst() expects Qt's
        // own No button to read "&Nein".
        QVERIFY2(DeskUi::loadGermanTranslations(), "no German Qt translations");
        m_fx = std::make_unique<AdminFixture>(QStringLiteral("desk"));
        m_window = std::make_unique<DeskWindow>(m_fx->config());
        // Sounds and cards go into the fixture's folder. Later tests find them by listing that
        // folder, and one of them compares its list of files before and after an action.
        m_window->exercises()->setSoundRoot(m_fx->dir());
        m_window->classes()->setCardFolder(m_fx->dir());
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // Lets the work started with the window end, so that the first test finds it idle.
        QVERIFY(waitIdle(*m_window));
    }

    // Every control a teacher can reach says what it is to a screen reader.
    void everyControlIsNamed()
    {
        // The names are collected and checked once at the end, so that a single failure lists
        // every control that lacks one.
        QStringList unnamed;
        for (QWidget* w : m_window->findChildren<QWidget*>()) {
            // findChildren() goes through all levels and includes widgets on tabs that are not
            // showing, so the window need not be led through its tabs. The four casts pick
            // buttons, line edits, combo boxes and item views; labels and plain containers are not
            // looked at.
            const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                                 qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractItemView*>(w);
            // Left out are widgets that cannot take the focus and those that are only parts of
            // another control: what sits inside a line edit or a spin box, and tab bars with their
            // own buttons. The name is expected on the control itself.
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
        // The text mixes both kinds of line end and has an empty line in it, as clipboard text
        // can. The empty line must not take up a table row: Mittwoch is the fourth line of the
        // text but stands in row 2, counted from zero. The English word is in column 1 and the gap
        // pattern made from it in column 7. The misspelt weekday is stored on purpose; the next
        // test corrects it.
        tab->pasteRows(QStringLiteral("Haus\thouse\r\nKüche\tkitchen\r\n\r\nMittwoch\tWednsday\n"));
        QCOMPARE(tab->wordTable()->item(2, 1)->text(), QStringLiteral("Wednsday"));
        QVERIFY2(!tab->wordTable()->item(2, 7)->text().isEmpty(), "no gap pattern shown");

        clickAndWait(*m_window, button(tab, QStringLiteral("Übung speichern")));
        CodeDialog* dialog = tab->codeDialog();
        // The pointer is checked before its visibility, since no dialog may have been made when
        // saving was refused. The tab's message is then the best hint at the reason.
        QVERIFY2(dialog && dialog->isVisible(), qPrintable(message(tab)));
        const QString code = dialog->code();
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("Code der Übung"))->text(), code);
        // Reads the words from the tables and not from the window. Ordering by the word's id shows
        // that they were stored in the order of the list.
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
        // Set last, because each failed check above leaves the test early. A code stored here
        // therefore belongs to an exercise that was saved, shown and printed as expected.
        m_code = code;
    }

    // Correcting the typo keeps the code, the word ids and the pupils' history, and
    // makes the sounds of that word again.
    void correctedWordKeepsItsHistory()
    {
        QVERIFY(!m_code.isEmpty());
        // The same query runs before and after the correction. Equal results mean that the rows
        // were changed in place; deleting and inserting them again would give new ids and cut off
        // the pupils' answers that point to the old ones.
        const QString ids = QStringLiteral(
            "SELECT string_agg(w.word_exercise_id::text, ',' ORDER BY w.word_exercise_id) FROM "
            "word_exercise w JOIN lesson_to_code l ON w.lesson = l.lesson_to_code_id WHERE "
            "l.code = ?");
        const QString before = m_fx->db().query(ids, {m_code}).valueAt(0).toString();
        // One stored answer that refers to the misspelt word by its id. Only the answer is
        // inserted, without an account in usr_data, because refusedClassListWritesNothing() and
        // importedClassGetsItsCards() later count on that table being empty.
        m_fx->db().query(
            QStringLiteral("INSERT INTO usr_running_login (usr_login_id, usr_data_id, "
                           "word_exercise_id, exercise_level, type_exercise_id, usr_input) "
                           "SELECT 500, 50, w.word_exercise_id, 3, w.lesson, 'Wensday' FROM "
                           "word_exercise w WHERE w.word_english = 'Wednsday'"));

        ExercisesTab* tab = m_window->exercises();
        // Reloading the list is background work, so the test waits for it before it selects a code
        // in the list.
        tab->refresh();
        QVERIFY(waitIdle(*m_window));
        tab->selectCode(m_code);
        clickAndWait(*m_window, button(tab, QStringLiteral("Übung ändern")));
        // editedCode() names the exercise being changed. After saving it must be empty again,
        // which shows that the tab has left the change and that the next save would not go into
        // this exercise.
        QCOMPARE(tab->editedCode(), m_code);
        QCOMPARE(tab->wordTable()->rowCount(), 3);
        tab->wordTable()->item(2, 1)->setText(QStringLiteral("Wednesday"));
        clickAndWait(*m_window, button(tab, QStringLiteral("Übung speichern")));
        QVERIFY2(message(tab).contains(QStringLiteral("geändert")), qPrintable(message(tab)));
        QVERIFY(tab->editedCode().isEmpty());

        QCOMPARE(m_fx->db().query(ids, {m_code}).valueAt(0).toString(), before);
        // Follows the old answer to its word through the id. It must now arrive at the corrected
        // spelling, so the history has moved along with the word.
        QCOMPARE(m_fx->db()
                     .query(QStringLiteral("SELECT w.word_english FROM usr_running_login r JOIN "
                                           "word_exercise w USING (word_exercise_id) WHERE "
                                           "r.usr_login_id = 500"))
                     .valueAt(0)
                     .toString(),
                 QStringLiteral("Wednesday"));
        // The ids come as one text in word order. With "5,6,7", at(2) gives "7", the id of the
        // corrected third word, and at(0) gives "5", a word that was not touched.
        const QString changedId = before.split(u',').at(2);
        // The sounds made again lie in a folder of their own that carries the code and
        // "Korrektur". The rest of its name varies, hence the wildcard. The check that the list is
        // not empty has to stand before first() below.
        QVERIFY(!QDir(m_fx->dir())
                     .entryList({QStringLiteral("Klänge-%1-Korrektur-*").arg(m_code)}, QDir::Dirs)
                     .isEmpty());
        const QString folder =
            QDir(m_fx->dir())
                .filePath(QDir(m_fx->dir())
                              .entryList({QStringLiteral("Klänge-%1-Korrektur-*").arg(m_code)},
                                         QDir::Dirs)
                              .first());
        // Sound files are named after the word's id. With the ids "5,6,7", 7_1.mp3 must be there
        // and hold data, while 5_1.mp3 must be missing, since only the changed word needs new
        // sounds. The size of a missing file is 0, so the first check covers both cases.
        QVERIFY(QFileInfo(QDir(folder).filePath(changedId + QStringLiteral("_1.mp3"))).size() > 0);
        QVERIFY(!QFileInfo::exists(
            QDir(folder).filePath(before.split(u',').at(0) + QStringLiteral("_1.mp3"))));
    }

    // A pasted block goes through the import: each field lands in the column the header
    // or the teacher gives it (never by its place alone), German and English can swap,
    // and refusals name the row as the dialog shows it.
    void pastedBlockIsMapped_data()
    {
        // In columns, the position is the field of the pasted line and the value is the table
        // column it is given to. A list shorter than the number of fields leaves the others as the
        // dialog chose.
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QList<int>>("columns"); // per field, -2: as the dialog chose
        QTest::addColumn<bool>("swap");
        QTest::addColumn<QString>("refused"); // the second row's refusal, or empty
        const QString block = QStringLiteral("Haus\thouse\tthe big\tis red\n"
                                             "Hund\tdog\ta small\tbarks\n");
        QTest::newRow("the header names the columns")
            << QStringLiteral("Deutsch\tEnglisch\tDavor Englisch\tDanach Englisch\n") + block
            << QList<int>{-2, -2, -2, -2} << false << QString();
        // Without a header, the third and fourth field have no certain place. Here the teacher
        // gives them columns 3 and 5, the text before and after the English word, and the result
        // must equal that of the row with a header.
        QTest::newRow("no header: the teacher maps the context")
            << block << QList<int>{-2, -2, 3, 5} << false << QString();
        // The header names the languages the wrong way round, so Haus first stands under English.
        // Swapping has to move the context along with the words: "the big", headed "Davor
        // Deutsch", must end up in column 3 beside the English word.
        QTest::newRow("swapped languages")
            << QStringLiteral("Englisch\tDeutsch\tDavor Deutsch\tDanach Deutsch\n") + block
            << QList<int>{-2, -2, -2, -2} << true << QString();
        // Küche is on the third line of the pasted text, but the header is no word row, so the
        // dialog shows it as the second. The refusal has to say "Zeile 2:" to match what the
        // teacher sees.
        QTest::newRow("a refusal names the row shown")
            << QStringLiteral("Deutsch\tEnglisch\nHund\tdog\nKüche\tKüche\n") << QList<int>{}
            << false << QStringLiteral("Zeile 2:");
    }
    // Takes the teacher's way through the clipboard and the import dialog, then reads the word
    // table of the tab. A row that expects a refusal ends early, with the dialog cancelled.
    void pastedBlockIsMapped()
    {
        QFETCH(QString, pasted);
        QFETCH(QList<int>, columns);
        QFETCH(bool, swap);
        QFETCH(QString, refused);
        ExercisesTab* tab = m_window->exercises();
        tab->startNew();
        QApplication::clipboard()->setText(pasted);
        QTest::mouseClick(button(tab, QStringLiteral("Wörter aus der Zwischenablage einfügen")),
                          Qt::LeftButton);
        ImportDialog* dialog = tab->importDialog();
        QVERIFY(dialog && dialog->isVisible());
        for (int f = 0; f < columns.size(); ++f)
            if (columns.at(f) != -2) {
                // The entries of the box are one ahead of the table's columns, so column 3 is
                // index 4. Setting the index in code does not send activated(), which Qt sends
                // only for a choice made by the user, so the test sends it itself to let the
                // dialog react as it would to a teacher.
                QComboBox* box = dialog->columnBox(f);
                box->setCurrentIndex(columns.at(f) + 1);
                emit box->activated(columns.at(f) + 1);
            }
        if (swap)
            QTest::mouseClick(button(dialog, QStringLiteral("Deutsch und Englisch tauschen")),
                              Qt::LeftButton);
        // The refusal stands in the last column of the dialog's table, in the row with index 1.
        // While there is one, the list cannot be taken over. Cancelling closes the dialog so that
        // it does not stay open for the next data row.
        if (!refused.isEmpty()) {
            QVERIFY(!dialog->acceptButton()->isEnabled());
            const QTableWidgetItem* problem =
                dialog->table()->item(1, dialog->table()->columnCount() - 1);
            QVERIFY2(problem && problem->text().startsWith(refused),
                     qPrintable(problem ? problem->text() : QString()));
            QTest::mouseClick(button(dialog, QStringLiteral("Abbrechen")), Qt::LeftButton);
            return;
        }
        QVERIFY2(dialog->acceptButton()->isEnabled(),
                 qPrintable(dialog->findChild<QLabel*>(QStringLiteral("Meldung"))->text()));
        QTest::mouseClick(dialog->acceptButton(), Qt::LeftButton);
        QVERIFY(!dialog->isVisible());
        const QTableWidget* words = tab->wordTable();
        // The six columns hold the German and English word, then the text before each and the text
        // after each. The three accepted data rows must all end in this same table row, whichever
        // way the fields got there.
        const QStringList expected{QStringLiteral("Haus"),
                                   QStringLiteral("house"),
                                   QString(),
                                   QStringLiteral("the big"),
                                   QString(),
                                   QStringLiteral("is red")};
        // A cell that was never filled may have no item, which counts as empty text here.
        for (int c = 0; c < expected.size(); ++c)
            QCOMPARE(words->item(0, c) ? words->item(0, c)->text() : QString(), expected.at(c));
        QCOMPARE(words->item(1, 1)->text(), QStringLiteral("dog"));
        // Only two words were pasted, so the third row must be empty. A header taken for a word
        // would push the words down and show here.
        QVERIFY(!words->item(2, 0) || words->item(2, 0)->text().isEmpty());
    }

    // A list file reads as the teacher chooses: the tool's encoding and separator by
    // default, others when set; a header line names the columns, and fields without a
    // name are left out rather than put in a column by their place.
    void listFileReadsAsChosen_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // A null character leaves the choice of the separator to the import.
        QTest::addColumn<QChar>("separator");
        QTest::addColumn<int>("header"); // ListImport::Header
        QTest::addColumn<QString>("firstRow");
        // Positions, counted from zero, of the fields that belong to no column. They have to be
        // reported and must not slip into a neighbouring column.
        QTest::addColumn<QList<int>>("unmapped");
        // Whether the text had to be converted from another encoding, which the import tells
        // through notice().
        QTest::addColumn<bool>("converted");
        // The byte strings are cut in two after each \x escape because such an escape takes in all
        // hexadecimal digits that follow: without the cut, the c of "che" and the e after the
        // second escape would become part of the number. The page column has no place in the word
        // table, so field 0 is reported, and "the" goes under the text before the English word, as
        // its header says.
        QTest::newRow("Windows-1252 with columns of the textbook")
            << QByteArray("Seite;Deutsch;Englisch;Davor Englisch\n12;K\xfc"
                          "che;kitchen;the\n12;Stra\xdf"
                          "e;street;a long\n")
            << QChar() << int(ListImport::Header::Automatic) << "Küche|kitchen||the||"
            << QList<int>{0} << true;
        // The first line is already a word here. Two fields are taken as German and English, but
        // the third could be any context, so it is reported as field 2 and the row keeps only
        // "Haus|house||||".
        QTest::newRow("no header: two fields are sure, the third waits")
            << QByteArray("Haus;house;the red\nHund;dog;a\n") << QChar()
            << int(ListImport::Header::Automatic) << "Haus|house||||" << QList<int>{2} << false;
        // Neither heading is a column name the import could go by. Declared as a header, the line
        // is still not read as a word, and the two fields fall back to German and English by their
        // order.
        QTest::newRow("a first line that is no header, declared")
            << QByteArray("Wörter;Vokabeln\nHaus;house\n") << QChar()
            << int(ListImport::Header::Yes) << "Haus|house||||" << QList<int>{} << false;
        // With the tab as separator the header line is a single field, because its comma no longer
        // separates anything. The next line splits into three, and "say, please" stays whole as
        // field 2, which has no column.
        QTest::newRow("tab chosen: a comma stays inside its field")
            << QByteArray("Deutsch,Englisch\nja\tyes\tsay, please\n") << QChar(u'\t')
            << int(ListImport::Header::Yes) << "ja|yes||||" << QList<int>{2} << false;
    }
    void listFileReadsAsChosen()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QChar, separator);
        QFETCH(int, header);
        QFETCH(QString, firstRow);
        QFETCH(QList<int>, unmapped);
        QFETCH(bool, converted);
        ListImport list = ListImport::fromBytes(bytes);
        list.setSeparator(separator);
        list.setHeader(ListImport::Header(header));
        QVERIFY2(list.readProblem().isEmpty(), qPrintable(list.readProblem()));
        // Compares the first six columns as one text. An empty column leaves two bars side by
        // side, so "Haus|house||||" is two words and four empty columns, and a word in the wrong
        // column cannot go unnoticed.
        QCOMPARE(list.wordRow(0).mid(0, 6).join(u'|'), firstRow);
        QCOMPARE(list.unmappedFields(), unmapped);
        QCOMPARE(!list.notice().isEmpty(), converted);
        const ListImport::Checked checked = list.check();
        QVERIFY2(checked.problems.isEmpty(),
                 qPrintable(checked.problems.general.join(u'\n') +
                            QStringList(checked.problems.byLine.value(1)).join(u'\n')));
        // A short list stays one exercise; longListIsSplit() covers the other case.
        QCOMPARE(checked.parts.size(), 1);
    }

    // Tab leaves the word table, from a cell being typed in too, keeping what was typed;
    // Ctrl+Tab moves on to the next cell.
    void tabLeavesTheWordTable()
    {
        m_window->tabs()->setCurrentIndex(0);
        // Keyboard focus is given only within the active window. Without this, focusWidget() below
        // could be null or belong to another window that a test has opened.
        QApplication::setActiveWindow(m_window.get());
        ExercisesTab* tab = m_window->exercises();
        tab->startNew();
        QTableWidget* table = tab->wordTable();
        table->setFocus();
        table->setCurrentCell(0, 0);
        // editItem() needs an item to open. The table takes over the new one and deletes whatever
        // was in that cell.
        table->setItem(0, 0, new QTableWidgetItem);
        table->editItem(table->item(0, 0));
        // Opening the cell puts the focus into a temporary editor inside the table. That editor
        // gets the keys below, as it would from a real keyboard.
        QWidget* editor = QApplication::focusWidget();
        QVERIFY(editor && table->isAncestorOf(editor));
        QTest::keyClicks(editor, QStringLiteral("Maus"));
        // Ctrl+Tab has to store "Maus", move to column 1 and open the next editor. The editor is
        // fetched again afterwards because each cell gets its own and the earlier pointer must no
        // longer be used.
        QTest::keyClick(editor, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(table->currentColumn(), 1);
        editor = QApplication::focusWidget();
        QVERIFY(editor && table->isAncestorOf(editor));
        QTest::keyClicks(editor, QStringLiteral("mouse"));
        QTest::keyClick(editor, Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        // The focus must have left both the table and everything inside it. Checking the table
        // alone would let an editor in the next cell pass.
        QVERIFY2(now && now != table && !table->isAncestorOf(now),
                 qPrintable(now ? now->objectName() : QStringLiteral("nothing")));
        QCOMPARE(table->item(0, 0)->text(), QStringLiteral("Maus"));
        QCOMPARE(table->item(0, 1)->text(), QStringLiteral("mouse"));
        tab->startNew();
    }

    // A list of more than ten words becomes several exercises with one click.
    void longListIsSplit()
    {
        // Twelve words exceed the limit of ten for one exercise, so the list becomes two
        // exercises, with ten and two words, and the title gets "(1/2)" and "(2/2)" behind it.
        QString pasted = QStringLiteral("Deutsch\tEnglisch\n");
        const QStringList english{"one",   "two",   "three", "four", "five",   "six",
                                  "seven", "eight", "nine",  "ten",  "eleven", "twelve"};
        for (int i = 0; i < english.size(); ++i)
            pasted += QStringLiteral("Zahl %1\t%2\n").arg(i + 1).arg(english.at(i));
        ExercisesTab* tab = m_window->exercises();
        tab->startNew();
        tab->findChild<QLineEdit*>(QStringLiteral("Titel der Übung"))
            ->setText(QStringLiteral("Zahlen"));
        QApplication::clipboard()->setText(pasted);
        QTest::mouseClick(button(tab, QStringLiteral("Wörter aus der Zwischenablage einfügen")),
                          Qt::LeftButton);
        ImportDialog* dialog = tab->importDialog();
        QVERIFY(dialog);
        // The button says what will happen before anything is stored, so the number of exercises
        // is already settled when the dialog shows.
        QCOMPARE(dialog->acceptButton()->text(), QStringLiteral("Als 2 Übungen speichern"));
        QTest::mouseClick(dialog->acceptButton(), Qt::LeftButton);
        QVERIFY(waitIdle(*m_window));
        // Gives each part as title=number of words, ordered by title. The pattern with the opening
        // bracket finds only the numbered parts of this list.
        QCOMPARE(m_fx->db()
                     .query(QStringLiteral(
                         "SELECT string_agg(l.title || '=' || (SELECT count(*) FROM "
                         "word_exercise w WHERE w.lesson = l.lesson_to_code_id), ',' ORDER BY "
                         "l.title) FROM lesson_to_code l WHERE l.title LIKE 'Zahlen (%'"))
                     .valueAt(0)
                     .toString(),
                 QStringLiteral("Zahlen (1/2)=10,Zahlen (2/2)=2"));
        QVERIFY2(message(tab).contains(QStringLiteral("2 Übungen gespeichert")),
                 qPrintable(message(tab)));
    }

    // A refused row shows the tool's message beside it, and saving writes nothing.
    void refusedRowIsShownAndNothingWritten_data()
    {
        QTest::addColumn<QString>("pasted");
        // The table row, counted from zero, that must be refused. Each other row must show no
        // refusal.
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("says");
        QTest::newRow("German in the English column")
            << "Hund\tdog\nKüche\tKüche" << 1 << "vermutlich vertauscht";
        QTest::newRow("too long for the answer field")
            << "Hund\tdog\nFreundschaft\tfriendshipsforeverandever" << 1 << "zu";
        // The pattern is the seventh field of the line and is as long as "house", but its x stands
        // where the word has a u.
        QTest::newRow("pattern that does not fit")
            << "Haus\thouse\t\t\t\t\th#x#e\nHund\tdog" << 0 << "passt nicht zu „house“";
        // The first of two equal words is kept and the later one is refused, so the message stands
        // in row 2 and points back to the earlier row.
        QTest::newRow("the same word twice")
            << "Hund\tdog\nKatze\tcat\nHund\tdog" << 2 << "steht schon in Zeile";
    }
    // Column 8 of the word table carries the refusal. The number of stored words before and after
    // shows that one refused row also keeps back the good rows of the same list.
    void refusedRowIsShownAndNothingWritten()
    {
        QFETCH(QString, pasted);
        QFETCH(int, row);
        QFETCH(QString, says);
        ExercisesTab* tab = m_window->exercises();
        // Removes the items and not just their text, so that a refusal left by the previous data
        // row cannot be taken for a new one. The check below relies on this when it expects no
        // item at all in column 8.
        tab->wordTable()->clearContents();
        tab->wordTable()->setCurrentCell(0, 0);
        const int before = count(QStringLiteral("SELECT count(*) FROM word_exercise"));
        tab->pasteRows(pasted);
        QTest::mouseClick(button(tab, QStringLiteral("Übung speichern")), Qt::LeftButton);
        // Looked at directly after the click, without waiting: the refusal has to come before any
        // background work is started.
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
        // No account exists yet at this point of the run, so a plain count of zero is enough to
        // show that nothing was written.
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM usr_data")), 0);
    }

    // An imported class gets its accounts, set to the set-up form at the first login,
    // and its cards, kept before the commit and printable as PDF.
    void importedClassGetsItsCards()
    {
        ClassesTab* tab = m_window->classes();
        // Emptied so that no class name is given by hand and the name of the file has to serve:
        // 7b.csv becomes class 7b.
        tab->findChild<QLineEdit*>(QStringLiteral("Name der Klasse"))->clear();
        const QString list =
            m_fx->write(QStringLiteral("7b.csv"), "Vorname;Nachname\nJürgen;Größe\nAnna-Lena;"
                                                  "Schmidt\nMehmet Ali;Yılmaz\n");
        QVERIFY(tab->loadClassList(list));
        QCOMPARE(tab->previewView()->model()->rowCount(), 3);
        // Without a class column the file's name is the class.
        QCOMPARE(tab->previewView()->model()->index(0, 3).data().toString(), QStringLiteral("7b"));

        {
            // The first round declines. The question has to name the number of pupils and the
            // class, and the account table must still be empty afterwards. The braces end this
            // Answer before the next one starts, so that two of them never look for the same box.
            Answer no(QStringLiteral("Nein"));
            clickAndWait(*m_window, button(tab, QStringLiteral("Konten anlegen")));
            QVERIFY2(no.asked.contains(QStringLiteral("3 Schülerinnen und Schüler der Klasse 7b")),
                     qPrintable(no.asked));
            QCOMPARE(count(QStringLiteral("SELECT count(*) FROM usr_data")), 0);
        }
        {
            // The same button, this time confirmed. The question's own button has the same text as
            // the one in the tab, but Answer looks only inside the box.
            Answer yes(QStringLiteral("Konten anlegen"));
            clickAndWait(*m_window, button(tab, QStringLiteral("Konten anlegen")));
            QVERIFY(yes.answered);
        }
        QCOMPARE(tab->cardFiles().size(), 1);
        Rows made = m_fx->db().query(QStringLiteral(
            "SELECT usr_username, change_pw, active FROM usr_data ORDER BY usr_data_id"));
        QCOMPARE(made.count(), 3);
        const QString cards = readAll(tab->cardFiles().first());
        // Each new account has to ask for the set-up form at the first login, and its user name
        // has to stand on the cards. The names are read from the database because the import makes
        // them up.
        for (made.first(); !made.atEnd(); made.next()) {
            QVERIFY(made.boolean(QStringLiteral("change_pw")));
            const QString user = made.text(QStringLiteral("usr_username"));
            QVERIFY2(cards.contains(user), qPrintable(user));
        }
        // The cards hold passwords, so neither the group nor others may read the file. Masking
        // with the two read rights leaves nothing when both are missing.
        QCOMPARE(QFile(tab->cardFiles().first()).permissions() &
                     (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
        QCOMPARE(tab->cards().size(), 3);
        const QString pdf = m_fx->path(QStringLiteral("karten.pdf"));
        tab->saveCardsPdf(pdf);
        QVERIFY(readAll(pdf).startsWith(QStringLiteral("%PDF")));
        QCOMPARE(QFile(pdf).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());

        // The class shows in the list with its pupils, none logged in yet.
        QCOMPARE(tab->classBox()->currentText(), QStringLiteral("7b"));
        QCOMPARE(tab->memberView()->model()->rowCount(), 3);
    }

    // The cards of 24 pupils print as cards: each lies whole inside one page's
    // printable area, none overlaps another, and the PDF has as many pages as the grid
    // needs.
    void cardsPrintAsCards_data()
    {
        // 24 cards fill exactly three pages at 8 to a page. At 10 to a page they need three as
        // well: two full ones and a last one with four cards.
        QTest::addColumn<int>("perPage");
        QTest::addColumn<int>("pages");
        QTest::newRow("8 to a page") << 8 << 3;
        QTest::newRow("10 to a page") << 10 << 3;
    }
    void cardsPrintAsCards()
    {
        QFETCH(int, perPage);
        QFETCH(int, pages);
        QList<PupilAccount> accounts;
        // Long first, last and user names test the layout at its tightest, where text could push a
        // card beyond its place.
        for (int i = 0; i < 24; ++i) {
            PupilAccount a;
            a.pupil.firstName = QStringLiteral("Maximiliane-Henriette %1").arg(i);
            a.pupil.lastName = QStringLiteral("von der Hohenzollern-Sigmaringen");
            a.pupil.className = QStringLiteral("7b");
            a.userName = QStringLiteral("maximili.hohenzollernsig%1").arg(i);
            a.password = QStringLiteral("kuvo-%1-tana").arg(i, 2, 10, QChar(u'0'));
            accounts << a;
        }
        QBuffer bytes;
        bytes.open(QIODevice::WriteOnly);
        QList<CardSheet::Box> boxes;
        QRectF page;
        {
            QPdfWriter pdf(&bytes);
            boxes = CardSheet(QStringLiteral("Gesamtschule Am Park"), perPage).print(pdf, accounts);
            // The printable area is moved to the origin, where the painter's coordinates start,
            // and measured in pixels at the writer's resolution, so that it can be compared with
            // the boxes that print() returns.
            page = QRectF(QPointF(0, 0), pdf.pageLayout().paintRectPixels(pdf.resolution()).size());
        }
        QCOMPARE(boxes.size(), 24);
        for (int i = 0; i < boxes.size(); ++i) {
            const CardSheet::Box& b = boxes.at(i);
            // Half a pixel on each side allows for rounding, so a card that lies exactly on the
            // edge still counts as inside.
            QVERIFY2(page.adjusted(-0.5, -0.5, 0.5, 0.5).contains(b.rect),
                     qPrintable(QStringLiteral("card %1 leaves page %2").arg(i).arg(b.page)));
            // Each pair is compared once, and only when both cards are on the same page.
            // Neighbours may share an edge: an overlap counts only when it is at least one pixel
            // both wide and high.
            for (int j = 0; j < i; ++j)
                if (boxes.at(j).page == b.page) {
                    const QRectF both = boxes.at(j).rect.intersected(b.rect);
                    QVERIFY2(both.width() < 1 || both.height() < 1,
                             qPrintable(QStringLiteral("cards %1 and %2 overlap").arg(j).arg(i)));
                }
        }
        QCOMPARE(boxes.last().page + 1, pages);
        const QString pdf = QString::fromLatin1(bytes.data());
        // Latin-1 turns each byte into one character, so the binary parts of the PDF cannot upset
        // the search. The pattern wants a character other than s after "/Page", which leaves out
        // the "/Pages" node that only groups the pages.
        QCOMPARE(int(pdf.count(QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]")))), pages);
    }

    // A forgotten password: the selected pupil gets a new one on a card, which logs
    // in and leads to the set-up form; the others keep theirs. Deactivating locks the
    // account and activating opens it again.
    void passwordReset()
    {
        ClassesTab* tab = m_window->classes();
        tab->refresh();
        QVERIFY(waitIdle(*m_window));
        // The import makes the user name, so it is looked up by first name and not written out
        // here.
        const QString user = m_fx->db()
                                 .query(QStringLiteral("SELECT usr_username FROM usr_data WHERE "
                                                       "usr_firstname = 'Anna-Lena'"))
                                 .valueAt(0)
                                 .toString();
        // The stored passwords of all the other accounts as one text. An unchanged text after the
        // reset shows that only the selected account was touched.
        const QString others = QStringLiteral(
            "SELECT string_agg(usr_password, ',' ORDER BY usr_data_id) FROM usr_data WHERE "
            "usr_username <> ?");
        const QString othersBefore = m_fx->db().query(others, {user}).valueAt(0).toString();
        tab->selectPupils({user});
        {
            Answer yes(QStringLiteral("Passwort neu setzen"));
            clickAndWait(*m_window, button(tab, QStringLiteral("Passwort neu setzen")));
            QVERIFY(yes.answered);
        }
        // value(0) gives an empty text when no card was written, so the check below fails with the
        // tab's message and does not read beyond the list.
        const QString card = tab->cardFiles().value(0);
        QVERIFY2(
            card.contains(QStringLiteral("Zugangskarte")),
            qPrintable(tab->findChild<QLabel*>(QStringLiteral("Meldung zu den Konten"))->text()));
        const QString html = readAll(card);
        // Collects each text on the card that is marked as secret and has nine characters of the
        // expected kind. It is enough that one of them opens the account, so the test does not
        // depend on how many such places a card has.
        QRegularExpression secret(QStringLiteral("class=\"secret\">([a-z0-9-]{9})<"));
        QStringList found;
        for (const QRegularExpressionMatch& m : secret.globalMatch(html))
            found << m.captured(1);
        Rows row = m_fx->db().query(
            QStringLiteral("SELECT usr_password, change_pw FROM usr_data WHERE usr_username = ?"),
            {user});
        QVERIFY(row.boolean(QStringLiteral("change_pw")));
        // The database keeps the password in a form that cannot be compared as text, so
        // passwordMatches() checks each text found on the card against it. This ties the printed
        // card to the stored account.
        QVERIFY2(std::any_of(found.cbegin(), found.cend(),
                             [&](const QString& p) {
                                 return passwordMatches(row.text(QStringLiteral("usr_password")),
                                                        p);
                             }),
                 qPrintable(html));
        QCOMPARE(m_fx->db().query(others, {user}).valueAt(0).toString(), othersBefore);

        QVERIFY(waitIdle(*m_window));
        tab->selectPupils({user});
        {
            // The box's button says only "Deaktivieren", while the button in the tab says "Konten
            // deaktivieren". Answer compares whole texts, so the short form is needed here.
            Answer yes(QStringLiteral("Deaktivieren"));
            clickAndWait(*m_window, button(tab, QStringLiteral("Konten deaktivieren")));
            QVERIFY(yes.answered);
        }
        // Read from the table, since the window could show a state that was never stored.
        QCOMPARE(
            m_fx->db()
                .query(QStringLiteral("SELECT active FROM usr_data WHERE usr_username = ?"), {user})
                .valueAt(0)
                .toBool(),
            false);
        QVERIFY(waitIdle(*m_window));
        tab->selectPupils({user});
        {
            Answer yes(QStringLiteral("Aktivieren"));
            clickAndWait(*m_window, button(tab, QStringLiteral("Konten aktivieren")));
            QVERIFY(yes.answered);
        }
        QCOMPARE(
            m_fx->db()
                .query(QStringLiteral("SELECT active FROM usr_data WHERE usr_username = ?"), {user})
                .valueAt(0)
                .toBool(),
            true);
    }

    // Every click that changes accounts or codes asks first, naming what happens and to
    // whom, in German (Qt's own buttons too); "Nein" changes nothing and writes no card.
    void destructiveActionAsksFirst_data()
    {
        QTest::addColumn<QString>("action");
        // First names, turned into user names below. Empty for actions on a whole class or on a
        // code.
        QTest::addColumn<QStringList>("pupils");
        QTest::addColumn<QString>("names");
        QTest::newRow("new password")
            << "Passwort neu setzen" << QStringList{"Jürgen"} << "Jürgen Größe";
        // For several pupils the question about new passwords is expected to give their number.
        // Deactivating two, in the next row, has to list both names.
        QTest::newRow("new passwords for the class")
            << "Passwort neu setzen" << QStringList{"Jürgen", "Anna-Lena", "Mehmet Ali"}
            << "3 Konten";
        QTest::newRow("deactivate") << "Konten deaktivieren" << QStringList{"Jürgen", "Mehmet Ali"}
                                    << "Jürgen Größe, Mehmet Ali Yılmaz";
        QTest::newRow("delete a pupil")
            << "Schüler löschen" << QStringList{"Jürgen"} << "Jürgen Größe";
        QTest::newRow("move the class") << "versetzen" << QStringList() << "Klasse 7b";
        // The names are left empty because the code is not known until the tests run; the test
        // puts m_code there itself.
        QTest::newRow("withdraw the code") << "Übung zurückziehen" << QStringList() << "";
    }
    // Declines each action once and compares everything it could have changed. One test body
    // serves all actions, so a new one needs a data row, and a branch below if it is not a button
    // of the classes tab that works on selected pupils.
    void destructiveActionAsksFirst()
    {
        QFETCH(QString, action);
        QFETCH(QStringList, pupils);
        QFETCH(QString, names);
        // Puts accounts and codes into one text, so that a single comparison covers passwords,
        // parked passwords, the active and set-up marks, classes and withdrawals. concat_ws()
        // skips empty database values; joining with || would make the whole entry empty for each
        // code that was never withdrawn.
        const QString state = QStringLiteral(
            "SELECT (SELECT string_agg(concat_ws('|', usr_data_id, usr_password, "
            "usr_password_parked, active, change_pw, usr_class), ',' ORDER BY usr_data_id) "
            "FROM usr_data) || '#' || (SELECT string_agg(concat_ws('|', code, withdrawn_at), "
            "',' ORDER BY code) FROM lesson_to_code)");
        const QString before = m_fx->db().query(state).valueAt(0).toString();
        // The list of files is kept too, because a card written before the question was answered
        // would leave the database unchanged.
        const QStringList files = QDir(m_fx->dir()).entryList(QDir::Files);
        ClassesTab* classes = m_window->classes();
        ExercisesTab* exercises = m_window->exercises();
        classes->refresh(QStringLiteral("7b"));
        exercises->refresh();
        QVERIFY(waitIdle(*m_window));

        // Created after the reloads and before the action, so that it is already looking when the
        // question opens.
        Answer no(QStringLiteral("Nein"));
        if (action == QStringLiteral("versetzen")) {
            classes->moveClass(QStringLiteral("8b"));
        } else if (action == QStringLiteral("Übung zurückziehen")) {
            exercises->selectCode(m_code);
            names = m_code;
            QTest::mouseClick(button(exercises, action), Qt::LeftButton);
        } else {
            QStringList users;
            for (const QString& first : pupils)
                users << m_fx->db()
                             .query(QStringLiteral("SELECT usr_username FROM usr_data WHERE "
                                                   "usr_firstname = ?"),
                                    {first})
                             .valueAt(0)
                             .toString();
            classes->selectPupils(users);
            QTest::mouseClick(button(classes, action), Qt::LeftButton);
        }
        // The question may appear only after some work in the background, so the test lets the
        // event loop run until it has been answered, and does not look just once.
        QTRY_VERIFY_WITH_TIMEOUT(no.answered, JobMs);
        QVERIFY2(no.asked.contains(names), qPrintable(no.asked));
        QCOMPARE(no.noText, QStringLiteral("&Nein"));
        QVERIFY(waitIdle(*m_window));
        QCOMPARE(m_fx->db().query(state).valueAt(0).toString(), before);
        QCOMPARE(QDir(m_fx->dir()).entryList(QDir::Files), files);
    }

    // New passwords for several pupils name those who have set up their account apart,
    // and can leave them out.
    void resetSkipsAccountsAlreadySetUp()
    {
        // Marks the first pupil as one who has completed the set-up form, while the other selected
        // pupil still has it ahead.
        m_fx->db().run(QStringLiteral("UPDATE usr_data SET change_pw = false WHERE "
                                      "usr_firstname = 'Jürgen'"));
        // One line per pupil, first name and stored password, ordered by id. After split(), index
        // 0 is the pupil who is set up and index 1 the one who is not.
        const QString passwords = QStringLiteral(
            "SELECT string_agg(usr_firstname || '=' || usr_password, E'\\n' ORDER BY "
            "usr_data_id) FROM usr_data WHERE usr_firstname IN ('Jürgen', 'Mehmet Ali')");
        const QStringList before = m_fx->db().query(passwords).valueAt(0).toString().split(u'\n');
        ClassesTab* tab = m_window->classes();
        tab->refresh(QStringLiteral("7b"));
        QVERIFY(waitIdle(*m_window));
        tab->selectPupils(m_fx->db()
                              .query(QStringLiteral("SELECT string_agg(usr_username, ',') FROM "
                                                    "usr_data WHERE usr_firstname IN ('Jürgen', "
                                                    "'Mehmet Ali')"))
                              .valueAt(0)
                              .toString()
                              .split(u','));
        // Two pupils are selected and one of them is set up, so one is left: the number in the
        // button's text is part of what is tested.
        Answer only(QStringLiteral("Nur die 1 nicht eingerichteten"));
        clickAndWait(*m_window, button(tab, QStringLiteral("Passwort neu setzen")));
        QVERIFY2(only.answered, qPrintable(only.asked));
        QVERIFY2(only.asked.contains(QStringLiteral("Schon eingerichtet")) &&
                     only.asked.contains(QStringLiteral("Jürgen Größe")),
                 qPrintable(only.asked));
        const QStringList after = m_fx->db().query(passwords).valueAt(0).toString().split(u'\n');
        const QString said =
            tab->findChild<QLabel*>(QStringLiteral("Meldung zu den Konten"))->text();
        // Only the second line may differ. Had the choice reset both, the pupil who is already set
        // up would have lost a password of their own.
        QCOMPARE(after.at(0), before.at(0)); // Jürgen keeps his own
        QVERIFY2(after.at(1) != before.at(1), qPrintable(said));

        // Rückgängig gives the earlier password back, but never over one the pupil has
        // chosen since.
        const auto undo = [this] {
            // The Answer has to exist before undoLast(), which asks before it acts. Waiting for
            // the window to be idle comes before the check, since undoing goes through the
            // background work as well.
            Answer yes(QStringLiteral("Rückgängig machen"));
            m_window->undoLast();
            QVERIFY(waitIdle(*m_window));
            QVERIFY(yes.answered);
        };
        undo();
        // The stored passwords must be exactly the earlier ones, so the card from before the reset
        // is valid again.
        QCOMPARE(m_fx->db().query(passwords).valueAt(0).toString().split(u'\n'), before);
        tab->refresh(QStringLiteral("7b"));
        QVERIFY(waitIdle(*m_window));
        tab->selectPupils({m_fx->db()
                               .query(QStringLiteral("SELECT usr_username FROM usr_data WHERE "
                                                     "usr_firstname = 'Mehmet Ali'"))
                               .valueAt(0)
                               .toString()});
        {
            // A second reset, made only so that there is something to undo after the pupil has
            // changed the password.
            Answer yes(QStringLiteral("Passwort neu setzen"));
            clickAndWait(*m_window, button(tab, QStringLiteral("Passwort neu setzen")));
            QVERIFY(yes.answered);
        }
        // Stands for the pupil filling in the set-up form after the reset. The value is never used
        // to log in; it only has to be recognised again after the undo.
        m_fx->db().run(QStringLiteral("UPDATE usr_data SET usr_password = 'sein-eigenes', "
                                      "change_pw = false WHERE usr_firstname = 'Mehmet Ali'"));
        // The step is confirmed, but the stored password is no longer the one the reset wrote, so
        // it has to stay as the pupil chose it.
        undo();
        QCOMPARE(m_fx->db()
                     .query(QStringLiteral("SELECT usr_password FROM usr_data WHERE "
                                           "usr_firstname = 'Mehmet Ali'"))
                     .valueAt(0)
                     .toString(),
                 QStringLiteral("sein-eigenes"));
    }

    // A withdrawn code is refused by the trainer until "Rückgängig" brings it back;
    // then a pupil practises it again.
    void withdrawnCodeComesBack()
    {
        QVERIFY(!m_code.isEmpty());
        // A connection of its own plays the trainer's part. It sees only what the desk has
        // committed, so the checks below do not rest on what the window believes.
        Database pupil(QStringLiteral("pupil"));
        pupil.setParams(m_fx->db().params());
        pupil.open();
        // No result becomes 0, which the next line refuses. The id is kept to show later that the
        // same exercise has come back and not a copy of it.
        const int lesson = ExerciseStore(pupil).findExercise(m_code).value_or(0);
        QVERIFY(lesson > 0);

        ExercisesTab* tab = m_window->exercises();
        tab->refresh();
        QVERIFY(waitIdle(*m_window));
        tab->selectCode(m_code);
        {
            Answer yes(QStringLiteral("Zurückziehen"));
            clickAndWait(*m_window, button(tab, QStringLiteral("Übung zurückziehen")));
            QVERIFY(yes.answered);
        }
        QVERIFY(!ExerciseStore(pupil).findExercise(m_code).has_value());

        auto* undo = m_window->findChild<QAction*>(QStringLiteral("Rückgängig"));
        QVERIFY(undo && undo->isEnabled());
        // The action's text names the step it would take back, so the teacher can see which code
        // is meant before clicking.
        QVERIFY2(undo->text().contains(m_code), qPrintable(undo->text()));
        {
            Answer yes(QStringLiteral("Rückgängig machen"));
            undo->trigger();
            QVERIFY(waitIdle(*m_window));
            QVERIFY(yes.answered);
        }
        QCOMPARE(ExerciseStore(pupil).findExercise(m_code).value_or(0), lesson);
        // Once undone, the step must be gone. Earlier steps may still be waiting, so the action
        // can stay enabled as long as it no longer names this code.
        QVERIFY(!undo->isEnabled() || !undo->text().contains(m_code));

        const int child = m_fx->db()
                              .query(QStringLiteral("SELECT usr_data_id FROM usr_data WHERE "
                                                    "usr_firstname = 'Jürgen'"))
                              .valueAt(0)
                              .toInt();
        // Takes on the claim for this pupil on the second connection while the attempt is stored.
        // The object has to live until the insert is done, so it is given a name and not made as a
        // temporary.
        ClaimScope claim(pupil, m_fx->db().claimFor(child));
        QVERIFY(ExerciseStore(pupil).insertProgressStart(0, child, lesson,
                                                         QDateTime::currentDateTime()) > 0);
    }

    // The class report shows, pupil by pupil, the numbers of the tool's report.
    void classReportMatchesTheTool()
    {
        QVERIFY(!m_code.isEmpty());
        // Gives two of the three pupils of 7b a finished attempt on 6 May 2024. The login id is
        // 600 plus the pupil's id, which is different for each pupil and lets the next statement
        // pick out just these attempts.
        m_fx->db().query(
            QStringLiteral(
                "INSERT INTO usr_running_exercise (usr_login_id, usr_data_id, type_exercise_id, "
                "date_in, exercise_done) SELECT 600 + d.usr_data_id, d.usr_data_id, "
                "l.lesson_to_code_id, DATE '2024-05-06', true FROM usr_data d, lesson_to_code l "
                "WHERE l.code = ? AND d.usr_firstname IN ('Jürgen', 'Mehmet Ali')"),
            {m_code});
        // Adds one wrong answer at stage 2 to each of the new attempts: "kichen" for "kitchen".
        m_fx->db().query(QStringLiteral(
            "INSERT INTO usr_running_login (usr_login_id, usr_data_id, word_exercise_id, "
            "exercise_level, type_exercise_id, usr_input) SELECT e.usr_login_id, e.usr_data_id, "
            "w.word_exercise_id, 2, e.type_exercise_id, 'kichen' FROM usr_running_exercise e "
            "JOIN word_exercise w ON w.lesson = e.type_exercise_id AND w.word_english = "
            "'kitchen' WHERE e.usr_login_id > 600"));

        ReportsTab* tab = m_window->reports();
        tab->refreshClasses();
        QVERIFY(waitIdle(*m_window));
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
            // The tool's lines and the window's table order their columns differently, so the
            // fields are put into the window's order: window column 0 is field 2 of the file,
            // column 1 is field 1 and column 3 is field 4. Window column 4 and field 5 are left
            // out on both sides.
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
            // Pupils without an exercise in the range have an empty column 3. They are passed over
            // here just as lines with an empty field 4 were above, so both lists hold the same
            // pupils.
            if (model->index(r, 3).data().toString().isEmpty())
                continue;
            QStringList cells;
            for (int c : {0, 1, 2, 3, 5, 6, 7, 8, 9})
                cells << model->index(r, c).data().toString();
            windowRows << cells.join(u';');
        }
        QCOMPARE(windowRows, toolRows);
        // The third pupil did not practise in May. Without this check, two empty lists would be
        // equal too.
        QCOMPARE(windowRows.size(), 2);
        // The series with index 1 is stage 2. Its point lies at x = 1 and has the height 2, one
        // wrong answer from each of the two pupils.
        QCOMPARE(tab->chart()->series().at(1).points, QList<QPointF>{QPointF(1, 2)});
    }

    // The report in the window shows, row for row, the numbers of the tool's export
    // for the same data and range; the chart adds up the wrong answers per stage.
    void reportMatchesTheTool()
    {
        // The rows lie on both sides of the range chosen below: pupils 10 and 11 practised in
        // March, pupil 12 on 10 April, so the misspelling "hous" must not show up.
        m_fx->db().run(QString::fromUtf8(ReportData));
        ReportsTab* tab = m_window->reports();
        // Typed in small letters on purpose. The report has to find the code FX7AB all the same.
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
        // Takes off the mark at the start of the file and splits at its line ends. The first line
        // holds the headings, which the window's model does not have as a row, and is dropped
        // before the comparison.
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
        // One series per stage, each with one point whose x is the stage counted from zero. Stage
        // 3 gives (2, 3): two wrong answers for house and one for dog. "House" counts as wrong at
        // stage 1, so capital letters matter.
        QCOMPARE(series.at(0).points, QList<QPointF>{QPointF(0, 1)});
        QCOMPARE(series.at(1).points, QList<QPointF>{QPointF(1, 1)});
        QCOMPARE(series.at(2).points, QList<QPointF>{QPointF(2, 3)});

        const QString exported = m_fx->path(QStringLiteral("desk.csv"));
        tab->exportCsv(exported);
        // Here the whole files are compared, headings included, while the check above covers only
        // what the window shows.
        QCOMPARE(readAll(exported), readAll(csv));
    }

    // The misspellings of one class count that class's pupils alone, in every exercise
    // it practised; a row of the class report opens one pupil's mistakes per stage with
    // the letter comparison. Desk and tool write the same tables.
    void classAndPupilMistakes()
    {
        // Pupils 10 and 11 of the report data are in 5a, pupil 12 in 5b.
        m_fx->db().run(QStringLiteral(
            "INSERT INTO usr_data (usr_data_id, usr_username, usr_firstname, usr_lastname, "
            "usr_class) VALUES (10, 'paul.zehn', 'Paul', 'Zehn', '5a'), "
            "(11, 'pia.elf', 'Pia', 'Elf', '5a'), (12, 'zoe.zwoelf', 'Zoe', 'Zwölf', '5b')"));
        ReportsTab* tab = m_window->reports();
        tab->refreshClasses();
        QVERIFY(waitIdle(*m_window));
        tab->setClass(QStringLiteral("5a"));
        // No codes and no dates: the report covers every exercise the class has practised, on any
        // day.
        tab->setCodes(QString());
        tab->setRange({}, {});
        clickAndWait(*m_window, button(tab, QStringLiteral("Fehler der Klasse auswerten")));
        QCOMPARE(tab->reports().size(), 1);
        const ExerciseMistakes& fx = tab->reports().first();
        QCOMPARE(fx.code, QStringLiteral("FX7AB"));
        QCOMPARE(fx.practised, 2);
        // Index 1 is stage 2. Pupil 10 made one mistake there; with pupil 12 of the other class
        // counted in, it would be 2.
        QCOMPARE(fx.words.first().wrongAnswers[1], 1); // "hous" of 5b is not counted
        for (const WrongForm& f : fx.words.first().forms)
            QVERIFY2(f.written != QStringLiteral("hous"), "a pupil of another class counted");
        // The space after the number is part of the check: "Stufe 2: 1 " does not match a count of
        // 10 or more.
        QVERIFY2(tab->chartNumbers().contains(QStringLiteral("Stufe 2: 1 ")),
                 qPrintable(tab->chartNumbers()));
        const QString deskCsv = m_fx->path(QStringLiteral("klasse-5a.csv"));
        tab->exportCsv(deskCsv);
        const QString toolCsv = m_fx->path(QStringLiteral("werkzeug-5a.csv"));
        AdminRun tool = m_fx->run({QStringLiteral("fehler"), QStringLiteral("--klasse"),
                                   QStringLiteral("5a"), QStringLiteral("--csv"), toolCsv});
        QVERIFY2(tool.exitCode == 0, qPrintable(tool.err));
        QCOMPARE(readAll(deskCsv), readAll(toolCsv));

        clickAndWait(*m_window, button(tab, QStringLiteral("Klasse auswerten")));
        QAbstractItemModel* pupils =
            tab->findChild<QTableView*>(QStringLiteral("Bericht je Schüler und Übung"))->model();
        // Looks for the row by user name and code, since the order of the table is not this test's
        // concern. It stays at -1 when there is no such row, which is caught before the row is
        // used.
        int row = -1;
        for (int r = 0; r < pupils->rowCount(); ++r)
            if (pupils->index(r, 2).data().toString() == QStringLiteral("pia.elf") &&
                pupils->index(r, 3).data().toString() == QStringLiteral("FX7AB"))
                row = r;
        QVERIFY(row >= 0);
        tab->runPupilMistakes(row);
        QVERIFY(waitIdle(*m_window));
        QCOMPARE(tab->reports().size(), 1);
        const ExerciseMistakes& pia = tab->reports().first();
        QCOMPARE(pia.scope, QStringLiteral("Pia Elf"));
        QCOMPARE(pia.practised, 1);
        const WordMistakes& house = pia.words.first();
        // The pupil's mistakes with house for stages 1, 2 and 3: "House" at the first and "hause"
        // at the third. The class's one mistake at stage 2 came from the other pupil and must not
        // appear.
        QCOMPARE(QList<int>({house.wrongAnswers[0], house.wrongAnswers[1], house.wrongAnswers[2]}),
                 QList<int>({1, 0, 1}));
        QCOMPARE(pia.words.at(1).wrongAnswers[2], 1); // dok for dog
        QStringList compared;
        // Puts each misspelling beside its letter comparison, so that a failure prints both. Two
        // forms are expected, one for each of the mistakes above.
        for (const WrongForm& f : house.forms)
            compared << f.written + u'=' + alignmentText(f.alignment);
        QVERIFY2(compared.size() == 2 &&
                     !compared.join(QString()).contains(QStringLiteral("hous=")),
                 qPrintable(compared.join(u',')));
        // Writes over the class's files from above, so the comparison that follows is between the
        // pupil's tables from both programs.
        tab->exportCsv(deskCsv);
        tool = m_fx->run({QStringLiteral("fehler"), QStringLiteral("FX7AB"),
                          QStringLiteral("--schueler"), QStringLiteral("pia.elf"),
                          QStringLiteral("--csv"), toolCsv});
        QVERIFY2(tool.exitCode == 0, qPrintable(tool.err));
        QCOMPARE(readAll(deskCsv), readAll(toolCsv));
    }

    // Reports hold pupils' names and mistakes: every file the desk and the tool write is
    // readable by its owner only, gets its extension when the name has none, and the
    // message names the files really written, one per code for several codes.
    void reportsAreForTheirOwnerOnly()
    {
        QVERIFY(!m_code.isEmpty());
        ReportsTab* tab = m_window->reports();
        // Two codes make two reports, and each export below has to write one file per code. The
        // names are given without an extension to see that it is added.
        tab->setCodes(QStringLiteral("FX7AB, %1").arg(m_code));
        tab->setRange({}, {});
        clickAndWait(*m_window, button(tab, QStringLiteral("Auswerten")));
        QCOMPARE(tab->reports().size(), 2);
        tab->exportHtml(m_fx->path(QStringLiteral("alle-fehler")));
        tab->exportCsv(m_fx->path(QStringLiteral("bericht")));
        const AdminRun tool = m_fx->run({QStringLiteral("fehler"), QStringLiteral("FX7AB"),
                                         QStringLiteral("--csv"), m_fx->path("werkzeug")});
        QVERIFY2(tool.exitCode == 0, qPrintable(tool.err));
        // With several codes the code goes between the name and the extension: "bericht" becomes
        // bericht-FX7AB.csv. The tool was asked for a single code, so its file only gets the
        // extension.
        const QStringList expected{
            QStringLiteral("alle-fehler-FX7AB.html"),
            QStringLiteral("alle-fehler-%1.html").arg(m_code), QStringLiteral("bericht-FX7AB.csv"),
            QStringLiteral("bericht-%1.csv").arg(m_code), QStringLiteral("werkzeug.csv")};
        for (const QString& name : expected) {
            const QFileInfo file(m_fx->path(name));
            QVERIFY2(file.exists(), qPrintable(name));
            // Both reading and writing are checked, for the group and for others. None of the four
            // rights may be left.
            QCOMPARE(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                           QFileDevice::WriteGroup | QFileDevice::WriteOther),
                     QFileDevice::Permissions());
        }
        QVERIFY2(message(tab).contains(m_fx->path(QStringLiteral("bericht-FX7AB.csv"))),
                 qPrintable(message(tab)));
        QVERIFY(tool.out.contains(m_fx->path(QStringLiteral("werkzeug.csv"))));
        // Nothing may be written under the bare name as well, since that file would appear in no
        // message.
        QVERIFY(!QFileInfo::exists(m_fx->path(QStringLiteral("alle-fehler"))));
    }

    // A login without the teachers' rights gets the tool's German explanation in the
    // desk, word for word.
    void missingRightsReadAsInTheTool()
    {
        // A configuration that uses the fixture's own database login and not the one for the admin
        // tools, which hungServerNeverHoldsTheWindow() takes from adminToolParams().
        const QString pupils =
            m_fx->configFor(m_fx->db().params(), 0, QStringLiteral("schueler-login.xml"));
        const AdminRun tool = m_fx->run({QStringLiteral("uebungen")}, pupils);
        QCOMPARE(tool.exitCode, 3);
        QVERIFY2(tool.err.contains(QStringLiteral("lingotak_admin")), qPrintable(tool.err));
        DeskWindow window(pupils);
        // The new window is not shown and nothing is clicked: the message must come from the work
        // it starts by itself. Waiting for the text and not for an idle window also covers the
        // time before that work begins.
        QTRY_VERIFY_WITH_TIMEOUT(!message(window.exercises()).isEmpty(), JobMs);
        // The tool's text ends with a line break that the label does not have, hence the trimming.
        // Apart from that, both must be equal.
        QCOMPARE(message(window.exercises()), tool.err.trimmed());
    }

    // With the server hung, "Neu laden" runs in the background: the window takes keys,
    // "Abbrechen" ends the wait at once, and the next reload works once the server
    // answers again.
    void hungServerNeverHoldsTheWindow()
    {
        const ConnectionParams admin = m_fx->db().adminToolParams();
        // The proxy stands between this one window and the server, so stalling it leaves the
        // shared window and the fixture's connection alone. It is declared before the window and
        // so outlives it.
        FaultProxy proxy(admin.host, quint16(admin.port));
        DeskWindow window(m_fx->configFor(admin, proxy.port(), QStringLiteral("proxy.xml")));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The first load passes through the proxy unhindered. Rows in the table show that the
        // connection works before it is stalled.
        QVERIFY(waitIdle(window));
        QTableView* codes = window.exercises()->codeView();
        QVERIFY(codes->model()->rowCount() > 0);

        proxy.stall();
        QTest::mouseClick(button(window.exercises(), QStringLiteral("Übungen neu laden")),
                          Qt::LeftButton);
        // Gives the reload time to reach the stalled connection. That the test gets past this line
        // and the click at all shows that the wait is not in the interface thread.
        QTest::qWait(200);
        QVERIFY(window.job()->isRunning());
        auto* search =
            window.exercises()->findChild<QLineEdit*>(QStringLiteral("Übungen durchsuchen"));
        search->setFocus();
        QTest::keyClicks(search, QStringLiteral("FX"));
        QCOMPARE(search->text(), QStringLiteral("FX"));
        QTest::mouseClick(button(&window, QStringLiteral("Laufende Arbeit abbrechen")),
                          Qt::LeftButton);
        // Checked straight after the click, with no waiting in between: cancelling must free the
        // window even though the server has still not answered.
        QVERIFY(!window.job()->isRunning());
        QVERIFY(!window.progress()->isVisible());
        QVERIFY2(message(window.exercises()).contains(QStringLiteral("abgebrochen")),
                 qPrintable(message(window.exercises())));

        proxy.pass();
        // A cancelled job may still hang on the server in the background and is counted as
        // abandoned. The test waits until none is left, so that the next reload is not turned away
        // with the message that the desk is busy.
        QTRY_COMPARE_WITH_TIMEOUT(window.job()->abandonedCount(), 0, JobMs);
        // Takes the filter away so that it cannot hide rows from the count below.
        search->clear();
        clickAndWait(window, button(window.exercises(), QStringLiteral("Übungen neu laden")));
        QVERIFY(codes->model()->rowCount() > 0);
        QVERIFY2(!message(window.exercises()).contains(QStringLiteral("beschäftigt")),
                 qPrintable(message(window.exercises())));
    }

    // Making sounds runs off the interface thread with a progress bar and stops when
    // cancelled, leaving no sounds behind.
    void longWorkCanBeCancelled()
    {
        ExercisesTab* tab = m_window->exercises();
        tab->wordTable()->clearContents();
        tab->wordTable()->setCurrentCell(0, 0);
        // Eight words give enough sounds to make that the work is still going on when the cancel
        // button is clicked.
        tab->pasteRows(QStringLiteral("eins\tone\nzwei\ttwo\ndrei\tthree\nvier\tfour\nfünf\t"
                                      "five\nsechs\tsix\nsieben\tseven\nacht\teight"));
        QVERIFY(waitIdle(*m_window));
        // Set up before the click, so that the end of the work is recorded however soon it comes.
        QSignalSpy done(m_window->job(), &BackgroundJob::finished);
        QTest::mouseClick(button(tab, QStringLiteral("Klänge anhören")), Qt::LeftButton);
        QVERIFY(m_window->job()->isRunning());
        QVERIFY(m_window->progress()->isVisible());
        QTest::mouseClick(button(m_window.get(), QStringLiteral("Laufende Arbeit abbrechen")),
                          Qt::LeftButton);
        // The signal may already have come during the click on the cancel button. wait() only
        // notices later ones, so the count is looked at first.
        QVERIFY(done.count() == 1 || done.wait(JobMs));
        // The second argument of finished() has to be true for work that was cancelled.
        QCOMPARE(done.at(0).at(1).toBool(), true);
        QVERIFY(waitIdle(*m_window));
        QVERIFY(!m_window->progress()->isVisible());
    }

    // A pupil's data on request: everything stored about them as one file for the
    // teacher alone, a corrected name and another class (both undoable), and deletion
    // with every row of theirs after asking.
    void pupilDataOnRequest()
    {
        // Adds a login and an error report for pupil 11, so that each of the tables emptied at the
        // end of this test held something of this pupil before.
        m_fx->db().run(QStringLiteral(
            "INSERT INTO usr_login_history (usr_data_id, login_time, login_date, ip_adress) "
            "VALUES (11, '2024-03-02 08:00', '2024-03-02', 'PC-07');"
            "INSERT INTO error_report (error_number, error_description, is_user, user_id, "
            "error_time) VALUES (700, 'Ton fehlt', true, 11, '2024-03-02 08:05')"));
        ClassesTab* tab = m_window->classes();
        tab->refresh(QStringLiteral("5a"));
        QVERIFY(waitIdle(*m_window));
        tab->selectPupils({QStringLiteral("pia.elf")});
        const QString file = m_fx->path(QStringLiteral("pia-daten"));
        tab->exportPupil(file);
        QVERIFY(waitIdle(*m_window));
        // The name was given without an extension, and the desk adds .html to it.
        const QString html = readAll(file + QStringLiteral(".html"));
        QCOMPARE(QFile(file + QStringLiteral(".html")).permissions() &
                     (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
        // One value from each of the four kinds of record: the account, the login history, the
        // error reports and the answers. A table left out of the export would be missing here.
        for (const QString& stored : {QStringLiteral("pia.elf"), QStringLiteral("PC-07"),
                                      QStringLiteral("Ton fehlt"), QStringLiteral("hause")})
            QVERIFY2(html.contains(stored), qPrintable(stored));
        // Goes through every attempt and answer stored for the pupil and looks for its id and its
        // content as table cells. The letter before the number, p for an attempt and w for an
        // answer, is only used in the failure text, to tell the two tables apart.
        for (Rows r = m_fx->db().query(QStringLiteral(
                 "SELECT 'p' || usr_running_exercise_id AS row, usr_running_exercise_id::text AS "
                 "id, date_in::text AS what FROM usr_running_exercise WHERE usr_data_id = 11 "
                 "UNION ALL SELECT 'w' || usr_running_login_id, usr_running_login_id::text, "
                 "usr_input FROM usr_running_login WHERE usr_data_id = 11"));
             !r.atEnd(); r.next())
            QVERIFY2(
                html.contains(QStringLiteral("<td>%1</td>").arg(r.text(QStringLiteral("id")))) &&
                    html.contains(QStringLiteral("<td>%1</td>")
                                      .arg(r.text(QStringLiteral("what")).toHtmlEscaped())),
                qPrintable(r.text(QStringLiteral("row"))));

        tab->renamePupil(QStringLiteral("Pia Maria"), QStringLiteral("Elf"));
        QVERIFY(waitIdle(*m_window));
        const QString who =
            QStringLiteral("SELECT usr_firstname || '|' || usr_class FROM usr_data WHERE "
                           "usr_data_id = 11");
        // First name and class are read together, so each step also shows that the other value was
        // left alone.
        QCOMPARE(m_fx->db().query(who).valueAt(0).toString(), QStringLiteral("Pia Maria|5a"));
        {
            Answer yes(QStringLiteral("Rückgängig machen"));
            m_window->undoLast();
            QVERIFY(waitIdle(*m_window));
        }
        QCOMPARE(m_fx->db().query(who).valueAt(0).toString(), QStringLiteral("Pia|5a"));
        tab->refresh(QStringLiteral("5a"));
        QVERIFY(waitIdle(*m_window));
        tab->selectPupils({QStringLiteral("pia.elf")});
        // The list is loaded again and the pupil selected once more before the move, because both
        // the new name and its undoing changed the row in the meantime.
        tab->movePupil(QStringLiteral("5b"));
        QVERIFY(waitIdle(*m_window));
        QCOMPARE(m_fx->db().query(who).valueAt(0).toString(), QStringLiteral("Pia|5b"));

        // The pupil is in 5b now, so that class has to be loaded before the pupil can be selected
        // for deletion.
        tab->refresh(QStringLiteral("5b"));
        QVERIFY(waitIdle(*m_window));
        tab->selectPupils({QStringLiteral("pia.elf")});
        Answer yes(QStringLiteral("Löschen"));
        QTest::mouseClick(button(tab, QStringLiteral("Schüler löschen")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(yes.answered, JobMs);
        QVERIFY2(yes.asked.contains(QStringLiteral("2 Übungsversuche")) ||
                     yes.asked.contains(QStringLiteral("Übungsversuche")),
                 qPrintable(yes.asked));
        QVERIFY(waitIdle(*m_window));
        // Adds up the rows left in all five tables. Counts cannot be negative, so a sum of 0 means
        // that each table is free of this pupil.
        QCOMPARE(m_fx->db()
                     .query(QStringLiteral(
                         "SELECT (SELECT count(*) FROM usr_data WHERE usr_data_id = 11) + "
                         "(SELECT count(*) FROM usr_login_history WHERE usr_data_id = 11) + "
                         "(SELECT count(*) FROM usr_running_exercise WHERE usr_data_id = 11) + "
                         "(SELECT count(*) FROM usr_running_login WHERE usr_data_id = 11) + "
                         "(SELECT count(*) FROM error_report WHERE user_id = 11)"))
                     .valueAt(0)
                     .toInt(),
                 0);
        // The others keep theirs.
        QVERIFY(count(QStringLiteral("SELECT count(*) FROM usr_running_login WHERE usr_data_id = "
                                     "10")) > 0);
    }

    // Size and place are kept between runs.
    void windowKeepsItsSize()
    {
        // Comes last because it closes the window that the other tests share.
        m_window->resize(900, 650);
        m_window->tabs()->setCurrentIndex(2);
        m_window->close();
        // The second window is never shown, so its size and tab must come from the settings when
        // it is built. It reads the test settings prepared in initTestCase(), not those of a real
        // desk.
        DeskWindow again(m_fx->config());
        QCOMPARE(again.size(), QSize(900, 650));
        QCOMPARE(again.tabs()->currentIndex(), 2);
    }
};

// Provides main() with an application object and runs the slots in order. The moc file included
// below belongs to it, since the test class is declared in this source file and not in a header.
QTEST_MAIN(DeskTest)
#include "test_desk.moc"
