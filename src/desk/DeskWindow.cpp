/*
 * Assembles the main window and links its parts through signals. The tabs share one BackgroundJob,
 * whose started, progressed and idle signals drive the status bar, and the first two tabs also
 * share one ChangeHistory, whose changed signal rebuilds the undo menu. A tab's lists are read
 * when it is first shown, tracked in m_loaded. Undoing runs the stored function of a change as a
 * job on a new connection and, once it has succeeded, marks the entry and refreshes the tabs.
 */
#include "desk/DeskWindow.h"

#include "desk/BackgroundJob.h"
#include "desk/ChangeHistory.h"
#include "desk/ClassesTab.h"
#include "desk/DeskUi.h"
#include "desk/ExercisesTab.h"
#include "desk/Questions.h"
#include "desk/ReportsTab.h"
#include "store/Database.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

using DeskUi::named;

// m_login has to be declared before m_job in the class, because members are initialised in that
// order and the job is given the login's path.
DeskWindow::DeskWindow(const QString& configPath, QWidget* parent)
    : QMainWindow(parent), m_login(configPath), m_job(new BackgroundJob(m_login.path(), this)),
      m_history(new ChangeHistory(this))
{
    setWindowTitle(QStringLiteral("Lingotak für Lehrkräfte"));
    m_tabs = named(new QTabWidget(this), QStringLiteral("Bereiche"));
    m_exercises = new ExercisesTab(m_login, *m_job, *m_history, m_tabs);
    m_classes = new ClassesTab(m_login, *m_job, *m_history, m_tabs);
    m_reports = new ReportsTab(m_login, *m_job, m_tabs);
    m_tabs->addTab(m_exercises, QStringLiteral("Ü&bungen"));
    m_tabs->addTab(m_classes, QStringLiteral("&Klassen"));
    m_tabs->addTab(m_reports, QStringLiteral("Aus&wertung"));
    setCentralWidget(m_tabs);

    auto* file = menuBar()->addMenu(QStringLiteral("&Datei"));
    QAction* quit = file->addAction(QStringLiteral("&Beenden"), this, &QWidget::close);
    quit->setShortcut(QKeySequence::Quit);
    auto* edit = menuBar()->addMenu(QStringLiteral("&Bearbeiten"));
    m_undo = edit->addAction(QStringLiteral("&Rückgängig"), this, &DeskWindow::undoLast);
    m_undo->setObjectName(QStringLiteral("Rückgängig"));
    m_undo->setShortcut(QKeySequence::Undo);
    m_historyMenu = edit->addMenu(QStringLiteral("&Letzte Änderungen"));
    connect(m_history, &ChangeHistory::changed, this, &DeskWindow::showHistory);
    // Called once by hand, since an empty history has not sent changed yet and the undo action has
    // to start disabled.
    showHistory();
    auto* view = menuBar()->addMenu(QStringLiteral("&Ansicht"));
    const QStringList names{QStringLiteral("Übungen"), QStringLiteral("Klassen"),
                            QStringLiteral("Auswertung")};
    for (int i = 0; i < names.size(); ++i) {
        // The index i is the tab's position, so these names have to follow the order of the addTab
        // calls above; loadTab relies on the same order. The shortcut adds i to the key code of 1,
        // which gives Ctrl+3 for the third tab.
        QAction* a = view->addAction(names.at(i), this, [this, i] { m_tabs->setCurrentIndex(i); });
        a->setShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + i)));
    }

    m_jobTitle = named(new QLabel(this), QStringLiteral("Laufende Arbeit"));
    m_progress = named(new QProgressBar(this), QStringLiteral("Fortschritt"));
    m_progress->setMaximumWidth(220);
    m_cancel = named(new QPushButton(QStringLiteral("Abbrechen"), this),
                     QStringLiteral("Laufende Arbeit abbrechen"));
    m_cancel->setShortcut(QKeySequence(Qt::Key_Escape));
    for (QWidget* w : std::initializer_list<QWidget*>{m_jobTitle, m_progress, m_cancel}) {
        statusBar()->addPermanentWidget(w);
        w->hide();
    }
    statusBar()->showMessage(
        QStringLiteral("Einstellungen: %1").arg(QDir::toNativeSeparators(m_login.path())));
    connect(m_cancel, &QPushButton::clicked, m_job, &BackgroundJob::cancel);
    connect(m_job, &BackgroundJob::started, this, [this](const QString& title, bool cancellable) {
        m_jobTitle->setText(title + QStringLiteral(" …"));
        // A range of 0 to 0 shows a busy bar without a percentage until the job reports its first
        // progress.
        m_progress->setRange(0, 0);
        m_jobTitle->show();
        m_progress->show();
        m_cancel->setVisible(cancellable);
    });
    connect(m_job, &BackgroundJob::progressed, this, [this](int done, int total) {
        m_progress->setRange(0, total);
        m_progress->setValue(done);
    });
    connect(m_job, &BackgroundJob::idle, this, [this] {
        m_jobTitle->hide();
        m_progress->hide();
        m_cancel->hide();
    });

    connect(m_classes, &ClassesTab::classesChanged, m_reports, &ReportsTab::refreshClasses);

    // Each tab reads its lists when it is first shown, and again on "Neu laden".
    connect(m_tabs, &QTabWidget::currentChanged, this, &DeskWindow::loadTab);
    // Waits for the event loop, so the constructor has finished and the saved tab is already
    // restored. If restoring changed the tab, currentChanged has loaded it and m_loaded makes this
    // call do nothing; if the first tab stayed current, this call loads it.
    QTimer::singleShot(0, this, [this] { loadTab(m_tabs->currentIndex()); });

    // Room for a class of 30 and a full word table; smaller screens get most of theirs.
    QSize size(1200, 900);
    // Width and height are limited separately: on a screen with 1366 by 768 available, 90 percent
    // is about 1229 by 691, so the window becomes 1200 by 691.
    if (const QScreen* screen = this->screen())
        size = size.boundedTo(screen->availableSize() * 0.9);
    resize(size);
    QSettings settings;
    // Comes after resize so that a saved geometry wins. On the first run the value is empty,
    // restoreGeometry does nothing and the size above stays.
    restoreGeometry(settings.value(QStringLiteral("Lehrkraefte/Fenster")).toByteArray());
    m_tabs->setCurrentIndex(settings.value(QStringLiteral("Lehrkraefte/Bereich"), 0).toInt());
}

DeskWindow::~DeskWindow() = default;

void DeskWindow::showHistory()
{
    // Null when nothing can be taken back; the action is then disabled and loses the name of the
    // change.
    const ChangeHistory::Change* last = m_history->lastUndoable();
    m_undo->setEnabled(last != nullptr);
    m_undo->setText(last ? QStringLiteral("&Rückgängig: %1").arg(last->text)
                         : QStringLiteral("&Rückgängig"));
    // The menu is rebuilt from nothing on each change of the history. Clearing it also deletes the
    // old actions together with their connections.
    m_historyMenu->clear();
    const QList<ChangeHistory::Change>& changes = m_history->changes();
    m_historyMenu->setEnabled(!changes.isEmpty());
    // Walks the list from its end. Entries that cannot be undone stay visible but disabled, so the
    // menu is also a record of the session.
    for (auto it = changes.crbegin(); it != changes.crend(); ++it) {
        QString text =
            QStringLiteral("%1  %2").arg(it->at.toString(QStringLiteral("hh:mm")), it->text);
        if (it->undone)
            text += QStringLiteral(" (zurückgenommen)");
        QAction* a = m_historyMenu->addAction(text);
        a->setEnabled(it->canUndo());
        a->setToolTip(it->canUndo() ? QStringLiteral("Zurücknehmen")
                                    : QStringLiteral("Kann nicht zurückgenommen werden"));
        // The action keeps the id rather than the iterator, and undo looks the entry up again when
        // it is clicked.
        const int id = it->id;
        connect(a, &QAction::triggered, this, [this, id] { undo(id); });
    }
}

void DeskWindow::undoLast()
{
    if (const ChangeHistory::Change* last = m_history->lastUndoable())
        undo(last->id);
}

void DeskWindow::undo(int changeId)
{
    // The entry may be gone or already undone when this is called, so both are checked before the
    // question is asked.
    const ChangeHistory::Change* change = m_history->find(changeId);
    if (!change || !change->canUndo())
        return;
    if (DeskUi::ask(this, Questions::undo(change->text)) != DeskUi::Answer::Yes)
        return;
    // The job and its finishing handler work on copies, so neither needs the history entry or this
    // window's login while the work runs.
    const ChangeHistory::Undo back = change->undo;
    const QString text = change->text;
    const DeskLogin login = m_login;
    m_job->start(
        QStringLiteral("Änderung wird zurückgenommen"),
        [login, back](JobControl&) {
            auto db = login.open();
            back(*db);
        },
        this,
        [this, changeId, text](bool ok, bool, const QString& message) {
            // After a failure the entry is not marked, so it can be tried again.
            if (!ok) {
                statusBar()->showMessage(message);
                return;
            }
            m_history->markUndone(changeId);
            statusBar()->showMessage(QStringLiteral("Zurückgenommen: %1").arg(text));
            // The change may concern exercises or classes, and which one is not known here, so the
            // lists of the three tabs are read again.
            m_exercises->refresh();
            m_classes->refresh();
            m_reports->refreshClasses();
        },
        BackgroundJob::Writes);
}

void DeskWindow::loadTab(int index)
{
    if (m_loaded.contains(index))
        return;
    // Marked before the read starts, so returning to the tab meanwhile does not start a second
    // one. A failed read is not repeated by switching tabs either.
    m_loaded.insert(index);
    if (index == 0)
        m_exercises->refresh();
    else if (index == 1)
        m_classes->refresh();
    else if (index == 2)
        m_reports->refreshClasses();
}

void DeskWindow::closeEvent(QCloseEvent* event)
{
    // Keys and value types have to match those read at the end of the constructor.
    QSettings settings;
    settings.setValue(QStringLiteral("Lehrkraefte/Fenster"), saveGeometry());
    settings.setValue(QStringLiteral("Lehrkraefte/Bereich"), m_tabs->currentIndex());
    QMainWindow::closeEvent(event);
}
