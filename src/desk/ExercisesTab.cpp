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
#include <QClipboard>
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

    // The codes there are. Listing, changing and withdrawing exercises belong to the
    // teachers' library; until it offers them the list stays empty and says so.
    auto* listBox = new QGroupBox(QStringLiteral("Vorhandene Übungen"), this);
    auto* listLayout = new QVBoxLayout(listBox);
    auto* search = named(new QLineEdit(listBox), QStringLiteral("Übungen durchsuchen"));
    m_codes = new QStandardItemModel(0, 4, this);
    m_codes->setHorizontalHeaderLabels({QStringLiteral("Code"), QStringLiteral("Titel"),
                                        QStringLiteral("Wörter"), QStringLiteral("Zuletzt geübt")});
    m_codeView = named(new QTableView(listBox), QStringLiteral("Liste der Übungen"));
    DeskUi::searchable(m_codes, search, m_codeView);
    m_codeView->horizontalHeader()->setStretchLastSection(true);
    m_codeView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_codeView->setMaximumHeight(140);
    auto* listButtons = new QHBoxLayout;
    auto* edit = named(new QPushButton(QStringLiteral("Ä&ndern …"), listBox),
                       QStringLiteral("Übung ändern"));
    auto* withdraw = named(new QPushButton(QStringLiteral("&Zurückziehen"), listBox),
                           QStringLiteral("Übung zurückziehen"));
    edit->setEnabled(false);
    withdraw->setEnabled(false);
    auto* later = new QLabel(QStringLiteral("Liste, Ändern und Zurückziehen folgen mit der "
                                            "nächsten Fassung der Verwaltung."),
                             listBox);
    later->setWordWrap(true);
    listButtons->addWidget(edit);
    listButtons->addWidget(withdraw);
    listButtons->addWidget(later, 1);
    listLayout->addWidget(search);
    listLayout->addWidget(m_codeView);
    listLayout->addLayout(listButtons);
    layout->addWidget(listBox);

    auto* newBox = new QGroupBox(QStringLiteral("Neue Übung"), this);
    auto* newLayout = new QVBoxLayout(newBox);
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
    auto* rootLabel = new QLabel(QStringLiteral("&Klänge in:"), newBox);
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
    m_listen = named(new QPushButton(QStringLiteral("Klänge &anhören"), newBox),
                     QStringLiteral("Klänge anhören"));
    m_save = named(new QPushButton(QStringLiteral("&Speichern"), newBox),
                   QStringLiteral("Übung speichern"));
    for (QPushButton* b : {paste, load, check, m_listen, m_save})
        buttons->addWidget(b);
    buttons->addStretch(1);
    newLayout->addLayout(buttons);
    layout->addWidget(newBox, 1);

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
    try {
        records = readCsvFile(path);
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
        checkWords();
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

bool ExercisesTab::checkWords()
{
    const WordDraft::Checked checked = WordDraft::check(tableRows());
    showProblems(checked.problems);
    m_sounds.clear();
    if (!checked.problems.isEmpty())
        return false;
    int w = 0;
    const QList<QStringList> rows = tableRows();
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
    const QList<NewWord> words = WordDraft::check(tableRows()).words;
    auto result = std::make_shared<QList<DeskActions::PreviewSound>>();
    auto* connection = new QObject(this);
    connect(&m_job, &BackgroundJob::finished, connection,
            [this, result, connection](bool ok, bool, const QString& message) {
                connection->deleteLater();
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
    if (!m_job.start(QStringLiteral("Klänge werden gesprochen"),
                     [words, result](JobControl& control) {
                         *result = DeskActions::speakPreview(words, control);
                     })) {
        delete connection;
        showMessage(QStringLiteral("Bitte warten, bis die laufende Arbeit fertig ist."), true);
    }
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
    if (!checkWords())
        return;
    const QList<NewWord> words = WordDraft::check(tableRows()).words;
    const QString title = m_title->text().trimmed();
    const QString root = soundRoot();
    auto made = std::make_shared<CreatedExercise>();
    auto* connection = new QObject(this);
    connect(&m_job, &BackgroundJob::finished, connection,
            [this, made, words, title, connection](bool ok, bool, const QString& message) {
                connection->deleteLater();
                if (!ok) {
                    showMessage(message + QStringLiteral("\nEs wurde nichts gespeichert."), true);
                    return;
                }
                showMessage(QStringLiteral("Gespeichert: %1").arg(made->code), false);
                delete m_codeDialog;
                m_codeDialog = new CodeDialog(made->code, title, words, made->soundFolder, this);
                m_codeDialog->setAttribute(Qt::WA_DeleteOnClose, false);
                m_codeDialog->open();
                emit saved(made->code);
            });
    const DeskLogin login = m_login;
    if (!m_job.start(
            QStringLiteral("Übung wird gespeichert"),
            [login, words, title, root, made](JobControl&) {
                auto db = login.open();
                *made = DeskActions::saveExercise(*db, words, title, root);
            },
            false)) {
        delete connection;
        showMessage(QStringLiteral("Bitte warten, bis die laufende Arbeit fertig ist."), true);
    }
}
