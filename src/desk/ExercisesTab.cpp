#include "desk/ExercisesTab.h"

#include "admin/AdminError.h"
#include "admin/Csv.h"
#include "admin/GapRule.h"
#include "desk/BackgroundJob.h"
#include "desk/CodeDialog.h"
#include "desk/DeskLogin.h"
#include "desk/DeskUi.h"
#include "desk/WordDraft.h"
#include "errors/ErrorText.h"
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
constexpr int ProblemColumn = 8;

} // namespace

ExercisesTab::ExercisesTab(const DeskLogin& login, BackgroundJob& job, QWidget* parent)
    : QWidget(parent), m_login(login), m_job(job)
{
    auto* layout = new QVBoxLayout(this);

    auto* listBox = new QGroupBox(QStringLiteral("Vorhandene Übungen"), this);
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
    DeskUi::searchable(m_codes, search, m_codeView);
    m_codeView->horizontalHeader()->setStretchLastSection(true);
    m_codeView->verticalHeader()->hide();
    m_codeView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_codeView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_codeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* listButtons = new QHBoxLayout;
    auto* edit =
        named(new QPushButton(QStringLiteral("Ä&ndern"), listBox), QStringLiteral("Übung ändern"));
    auto* withdraw = named(new QPushButton(QStringLiteral("Zu&rückziehen"), listBox),
                           QStringLiteral("Übung zurückziehen"));
    auto* fresh = named(new QPushButton(QStringLiteral("Neue Übun&g"), listBox),
                        QStringLiteral("Neue Übung beginnen"));
    listButtons->addWidget(edit);
    listButtons->addWidget(withdraw);
    listButtons->addWidget(fresh);
    listButtons->addStretch(1);
    listLayout->addLayout(listTop);
    listLayout->addWidget(m_codeView, 1);
    listLayout->addLayout(listButtons);
    layout->addWidget(listBox, 2);
    connect(reload, &QPushButton::clicked, this, &ExercisesTab::refresh);
    connect(m_withdrawn, &QCheckBox::toggled, this, &ExercisesTab::refresh);
    connect(edit, &QPushButton::clicked, this, &ExercisesTab::editSelected);
    connect(m_codeView, &QTableView::activated, this, &ExercisesTab::editSelected);
    connect(withdraw, &QPushButton::clicked, this, &ExercisesTab::withdrawSelected);
    connect(fresh, &QPushButton::clicked, this, &ExercisesTab::startNew);

    auto* newBox = new QGroupBox(QStringLiteral("Wörter"), this);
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
    m_words = named(new QTableWidget(MaxWordsPerExercise, int(headers.size()), newBox),
                    QStringLiteral("Wörter der neuen Übung"));
    m_words->setHorizontalHeaderLabels(headers);
    m_words->horizontalHeader()->setStretchLastSection(true);
    m_words->setTabKeyNavigation(false); // Tab leaves the table; arrows move in it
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
    m_save = named(new QPushButton(QStringLiteral("&Speichern"), newBox),
                   QStringLiteral("Übung speichern"));
    for (QPushButton* b : {paste, load, check, m_listen, m_save})
        buttons->addWidget(b);
    buttons->addStretch(1);
    newLayout->addLayout(buttons);
    layout->addWidget(newBox, 3);

    connect(paste, &QPushButton::clicked, this,
            [this] { pasteRows(QApplication::clipboard()->text()); });
    auto* pasteKey = new QShortcut(QKeySequence::Paste, m_words);
    pasteKey->setContext(Qt::WidgetShortcut);
    connect(pasteKey, &QShortcut::activated, this,
            [this] { pasteRows(QApplication::clipboard()->text()); });
    connect(load, &QPushButton::clicked, this, &ExercisesTab::chooseList);
    connect(chooseRoot, &QPushButton::clicked, this, &ExercisesTab::chooseSoundRoot);
    connect(check, &QPushButton::clicked, this, &ExercisesTab::checkWords);
    connect(m_listen, &QPushButton::clicked, this, &ExercisesTab::previewSounds);
    connect(m_save, &QPushButton::clicked, this, &ExercisesTab::save);
    connect(m_words, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
        if (column == PatternColumn)
            play(row);
    });

    setTabOrder(search, m_withdrawn);
    setTabOrder(m_withdrawn, reload);
    setTabOrder(reload, m_codeView);
    setTabOrder(m_codeView, edit);
    setTabOrder(edit, withdraw);
    setTabOrder(withdraw, fresh);
    setTabOrder(fresh, m_title);
    setTabOrder(m_title, m_soundRoot);
    setTabOrder(m_soundRoot, chooseRoot);
    setTabOrder(chooseRoot, m_words);
    setTabOrder(m_words, paste);
    setTabOrder(paste, load);
    setTabOrder(load, check);
    setTabOrder(check, m_listen);
    setTabOrder(m_listen, m_save);
}

ExercisesTab::~ExercisesTab() = default;

void ExercisesTab::setSoundRoot(const QString& folder)
{
    m_soundRoot->setText(folder);
}

QString ExercisesTab::soundRoot() const
{
    return m_soundRoot->text().trimmed();
}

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
    const int firstColumn = std::clamp(m_words->currentColumn(), 0, PatternColumn - 1);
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

void ExercisesTab::loadList(const QString& path)
{
    QList<CsvRecord> records;
    QString notice;
    try {
        const CsvTable table = readCsvFile(path);
        records = table.records;
        notice = table.notice;
    } catch (const InputRejected& e) {
        showMessage(e.problems().join(u'\n'), true);
        return;
    }
    try {
        const QList<NewWord> words = parseWordList(records);
        QList<QStringList> rows;
        for (const NewWord& w : words)
            rows.append({w.german, w.english, w.beforeGerman, w.beforeEnglish, w.nextGerman,
                         w.nextEnglish, w.gapPattern});
        setTableRows(rows);
        if (checkWords() && !notice.isEmpty())
            showMessage(notice + u'\n' + m_message->text(), false);
    } catch (const InputRejected& e) {
        // The file as it is, each refusal beside the line it names.
        QList<QStringList> rows;
        for (const CsvRecord& rec : records)
            rows.append(rec.fields);
        setTableRows(rows);
        RowProblems shown;
        const RowProblems sorted = sortProblems(e.problems());
        shown.general = sorted.general;
        for (auto it = sorted.byLine.cbegin(); it != sorted.byLine.cend(); ++it) {
            int row = -1;
            for (int r = 0; r < records.size(); ++r)
                if (records.at(r).line == it.key())
                    row = r;
            if (row < 0)
                shown.general += it.value();
            else
                shown.byLine[WordDraft::lineOfRow(row)] = it.value();
        }
        showProblems(shown);
    }
}

QList<QStringList> ExercisesTab::draftRows() const
{
    // In a correction, a changed English word whose pattern was left as it was gets a
    // new pattern from the rule, as the tool does for a single corrected field.
    QList<QStringList> rows = tableRows();
    for (int r = 0; r < rows.size() && r < m_editedWords.size(); ++r) {
        const NewWord& before = m_editedWords.at(r).word;
        if (rows[r].value(1).trimmed() != before.english &&
            rows[r].value(6).trimmed() == before.gapPattern)
            rows[r][6].clear();
    }
    return rows;
}

bool ExercisesTab::checkWords()
{
    const WordDraft::Checked checked = WordDraft::check(draftRows());
    showProblems(checked.problems);
    m_sounds.clear();
    if (!checked.problems.isEmpty())
        return false;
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

void ExercisesTab::showProblems(const RowProblems& problems)
{
    for (int r = 0; r < m_words->rowCount(); ++r) {
        m_words->setItem(r, PatternColumn, nullptr);
        const QStringList own = problems.byLine.value(WordDraft::lineOfRow(r));
        if (own.isEmpty()) {
            m_words->setItem(r, ProblemColumn, nullptr);
            continue;
        }
        auto* item = new QTableWidgetItem(own.join(u'\n'));
        item->setForeground(Qt::darkRed);
        item->setToolTip(own.join(u'\n'));
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        m_words->setItem(r, ProblemColumn, item);
    }
    if (!problems.isEmpty()) {
        QStringList lines = problems.general;
        if (!problems.byLine.isEmpty())
            lines.prepend(QStringLiteral("%1 Zeilen abgelehnt (siehe Spalte „Prüfung“).")
                              .arg(problems.byLine.size()));
        lines.append(QStringLiteral("Es wurde nichts gespeichert."));
        showMessage(lines.join(u'\n'), true);
    }
    m_words->resizeRowsToContents();
}

void ExercisesTab::showMessage(const QString& text, bool error)
{
    m_message->setText(text);
    m_message->setStyleSheet(error ? QStringLiteral("color: darkred") : QString());
}

void ExercisesTab::previewSounds()
{
    if (!checkWords())
        return;
    const QList<NewWord> words = WordDraft::check(draftRows()).words;
    auto result = std::make_shared<QList<DeskActions::PreviewSound>>();
    const bool started = m_job.start(
        QStringLiteral("Klänge werden gesprochen"),
        [words, result](JobControl& control) {
            *result = DeskActions::speakPreview(words, control);
        },
        this,
        [this, result](bool ok, bool, const QString& message) {
            if (!ok) {
                showMessage(message, !message.isEmpty());
                return;
            }
            m_sounds = *result;
            showMessage(QStringLiteral("Die Klänge sind fertig: ein Doppelklick auf das "
                                       "Lückenbild spielt Wort und Satz."),
                        false);
            play(0);
        });
    if (!started)
        showMessage(QStringLiteral("Bitte warten, bis die laufende Arbeit fertig ist."), true);
}

void ExercisesTab::play(int row)
{
    if (row < 0 || row >= m_sounds.size())
        return;
    m_soundDir = std::make_unique<QTemporaryDir>();
    const QString file = m_soundDir->filePath(QStringLiteral("wort.mp3"));
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(m_sounds.at(row).word) < 0)
        return;
    out.close();
    if (!m_player) {
        m_player = new QMediaPlayer(this);
        m_audio = new QAudioOutput(this);
        m_player->setAudioOutput(m_audio);
    }
    m_player->setSource(QUrl::fromLocalFile(file));
    m_player->play();
}

void ExercisesTab::save()
{
    if (!m_edited.code.isEmpty()) {
        saveChange();
        return;
    }
    if (!checkWords())
        return;
    const QList<NewWord> words = WordDraft::check(draftRows()).words;
    const QString title = m_title->text().trimmed();
    const QString root = soundRoot();
    auto made = std::make_shared<CreatedExercise>();
    const DeskLogin login = m_login;
    const bool started = m_job.start(
        QStringLiteral("Übung wird gespeichert"),
        [login, words, title, root, made](JobControl&) {
            auto db = login.open();
            *made = DeskActions::saveExercise(*db, words, title, root);
        },
        this,
        [this, made, words, title](bool ok, bool, const QString& message) {
            if (!ok) {
                showMessage(message, true);
                return;
            }
            showMessage(QStringLiteral("Gespeichert: %1").arg(made->code), false);
            delete m_codeDialog;
            m_codeDialog = new CodeDialog(made->code, title, words, made->soundFolder, this);
            m_codeDialog->setAttribute(Qt::WA_DeleteOnClose, false);
            m_codeDialog->open();
            refresh();
            emit saved(made->code);
        },
        BackgroundJob::Writes);
    if (!started)
        showMessage(QStringLiteral("Bitte warten, bis die laufende Arbeit fertig ist."), true);
}

void ExercisesTab::refresh()
{
    const QString selected = selectedExercise().code;
    try {
        m_list = ExerciseCatalogue(m_login.shared()).list(m_withdrawn->isChecked());
    } catch (const std::exception& e) {
        showMessage(standardErrorText(e), true);
        return;
    }
    m_codes->removeRows(0, m_codes->rowCount());
    for (int i = 0; i < m_list.size(); ++i) {
        const ExerciseSummary& x = m_list.at(i);
        auto* code = new QStandardItem(x.code);
        code->setData(i, Qt::UserRole + 1);
        auto* words = new QStandardItem;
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
    if (!selected.isEmpty())
        selectCode(selected);
}

void ExercisesTab::selectCode(const QString& code)
{
    QAbstractItemModel* model = m_codeView->model();
    for (int r = 0; r < model->rowCount(); ++r)
        if (model->index(r, 0).data().toString() == code) {
            m_codeView->selectRow(r);
            return;
        }
}

ExerciseSummary ExercisesTab::selectedExercise() const
{
    if (!m_codeView->selectionModel())
        return {};
    const QModelIndexList rows = m_codeView->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return {};
    auto* proxy = qobject_cast<QSortFilterProxyModel*>(m_codeView->model());
    const int i =
        proxy->mapToSource(rows.first()).siblingAtColumn(0).data(Qt::UserRole + 1).toInt();
    return i >= 0 && i < m_list.size() ? m_list.at(i) : ExerciseSummary();
}

void ExercisesTab::editSelected()
{
    const ExerciseSummary chosen = selectedExercise();
    if (chosen.code.isEmpty()) {
        showMessage(QStringLiteral("Bitte zuerst eine Übung in der Liste wählen."), true);
        return;
    }
    try {
        m_editedWords = ExerciseCatalogue(m_login.shared()).words(chosen.id);
    } catch (const std::exception& e) {
        showMessage(standardErrorText(e), true);
        return;
    }
    m_edited = chosen;
    QList<QStringList> rows;
    for (const StoredWord& s : m_editedWords)
        rows.append({s.word.german, s.word.english, s.word.beforeGerman, s.word.beforeEnglish,
                     s.word.nextGerman, s.word.nextEnglish, s.word.gapPattern});
    setTableRows(rows);
    m_words->setRowCount(int(rows.size())); // a correction keeps every word at its place
    m_title->setText(chosen.title);
    m_mode->setText(QStringLiteral("<b>Übung %1 ändern</b> – Code, Wortnummern und Ergebnisse "
                                   "bleiben; geänderte Wörter bekommen neue Klänge.")
                        .arg(chosen.code.toHtmlEscaped()));
    m_save->setText(QStringLiteral("Änderung &speichern"));
    showMessage(QString(), false);
}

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

void ExercisesTab::saveChange()
{
    const QList<QStringList> rows = draftRows();
    const WordDraft::Checked checked = WordDraft::check(rows);
    showProblems(checked.problems);
    if (!checked.problems.isEmpty())
        return;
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
    change.titleChanges = change.title != m_edited.title;
    if (change.isEmpty()) {
        showMessage(QStringLiteral("Nichts zu ändern, alles ist schon so."), false);
        return;
    }
    const ExerciseSummary exercise = m_edited;
    const QString folder =
        QDir(soundRoot())
            .filePath(QStringLiteral("Klänge-%1-Korrektur-%2")
                          .arg(exercise.code, QDateTime::currentDateTime().toString(
                                                  QStringLiteral("yyyy-MM-dd_hh-mm-ss"))));
    const QString archive = folder + QStringLiteral(".tar");
    const DeskLogin login = m_login;
    const bool started = m_job.start(
        QStringLiteral("Änderung wird gespeichert"),
        [login, exercise, change, folder, archive](JobControl&) {
            auto db = login.open();
            ExerciseCatalogue(*db).apply(exercise, change, folder, archive);
        },
        this,
        [this, exercise, change, folder](bool ok, bool, const QString& message) {
            if (!ok) {
                showMessage(message, true);
                return;
            }
            const bool sounds =
                std::any_of(change.words.cbegin(), change.words.cend(),
                            [](const ExerciseChange::Word& w) { return w.soundsChange; });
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
    if (!started)
        showMessage(QStringLiteral("Bitte warten, bis die laufende Arbeit fertig ist."), true);
}

void ExercisesTab::withdrawSelected()
{
    const ExerciseSummary chosen = selectedExercise();
    if (chosen.code.isEmpty()) {
        showMessage(QStringLiteral("Bitte zuerst eine Übung in der Liste wählen."), true);
        return;
    }
    try {
        const bool done = ExerciseCatalogue(m_login.shared()).withdraw(chosen);
        showMessage(done ? QStringLiteral("Übung %1 zurückgezogen: die Schüler finden den Code "
                                          "nicht mehr; ihre Ergebnisse bleiben.")
                               .arg(chosen.code)
                         : QStringLiteral("Übung %1 war schon zurückgezogen.").arg(chosen.code),
                    false);
    } catch (const std::exception& e) {
        showMessage(standardErrorText(e), true);
    }
    refresh();
}
