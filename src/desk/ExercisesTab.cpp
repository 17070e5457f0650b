/*
 * Lists the stored exercises in the upper half and edits words in the lower half, for a new
 * exercise or for a correction of a stored one. The code in m_edited decides which: empty means
 * new, otherwise save goes to saveChange. Words come in by typing, pasting or the import dialog,
 * pass through draftRows and WordDraft::check, and are then spoken or stored. Slow work runs in
 * m_job on copied values with its own connection; results come back through a shared pointer that
 * the finishing handler reads before it updates the widgets.
 */
#include "desk/ExercisesTab.h"

#include "admin/AdminError.h"
#include "admin/Csv.h"
#include "admin/GapRule.h"
#include "desk/BackgroundJob.h"
#include "desk/ChangeHistory.h"
#include "desk/CodeDialog.h"
#include "desk/DeskLogin.h"
#include "desk/DeskUi.h"
#include "desk/ImportDialog.h"
#include "desk/Questions.h"
#include "desk/WordDraft.h"
#include "store/Database.h"

#include <QApplication>
#include <QAudioOutput>
#include <QCheckBox>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMediaPlayer>
#include <QPushButton>
#include <QShortcut>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QUrl>
#include <QVBoxLayout>

using DeskUi::named;

namespace {

// Beyond the list's columns the table shows the gap pattern the rule makes and the
// refusals of each row.
constexpr int PatternColumn = 7;
// Columns 0 to 6 hold what the teacher enters and are the part that tableRows reads. Columns 7 and
// 8 are filled by checkWords and showProblems, so the headings added in the constructor have to
// keep this order.
constexpr int ProblemColumn = 8;

} // namespace

// Builds both boxes, connects them and sets the Tab order. It does not read the database: the list
// stays empty until refresh is called from outside.
ExercisesTab::ExercisesTab(const DeskLogin& login, BackgroundJob& job, ChangeHistory& history,
                           QWidget* parent)
    : QWidget(parent), m_login(login), m_job(job), m_history(history)
{
    auto* layout = new QVBoxLayout(this);
    auto* split = named(new QSplitter(Qt::Vertical, this), QStringLiteral("Teiler Übungen"));
    layout->addWidget(split);

    auto* listBox = new QGroupBox(QStringLiteral("Vorhandene Übungen"), split);
    auto* listLayout = new QVBoxLayout(listBox);
    auto* listTop = new QHBoxLayout;
    auto* search = named(new QLineEdit(listBox), QStringLiteral("Übungen durchsuchen"));
    m_withdrawn = named(new QCheckBox(QStringLiteral("Alle &zeigen, auch zurückgezogene"), listBox),
                        QStringLiteral("Zurückgezogene Übungen zeigen"));
    auto* reload = named(new QPushButton(QStringLiteral("Neu laden"), listBox),
                         QStringLiteral("Übungen neu laden"));
    reload->setShortcut(QKeySequence::Refresh);
    listTop->addWidget(search, 1);
    listTop->addWidget(m_withdrawn);
    listTop->addWidget(reload);
    m_codes = new QStandardItemModel(0, 5, this);
    m_codes->setHorizontalHeaderLabels({QStringLiteral("Code"), QStringLiteral("Titel"),
                                        QStringLiteral("Wörter"), QStringLiteral("Zuletzt geübt"),
                                        QStringLiteral("Zurückgezogen")});
    m_codeView = named(new QTableView(listBox), QStringLiteral("Liste der Übungen"));
    // This puts a filtering and sorting proxy between the model and the view, so a row number in
    // the view is not a row number in m_codes. selectedExercise translates between the two.
    DeskUi::searchable(m_codes, search, m_codeView);
    m_codeView->horizontalHeader()->setStretchLastSection(true);
    m_codeView->verticalHeader()->hide();
    // Whole-row selection is what lets selectedRows in selectedExercise find the choice, since
    // that call reports only rows selected across all columns.
    m_codeView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_codeView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_codeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* listButtons = new QHBoxLayout;
    auto* edit =
        named(new QPushButton(QStringLiteral("Ä&ndern"), listBox), QStringLiteral("Übung ändern"));
    auto* withdraw = named(new QPushButton(QStringLiteral("Zu&rückziehen"), listBox),
                           QStringLiteral("Übung zurückziehen"));
    auto* restore = named(new QPushButton(QStringLiteral("&Wiederherstellen"), listBox),
                          QStringLiteral("Übung wiederherstellen"));
    auto* fresh = named(new QPushButton(QStringLiteral("Neue Übun&g"), listBox),
                        QStringLiteral("Neue Übung beginnen"));
    listButtons->addWidget(edit);
    listButtons->addWidget(withdraw);
    listButtons->addWidget(restore);
    listButtons->addWidget(fresh);
    listButtons->addStretch(1);
    listLayout->addLayout(listTop);
    listLayout->addWidget(m_codeView, 1);
    listLayout->addLayout(listButtons);
    split->addWidget(listBox);
    connect(reload, &QPushButton::clicked, this, &ExercisesTab::refresh);
    connect(m_withdrawn, &QCheckBox::toggled, this, &ExercisesTab::refresh);
    connect(edit, &QPushButton::clicked, this, &ExercisesTab::editSelected);
    // Activating a row, by double click or Enter depending on the platform, does the same as the
    // edit button.
    connect(m_codeView, &QTableView::activated, this, &ExercisesTab::editSelected);
    connect(withdraw, &QPushButton::clicked, this, &ExercisesTab::withdrawSelected);
    connect(restore, &QPushButton::clicked, this, &ExercisesTab::restoreSelected);
    connect(fresh, &QPushButton::clicked, this, &ExercisesTab::startNew);

    auto* newBox = new QGroupBox(QStringLiteral("Wörter"), split);
    auto* newLayout = new QVBoxLayout(newBox);
    m_mode = named(new QLabel(QStringLiteral("<b>Neue Übung</b>"), newBox),
                   QStringLiteral("Was gerade bearbeitet wird"));
    newLayout->addWidget(m_mode);
    auto* form = new QFormLayout;
    m_title = named(new QLineEdit(newBox), QStringLiteral("Titel der Übung"));
    m_title->setMaxLength(200);
    auto* titleLabel = new QLabel(QStringLiteral("&Titel:"), newBox);
    titleLabel->setBuddy(m_title);
    form->addRow(titleLabel, m_title);
    auto* rootRow = new QHBoxLayout;
    m_soundRoot = named(new QLineEdit(newBox), QStringLiteral("Ordner für die Klänge"));
    m_soundRoot->setText(QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                             .filePath(QStringLiteral("Lingotak")));
    auto* chooseRoot = named(new QPushButton(QStringLiteral("…"), newBox),
                             QStringLiteral("Ordner für die Klänge wählen"));
    rootRow->addWidget(m_soundRoot, 1);
    rootRow->addWidget(chooseRoot);
    auto* rootLabel = new QLabel(QStringLiteral("Klänge &in:"), newBox);
    rootLabel->setBuddy(m_soundRoot);
    form->addRow(rootLabel, rootRow);
    newLayout->addLayout(form);

    QStringList headers = WordDraft::columns();
    headers << QStringLiteral("Lückenbild") << QStringLiteral("Prüfung");
    // The table starts with as many rows as an exercise may have words; blank rows are allowed and
    // skipped when checking.
    m_words = named(new QTableWidget(MaxWordsPerExercise, int(headers.size()), newBox),
                    QStringLiteral("Wörter der neuen Übung"));
    m_words->setHorizontalHeaderLabels(headers);
    m_words->horizontalHeader()->setStretchLastSection(true);
    DeskUi::tabLeavesTable(m_words); // arrows and Ctrl+Tab move in it
    newLayout->addWidget(m_words, 1);

    m_message = named(new QLabel(newBox), QStringLiteral("Meldung"));
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    newLayout->addWidget(m_message);

    auto* buttons = new QHBoxLayout;
    auto* paste = named(new QPushButton(QStringLiteral("&Einfügen"), newBox),
                        QStringLiteral("Wörter aus der Zwischenablage einfügen"));
    auto* load = named(new QPushButton(QStringLiteral("&Liste laden …"), newBox),
                       QStringLiteral("Wortliste laden"));
    auto* check =
        named(new QPushButton(QStringLiteral("&Prüfen"), newBox), QStringLiteral("Wörter prüfen"));
    m_listen = named(new QPushButton(QStringLiteral("Klänge an&hören"), newBox),
                     QStringLiteral("Klänge anhören"));
    auto* playRow = named(new QPushButton(QStringLiteral("Zeile anh&ören"), newBox),
                          QStringLiteral("Wort und Satz der Zeile anhören"));
    // Without spoken sounds the button first starts the preview, which plays the first row itself
    // when it is done. With no current cell the row is -1, which becomes 0.
    connect(playRow, &QPushButton::clicked, this, [this] {
        if (m_sounds.isEmpty())
            previewSounds();
        else
            play(std::max(0, m_words->currentRow()));
    });
    m_save = named(new QPushButton(QStringLiteral("&Speichern"), newBox),
                   QStringLiteral("Übung speichern"));
    auto* removeRow = named(new QPushButton(QStringLiteral("Zeile lö&schen"), newBox),
                            QStringLiteral("Zeile der Wörter löschen"));
    auto* insertRow = named(new QPushButton(QStringLiteral("Zeile ein&fügen"), newBox),
                            QStringLiteral("Zeile in die Wörter einfügen"));
    for (QPushButton* b : {paste, load, removeRow, insertRow, check, m_listen, playRow, m_save})
        buttons->addWidget(b);
    connect(removeRow, &QPushButton::clicked, this, [this] { changeRows(false); });
    connect(insertRow, &QPushButton::clicked, this, [this] { changeRows(true); });
    buttons->addStretch(1);
    newLayout->addLayout(buttons);
    split->addWidget(newBox);
    // Extra height is shared 2 to 3 between the list and the words.
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);

    connect(paste, &QPushButton::clicked, this, &ExercisesTab::pasteClipboard);
    auto* pasteKey = new QShortcut(QKeySequence::Paste, m_words);
    // With this context the shortcut works only while the table itself has the focus, so an open
    // cell editor keeps its ordinary paste.
    pasteKey->setContext(Qt::WidgetShortcut);
    connect(pasteKey, &QShortcut::activated, this, &ExercisesTab::pasteClipboard);
    connect(load, &QPushButton::clicked, this, &ExercisesTab::chooseList);
    connect(chooseRoot, &QPushButton::clicked, this, &ExercisesTab::chooseSoundRoot);
    connect(check, &QPushButton::clicked, this, &ExercisesTab::checkWords);
    connect(m_listen, &QPushButton::clicked, this, &ExercisesTab::previewSounds);
    connect(m_save, &QPushButton::clicked, this, &ExercisesTab::save);
    // Word and sentence of a row: a click on its gap pattern, or Enter there, or the
    // "Anhören" button for the row of the cursor.
    connect(m_words, &QTableWidget::cellClicked, this, [this](int row, int column) {
        if (column == PatternColumn)
            play(row);
    });
    // Covers the keyboard, while cellClicked above covers the mouse. Other columns are left alone
    // so that clicking a word to edit it plays nothing.
    connect(m_words, &QTableWidget::cellActivated, this, [this](int row, int column) {
        if (column == PatternColumn)
            play(row);
    });

    // The order is given explicitly because the widgets are not created in the order they are
    // seen: the play button, for instance, is created before the buttons for removing and
    // inserting rows, which stand left of it.
    setTabOrder(search, m_withdrawn);
    setTabOrder(m_withdrawn, reload);
    setTabOrder(reload, m_codeView);
    setTabOrder(m_codeView, edit);
    setTabOrder(edit, withdraw);
    setTabOrder(withdraw, restore);
    setTabOrder(restore, fresh);
    setTabOrder(fresh, m_title);
    setTabOrder(m_title, m_soundRoot);
    setTabOrder(m_soundRoot, chooseRoot);
    setTabOrder(chooseRoot, m_words);
    setTabOrder(m_words, paste);
    setTabOrder(paste, load);
    setTabOrder(load, removeRow);
    setTabOrder(removeRow, insertRow);
    setTabOrder(insertRow, check);
    setTabOrder(check, m_listen);
    setTabOrder(m_listen, playRow);
    setTabOrder(playRow, m_save);
}

ExercisesTab::~ExercisesTab() = default;

void ExercisesTab::setSoundRoot(const QString& folder)
{
    m_soundRoot->setText(folder);
}

QString ExercisesTab::soundRoot() const
{
    // Read from the field at each use, so a folder typed by hand counts as much as a chosen one.
    return m_soundRoot->text().trimmed();
}

// Returns one entry of seven cells for every table row, blank rows included, so an index in the
// result is also the row in the table. A cell that was never filled has no item and is read as an
// empty string.
QList<QStringList> ExercisesTab::tableRows() const
{
    QList<QStringList> rows;
    for (int r = 0; r < m_words->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < PatternColumn; ++c) {
            const QTableWidgetItem* item = m_words->item(r, c);
            cells.append(item ? item->text() : QString());
        }
        rows.append(cells);
    }
    return rows;
}

// Replaces the whole content, including old patterns and refusals. The table never gets fewer rows
// than an exercise may have words, and it grows for longer lists. Short rows leave their remaining
// cells empty, and cells beyond the last column are dropped.
void ExercisesTab::setTableRows(const QList<QStringList>& rows)
{
    m_words->clearContents();
    m_words->setRowCount(std::max<int>(MaxWordsPerExercise, int(rows.size())));
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < std::min<int>(int(rows.at(r).size()), m_words->columnCount()); ++c)
            m_words->setItem(r, c, new QTableWidgetItem(rows.at(r).at(c)));
}

void ExercisesTab::pasteRows(const QString& text)
{
    const QList<QStringList> pasted = WordDraft::rowsFromClipboard(text);
    if (pasted.isEmpty())
        return;
    const int first = std::max(0, m_words->currentRow());
    // A cursor in the pattern or problem column is moved back to column 6, and a missing cursor
    // counts as column 0. Three cells pasted at column 5 fill 5 and 6; the third is dropped, so
    // pasting cannot overwrite the computed columns.
    const int firstColumn = std::clamp(m_words->currentColumn(), 0, PatternColumn - 1);
    // The table grows when the text reaches below its end: three rows pasted at row index 9 need
    // 12 rows.
    if (first + pasted.size() > m_words->rowCount())
        m_words->setRowCount(first + int(pasted.size()));
    for (int r = 0; r < pasted.size(); ++r)
        for (int c = 0; c < pasted.at(r).size() && firstColumn + c < PatternColumn; ++c)
            m_words->setItem(first + r, firstColumn + c, new QTableWidgetItem(pasted.at(r).at(c)));
    checkWords();
}

void ExercisesTab::chooseList()
{
    const QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("Wortliste laden"), QString(),
        QStringLiteral("Listen (*.csv *.txt *.tsv);;Alle Dateien (*)"));
    if (!path.isEmpty())
        loadList(path);
}

void ExercisesTab::chooseSoundRoot()
{
    const QString folder = QFileDialog::getExistingDirectory(
        this, QStringLiteral("Ordner für die Klänge"), soundRoot());
    if (!folder.isEmpty())
        setSoundRoot(folder);
}

// Reads the file as raw bytes and leaves the interpretation to ListImport, so a file and the
// clipboard end up in the same import dialog.
void ExercisesTab::loadList(const QString& path)
{
    QFile file(path);
    // A list is a few lines; a huge file is the wrong file.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 4 * 1024 * 1024) {
        showMessage(QStringLiteral("Die Datei %1 kann nicht als Liste gelesen werden.")
                        .arg(QDir::toNativeSeparators(path)),
                    true);
        // Nothing has been changed at this point, so the words in the table stay as they were.
        return;
    }
    openImport(ListImport::fromBytes(file.readAll()));
}

void ExercisesTab::pasteClipboard()
{
    // The text is trimmed for the test below because a single cell copied from a spreadsheet may
    // end in a line break. "Hund" with a trailing break still counts as one cell, whereas "Hund",
    // a tab and "dog" open the import.
    const QString text = QApplication::clipboard()->text();
    // One cell goes where the cursor is; rows and columns go through the import.
    if (!text.trimmed().contains(u'\t') && !text.trimmed().contains(u'\n'))
        pasteRows(text);
    else
        openImport(ListImport::fromText(text));
}

ImportDialog* ExercisesTab::importDialog() const
{
    return m_import;
}

void ExercisesTab::openImport(ListImport list)
{
    // One import dialog exists at a time. Deleting the previous one also removes its connection,
    // so an older list cannot be accepted any more.
    delete m_import;
    m_import = new ImportDialog(std::move(list), this);
    // The handler keeps the pointer to its own dialog instead of reading m_import later, so the
    // parts come from the dialog that was accepted.
    connect(m_import, &QDialog::accepted, this,
            [this, dialog = m_import] { takeImport(dialog->parts()); });
    // open returns at once; the result arrives later through accepted, and a cancelled dialog
    // changes nothing.
    m_import->open();
}

// One part goes into the table, where the teacher can still correct it before saving. Several
// parts do not fit there and are stored directly, one exercise for each.
void ExercisesTab::takeImport(const QList<QList<NewWord>>& parts)
{
    if (parts.isEmpty())
        return;
    if (parts.size() == 1) {
        // Cells follow the column order of the table. The pattern is filled in only when the list
        // gave one; otherwise column 6 stays blank and the pattern made by the rule appears in
        // column 7 after the check.
        QList<QStringList> rows;
        for (const NewWord& w : parts.first())
            rows.append({w.german, w.english, w.beforeGerman, w.beforeEnglish, w.nextGerman,
                         w.nextEnglish, w.gapGiven ? w.gapPattern : QString()});
        setTableRows(rows);
        checkWords();
        return;
    }
    saveParts(parts);
}

// Inserts a blank row above the current one or removes the current one, by rebuilding the table
// from its rows. Without a current row it does nothing.
void ExercisesTab::changeRows(bool insert)
{
    const int row = m_words->currentRow();
    if (row < 0)
        return;
    // Corrected words are matched to the stored ones by position, so shifting the rows would
    // assign texts to the wrong word.
    if (!m_edited.code.isEmpty()) {
        showMessage(QStringLiteral("Eine Änderung behält jedes Wort an seinem Platz; für andere "
                                   "Wörter eine neue Übung anlegen."),
                    true);
        return;
    }
    QList<QStringList> rows = tableRows();
    while (rows.size() < m_words->rowCount())
        rows.append(QStringList());
    if (insert)
        rows.insert(row, QStringList());
    else
        rows.removeAt(row);
    // An inserted row makes the table one longer. Blank rows at the end are taken off again down
    // to the normal size, but a filled last row is kept, so inserting never drops a word.
    while (rows.size() > MaxWordsPerExercise && rows.last().join(QString()).trimmed().isEmpty())
        rows.removeLast();
    setTableRows(rows);
    // Rebuilding does not promise to keep the cursor, so it is put back on the same row, or on the
    // last one if the table has become shorter.
    m_words->setCurrentCell(std::min(row, m_words->rowCount() - 1), 0);
    checkWords();
}

// Returns the rows as they are to be checked and stored; the table itself is not changed. For a
// new exercise m_editedWords is empty and the rows come back unaltered.
QList<QStringList> ExercisesTab::draftRows() const
{
    // In a correction, a changed English word whose pattern was left as it was gets a
    // new pattern from the rule, as the tool does for a single corrected field.
    QList<QStringList> rows = tableRows();
    // Rows and stored words are paired by index. If "cat" becomes "cart" and column 6 still holds
    // the stored pattern, that cell is cleared; if the teacher changed the pattern too, it is
    // kept.
    for (int r = 0; r < rows.size() && r < m_editedWords.size(); ++r) {
        const NewWord& before = m_editedWords.at(r).word;
        if (rows[r].value(1).trimmed() != before.english &&
            rows[r].value(6).trimmed() == before.gapPattern)
            rows[r][6].clear();
    }
    return rows;
}

// Shows the refusals, or the patterns when there are none, and tells the caller whether it may go
// on. The checked words are not returned, so callers that need them run WordDraft::check again on
// the same draft.
bool ExercisesTab::checkWords()
{
    const WordDraft::Checked checked = WordDraft::check(draftRows());
    showProblems(checked.problems);
    // Sounds belong to the words as they were when spoken, so each check discards them and the
    // preview has to be made again.
    m_sounds.clear();
    if (!checked.problems.isEmpty())
        return false;
    // Checked words contain no blank rows, so w counts words while r counts table rows. With rows
    // 0 and 2 filled and row 1 blank, row 2 gets the pattern of word 1.
    int w = 0;
    const QList<QStringList> rows = draftRows();
    for (int r = 0; r < rows.size(); ++r) {
        bool empty = true;
        for (const QString& cell : rows.at(r))
            empty = empty && cell.trimmed().isEmpty();
        if (empty || w >= checked.words.size())
            continue;
        m_words->setItem(r, PatternColumn, new QTableWidgetItem(checked.words.at(w++).gapPattern));
    }
    showMessage(QStringLiteral("%1 Wörter geprüft, alles in Ordnung.").arg(checked.words.size()),
                false);
    return true;
}

// Writes the refusals beside their rows and a summary into the message. It also runs after a
// successful check, because that is how old refusals disappear.
void ExercisesTab::showProblems(const RowProblems& problems)
{
    for (int r = 0; r < m_words->rowCount(); ++r) {
        // A null item removes the old one. Patterns go from all rows first, so none is left beside
        // a changed word; checkWords writes them again after a clean check.
        m_words->setItem(r, PatternColumn, nullptr);
        // Problems are stored under line numbers, not row indexes, so the row has to be translated
        // by lineOfRow.
        const QStringList own = problems.byLine.value(WordDraft::lineOfRow(r));
        if (own.isEmpty()) {
            m_words->setItem(r, ProblemColumn, nullptr);
            continue;
        }
        auto* item = new QTableWidgetItem(own.join(u'\n'));
        item->setForeground(Qt::darkRed);
        item->setToolTip(own.join(u'\n'));
        // The refusal is output, so its cell cannot be edited; the text returns to an ordinary
        // blank cell when the row passes.
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        m_words->setItem(r, ProblemColumn, item);
    }
    // Without problems the message is left alone, since the caller then shows its own.
    if (!problems.isEmpty()) {
        QStringList lines = problems.general;
        // The number of refused rows goes above the general problems. With two refused rows and
        // one general problem the message has three lines, the last saying that nothing was saved.
        if (!problems.byLine.isEmpty())
            lines.prepend(QStringLiteral("%1 Zeilen abgelehnt (siehe Spalte „Prüfung“).")
                              .arg(problems.byLine.size()));
        lines.append(QStringLiteral("Es wurde nichts gespeichert."));
        showMessage(lines.join(u'\n'), true);
    }
    // Several refusals of one row stand below each other, so the row height has to follow the
    // text.
    m_words->resizeRowsToContents();
}

void ExercisesTab::showMessage(const QString& text, bool error)
{
    m_message->setText(text);
    // An empty style sheet takes the red away again, so an error's colour does not stay on the
    // next message.
    m_message->setStyleSheet(error ? QStringLiteral("color: darkred") : QString());
}

// Has the checked words spoken in the background and plays the first one when they are ready.
// Nothing is written to the database.
void ExercisesTab::previewSounds()
{
    if (!checkWords())
        return;
    const QList<NewWord> words = WordDraft::check(draftRows()).words;
    // Shared by the work and the finishing handler, because this method has returned long before
    // either needs it.
    auto result = std::make_shared<QList<DeskActions::PreviewSound>>();
    m_job.start(
        QStringLiteral("Klänge werden gesprochen"),
        [words, result](JobControl& control) {
            *result = DeskActions::speakPreview(words, control);
        },
        this,
        [this, result](bool ok, bool, const QString& message) {
            if (!ok) {
                // A failed run without a text clears the message instead of showing it as an
                // error.
                showMessage(message, !message.isEmpty());
                return;
            }
            // Taken over only after success, so a cancelled or failed run cannot leave half a list
            // to be played.
            m_sounds = *result;
            showMessage(QStringLiteral("Die Klänge sind fertig: ein Klick auf das Lückenbild "
                                       "(oder „Zeile anhören“) spielt Wort und Satz."),
                        false);
            play(0);
        });
}

// Writes the two sounds to files, since the player is given file addresses, and starts the first;
// the status handler starts the second. The temporary folder is a member because the player still
// reads from it after this method returns, and replacing it removes the files of the previous row.
void ExercisesTab::play(int row)
{
    // Covers rows without a sound, among them every row before a preview has been made.
    if (row < 0 || row >= m_sounds.size())
        return;
    // The word, then its sentence, as the trainer plays them.
    m_soundDir = std::make_unique<QTemporaryDir>();
    QStringList files;
    const QList<QByteArray> sounds{m_sounds.at(row).word, m_sounds.at(row).sentence};
    // Gives klang-1.mp3 for the word and klang-2.mp3 for the sentence. A file that cannot be
    // written ends the method before the player is touched.
    for (int i = 0; i < sounds.size(); ++i) {
        const QString file = m_soundDir->filePath(QStringLiteral("klang-%1.mp3").arg(i + 1));
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(sounds.at(i)) < 0)
            return;
        files << file;
    }
    // The player is created at the first use and kept, so its status handler is connected once;
    // connecting on each call would start the next file several times.
    if (!m_player) {
        m_player = new QMediaPlayer(this);
        m_audio = new QAudioOutput(this);
        m_player->setAudioOutput(m_audio);
        connect(m_player, &QMediaPlayer::mediaStatusChanged, this,
                [this](QMediaPlayer::MediaStatus status) {
                    // m_playNext holds what is still to come. After the word it contains the
                    // sentence; after the sentence it is empty and playback ends.
                    if (status != QMediaPlayer::EndOfMedia || m_playNext.isEmpty())
                        return;
                    m_player->setSource(QUrl::fromLocalFile(m_playNext.takeFirst()));
                    m_player->play();
                });
    }
    // Set anew on each call, so a sentence still waiting from another row is not played after this
    // word.
    m_playNext = files.mid(1);
    m_player->setSource(QUrl::fromLocalFile(files.first()));
    m_player->play();
}

// Stores a new exercise, or hands over to saveChange while a stored one is being corrected. The
// words are checked again here, because cells may have been edited since the last check.
void ExercisesTab::save()
{
    if (!m_edited.code.isEmpty()) {
        saveChange();
        return;
    }
    if (!checkWords())
        return;
    const QList<NewWord> words = WordDraft::check(draftRows()).words;
    // Everything the job needs is read from the widgets before it starts, since widgets may be
    // used only in the window's own thread.
    const QString title = m_title->text().trimmed();
    const QString root = soundRoot();
    auto made = std::make_shared<CreatedExercise>();
    const DeskLogin login = m_login;
    m_job.start(
        QStringLiteral("Übung wird gespeichert"),
        [login, words, title, root, made](JobControl&) {
            auto db = login.open();
            *made = DeskActions::saveExercise(*db, words, title, root);
        },
        this,
        [this, made, words, title](bool ok, bool, const QString& message) {
            // After a failure the table keeps its words, so the teacher can save again without
            // entering them anew.
            if (!ok) {
                showMessage(message, true);
                return;
            }
            showMessage(QStringLiteral("Gespeichert: %1").arg(made->code), false);
            delete m_codeDialog;
            m_codeDialog = new CodeDialog(made->code, title, words, made->soundFolder, this);
            // Closing must not delete the dialog, because m_codeDialog is deleted by hand at the
            // next save.
            m_codeDialog->setAttribute(Qt::WA_DeleteOnClose, false);
            m_codeDialog->open();
            refresh();
            emit saved(made->code);
        },
        BackgroundJob::Writes);
}

// Stores the parts of a long list as separate exercises, one job for each, so a later failure does
// not take back the parts already stored.
void ExercisesTab::saveParts(const QList<QList<NewWord>>& parts)
{
    const QString title = m_title->text().trimmed();
    const QString root = soundRoot();
    const DeskLogin login = m_login;
    // One list of codes is shared by the jobs of this run, so a failing part can name the codes
    // stored before it and the last part can name them all.
    auto codes = std::make_shared<QStringList>();
    for (int i = 0; i < parts.size(); ++i) {
        const QList<NewWord> words = parts.at(i);
        // With the title "Tiere" and three parts the names are "Tiere (1/3)" to "Tiere (3/3)";
        // without a title they begin with "Teil".
        const QString partTitle = QStringLiteral("%1 (%2/%3)")
                                      .arg(title.isEmpty() ? QStringLiteral("Teil") : title)
                                      .arg(i + 1)
                                      .arg(parts.size());
        const bool last = i + 1 == parts.size();
        m_job.start(
            QStringLiteral("Übung %1 von %2 wird gespeichert").arg(i + 1).arg(parts.size()),
            [login, words, partTitle, root, codes](JobControl&) {
                auto db = login.open();
                codes->append(DeskActions::saveExercise(*db, words, partTitle, root).code);
            },
            this,
            [this, codes, last, total = parts.size()](bool ok, bool, const QString& message) {
                if (!ok) {
                    showMessage(QStringLiteral("%1\nSchon gespeichert: %2")
                                    .arg(message, codes->isEmpty()
                                                      ? QStringLiteral("keine")
                                                      : codes->join(QStringLiteral(", "))),
                                true);
                    return;
                }
                // Earlier parts finish silently; the message, the new list and the saved signals
                // come once, at the end.
                if (!last)
                    return;
                showMessage(QStringLiteral("Die Liste ist als %1 Übungen gespeichert: %2")
                                .arg(total)
                                .arg(codes->join(QStringLiteral(", "))),
                            false);
                refresh();
                for (const QString& code : std::as_const(*codes))
                    emit saved(code);
            },
            BackgroundJob::Writes);
    }
}

// Reads the list again in the background. It serves the reload button, the checkbox and the other
// methods after a change, and leaves the old list in place when reading fails.
void ExercisesTab::refresh()
{
    // The selection is remembered by its code, because showList removes the rows and a row number
    // could belong to another exercise afterwards.
    const QString selected = selectedExercise().code;
    const bool withWithdrawn = m_withdrawn->isChecked();
    auto list = std::make_shared<QList<ExerciseSummary>>();
    const DeskLogin login = m_login;
    m_job.start(
        QStringLiteral("Übungen werden gelesen"),
        [login, withWithdrawn, list](JobControl&) {
            auto db = login.open();
            *list = ExerciseCatalogue(*db).list(withWithdrawn);
        },
        this,
        [this, list, selected](bool ok, bool cancelled, const QString& message) {
            if (!ok) {
                showMessage(cancelled ? QStringLiteral("Das Lesen der Übungen wurde abgebrochen.")
                                      : message,
                            true);
                return;
            }
            showList(*list, selected);
        });
}

// Replaces the list and restores the selection. m_list and the table rows have to be replaced
// together, because each row stores an index into m_list.
void ExercisesTab::showList(const QList<ExerciseSummary>& list, const QString& select)
{
    m_list = list;
    m_codes->removeRows(0, m_codes->rowCount());
    for (int i = 0; i < m_list.size(); ++i) {
        const ExerciseSummary& x = m_list.at(i);
        auto* code = new QStandardItem(x.code);
        // The position in m_list travels with the row, so it stays right however the view is
        // sorted or filtered.
        code->setData(i, Qt::UserRole + 1);
        auto* words = new QStandardItem;
        // Stored as a number so that sorting puts 9 before 10; as text, "10" would come first.
        words->setData(x.words, Qt::DisplayRole);
        auto* used = new QStandardItem(x.lastUsed.isValid()
                                           ? x.lastUsed.toString(QStringLiteral("dd.MM.yyyy"))
                                           : QStringLiteral("nie"));
        used->setData(x.lastUsed, Qt::UserRole);
        m_codes->appendRow(
            {code, new QStandardItem(x.title), words, used,
             new QStandardItem(x.withdrawnAt.isValid()
                                   ? x.withdrawnAt.toString(QStringLiteral("dd.MM.yyyy"))
                                   : QString())});
    }
    m_codeView->resizeColumnsToContents();
    if (!select.isEmpty())
        selectCode(select);
}

// Searches the rows as the view shows them, so a code hidden by the search field is not found and
// the selection stays as it is.
void ExercisesTab::selectCode(const QString& code)
{
    QAbstractItemModel* model = m_codeView->model();
    for (int r = 0; r < model->rowCount(); ++r)
        if (model->index(r, 0).data().toString() == code) {
            m_codeView->selectRow(r);
            return;
        }
}

// Returns the exercise of the selected row, or a blank one when nothing is selected; callers
// recognise that by the empty code.
ExerciseSummary ExercisesTab::selectedExercise() const
{
    if (!m_codeView->selectionModel())
        return {};
    const QModelIndexList rows = m_codeView->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return {};
    // The selected index belongs to the proxy. It is mapped back to m_codes, and column 0 there
    // holds the position in m_list.
    auto* proxy = qobject_cast<QSortFilterProxyModel*>(m_codeView->model());
    const int i =
        proxy->mapToSource(rows.first()).siblingAtColumn(0).data(Qt::UserRole + 1).toInt();
    return i >= 0 && i < m_list.size() ? m_list.at(i) : ExerciseSummary();
}

// Reads the stored words of the selected exercise and switches the lower half to correcting it.
void ExercisesTab::editSelected()
{
    const ExerciseSummary chosen = selectedExercise();
    if (chosen.code.isEmpty()) {
        showMessage(QStringLiteral("Bitte zuerst eine Übung in der Liste wählen."), true);
        return;
    }
    auto words = std::make_shared<QList<StoredWord>>();
    const DeskLogin login = m_login;
    m_job.start(
        QStringLiteral("Wörter werden gelesen"),
        [login, id = chosen.id, words](JobControl&) {
            auto db = login.open();
            *words = ExerciseCatalogue(*db).words(id);
        },
        this,
        [this, chosen, words](bool ok, bool, const QString& message) {
            if (!ok) {
                showMessage(message, !message.isEmpty());
                return;
            }
            // The switch happens only after a successful read, so a failure leaves the present
            // work in the table. From here on save leads to saveChange and changeRows refuses.
            m_editedWords = *words;
            m_edited = chosen;
            // Unlike an import, this fills in the stored pattern in every row, because draftRows
            // compares the cell with it to see whether the teacher changed it.
            QList<QStringList> rows;
            for (const StoredWord& w : m_editedWords)
                rows.append({w.word.german, w.word.english, w.word.beforeGerman,
                             w.word.beforeEnglish, w.word.nextGerman, w.word.nextEnglish,
                             w.word.gapPattern});
            setTableRows(rows);
            m_words->setRowCount(int(rows.size())); // a correction keeps every word at its place
            m_title->setText(chosen.title);
            m_mode->setText(QStringLiteral("<b>Übung %1 ändern</b> – Code, Wortnummern und "
                                           "Ergebnisse bleiben; geänderte Wörter bekommen neue "
                                           "Klänge.")
                                .arg(chosen.code.toHtmlEscaped()));
            m_save->setText(QStringLiteral("Änderung &speichern"));
            showMessage(QString(), false);
        });
}

// Leaves the correction and returns to a blank new exercise. Clearing m_edited is what switches
// save back; the folder for the sounds is kept.
void ExercisesTab::startNew()
{
    m_edited = {};
    m_editedWords.clear();
    setTableRows({});
    m_title->clear();
    m_mode->setText(QStringLiteral("<b>Neue Übung</b>"));
    m_save->setText(QStringLiteral("&Speichern"));
    showMessage(QString(), false);
}

// Stores a correction under the existing code. It refuses problems and a changed number of words,
// works out the differences and starts a job only when there are some.
void ExercisesTab::saveChange()
{
    const QList<QStringList> rows = draftRows();
    const WordDraft::Checked checked = WordDraft::check(rows);
    showProblems(checked.problems);
    if (!checked.problems.isEmpty())
        return;
    // Blank rows are not counted as words, so emptying one of ten rows leaves nine and is refused
    // here.
    if (checked.words.size() != m_editedWords.size()) {
        showMessage(QStringLiteral("Die Übung hat %1 Wörter; eine Änderung behält jedes Wort an "
                                   "seinem Platz (für andere Wörter eine neue Übung anlegen). Es "
                                   "wurde nichts gespeichert.")
                        .arg(m_editedWords.size()),
                    true);
        return;
    }
    ExerciseChange change = changeOf(m_editedWords, checked.words);
    change.title = m_title->text().trimmed();
    // The title is compared apart from the words, so a correction may consist of a new title
    // alone.
    change.titleChanges = change.title != m_edited.title;
    if (change.isEmpty()) {
        showMessage(QStringLiteral("Nichts zu ändern, alles ist schon so."), false);
        return;
    }
    // Copied because the finishing handler calls startNew, which clears m_edited, and still needs
    // the code afterwards.
    const ExerciseSummary exercise = m_edited;
    const QString folder =
        QDir(soundRoot())
            .filePath(QStringLiteral("Klänge-%1-Korrektur-%2")
                          .arg(exercise.code, QDateTime::currentDateTime().toString(
                                                  QStringLiteral("yyyy-MM-dd_hh-mm-ss"))));
    // The archive gets the folder's name with .tar added, so it lies beside the folder and not
    // inside it.
    const QString archive = folder + QStringLiteral(".tar");
    const DeskLogin login = m_login;
    m_job.start(
        QStringLiteral("Änderung wird gespeichert"),
        [login, exercise, change, folder, archive](JobControl&) {
            auto db = login.open();
            ExerciseCatalogue(*db).apply(exercise, change, folder, archive);
        },
        this,
        [this, exercise, change, folder](bool ok, bool, const QString& message) {
            if (!ok) {
                // The table and m_edited are untouched, so the correction can be saved again.
                showMessage(message, true);
                return;
            }
            const bool sounds =
                std::any_of(change.words.cbegin(), change.words.cend(),
                            [](const ExerciseChange::Word& w) { return w.soundsChange; });
            // Has to come before showMessage, because startNew clears the message.
            startNew();
            showMessage(QStringLiteral("Übung %1 geändert: %2 Wörter; Code, Wortnummern und "
                                       "Ergebnisse bleiben.%3")
                            .arg(exercise.code)
                            .arg(change.words.size())
                            .arg(sounds ? QStringLiteral(" Neue Klänge: %1 (das Archiv "
                                                         "daneben ersetzt die alten Klänge "
                                                         "dieser Wörter).")
                                              .arg(QDir::toNativeSeparators(folder))
                                        : QString()),
                        false);
            refresh();
            selectCode(exercise.code);
        },
        BackgroundJob::Writes);
}

void ExercisesTab::withdrawSelected()
{
    const ExerciseSummary chosen = selectedExercise();
    if (chosen.code.isEmpty()) {
        showMessage(QStringLiteral("Bitte zuerst eine Übung in der Liste wählen."), true);
        return;
    }
    // An exercise that is already withdrawn is reported before asking, so the teacher is not asked
    // about something without effect.
    if (chosen.withdrawnAt.isValid()) {
        showMessage(QStringLiteral("Übung %1 ist schon zurückgezogen.").arg(chosen.code), false);
        return;
    }
    if (DeskUi::ask(this, Questions::withdraw(chosen)) != DeskUi::Answer::Yes) {
        showMessage(QStringLiteral("Nichts geändert."), false);
        return;
    }
    setInUse(chosen, false);
}

// Mirror of withdrawSelected, but without a question.
void ExercisesTab::restoreSelected()
{
    const ExerciseSummary chosen = selectedExercise();
    if (chosen.code.isEmpty()) {
        showMessage(QStringLiteral("Bitte zuerst eine Übung in der Liste wählen (zurückgezogene "
                                   "zeigt „Alle zeigen“)."),
                    true);
        return;
    }
    if (!chosen.withdrawnAt.isValid()) {
        showMessage(QStringLiteral("Übung %1 ist nicht zurückgezogen.").arg(chosen.code), false);
        return;
    }
    setInUse(chosen, true);
}

// Withdraws or restores in the background and, once that has succeeded, puts the opposite step
// into the history so that it can be taken back.
void ExercisesTab::setInUse(const ExerciseSummary& exercise, bool inUse)
{
    const DeskLogin login = m_login;
    // The id and the code are copied by themselves because the function for undoing needs just the
    // id and the messages just the code.
    const int id = exercise.id;
    const QString code = exercise.code;
    m_job.start(
        inUse ? QStringLiteral("Übung wird wiederhergestellt")
              : QStringLiteral("Übung wird zurückgezogen"),
        [login, exercise, inUse](JobControl&) {
            auto db = login.open();
            ExerciseCatalogue catalogue(*db);
            if (inUse)
                catalogue.restore(exercise);
            else
                catalogue.withdraw(exercise);
        },
        this,
        [this, inUse, id, code](bool ok, bool, const QString& message) {
            if (!ok) {
                // Nothing is added to the history after a failure, so undo does not offer a step
                // that did not happen.
                showMessage(message, true);
                return;
            }
            // Taking it back reads the code's state anew, so that it never acts on a
            // list that has changed since.
            const auto back = [id, inUse](Database& db) {
                ExerciseCatalogue catalogue(db);
                // The list is asked for with withdrawn exercises included, otherwise one that has
                // just been withdrawn could not be found for restoring. An id that no longer
                // exists matches nothing, and the function does nothing.
                for (const ExerciseSummary& x : catalogue.list(true))
                    if (x.id == id) {
                        // Does the opposite of the original step: after a withdrawal inUse is
                        // false, so the exercise is restored. The function holds no widget and
                        // gets its database from the caller, so it can run in a job.
                        if (inUse)
                            catalogue.withdraw(x);
                        else
                            catalogue.restore(x);
                    }
            };
            if (inUse) {
                m_history.add(QStringLiteral("Übung %1 wiederhergestellt").arg(code), back);
                showMessage(QStringLiteral("Übung %1 wiederhergestellt: der Code gilt wieder, "
                                           "mit denselben Wörtern und Ergebnissen.")
                                .arg(code),
                            false);
            } else {
                m_history.add(QStringLiteral("Übung %1 zurückgezogen").arg(code), back);
                showMessage(QStringLiteral("Übung %1 zurückgezogen: die Schüler finden den Code "
                                           "nicht mehr; ihre Ergebnisse bleiben. „Rückgängig“ "
                                           "(Strg+Z) bringt ihn zurück.")
                                .arg(code),
                            false);
            }
            // Reads the list again so that the withdrawal date, or the row itself when withdrawn
            // exercises are hidden, matches the new state.
            refresh();
        },
        BackgroundJob::Writes);
}
