#include "desk/DeskWindow.h"

#include "desk/BackgroundJob.h"
#include "desk/ClassesTab.h"
#include "desk/DeskUi.h"
#include "desk/ExercisesTab.h"
#include "desk/ReportsTab.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

using DeskUi::named;

DeskWindow::DeskWindow(const QString& configPath, QWidget* parent)
    : QMainWindow(parent), m_login(configPath), m_job(new BackgroundJob(this))
{
    setWindowTitle(QStringLiteral("Lingotak für Lehrkräfte"));
    m_tabs = named(new QTabWidget(this), QStringLiteral("Bereiche"));
    m_exercises = new ExercisesTab(m_login, *m_job, m_tabs);
    m_classes = new ClassesTab(m_login, *m_job, m_tabs);
    m_reports = new ReportsTab(m_login, *m_job, m_tabs);
    m_tabs->addTab(m_exercises, QStringLiteral("Ü&bungen"));
    m_tabs->addTab(m_classes, QStringLiteral("&Klassen"));
    m_tabs->addTab(m_reports, QStringLiteral("Aus&wertung"));
    setCentralWidget(m_tabs);

    auto* file = menuBar()->addMenu(QStringLiteral("&Datei"));
    QAction* quit = file->addAction(QStringLiteral("&Beenden"), this, &QWidget::close);
    quit->setShortcut(QKeySequence::Quit);
    auto* view = menuBar()->addMenu(QStringLiteral("&Ansicht"));
    const QStringList names{QStringLiteral("Übungen"), QStringLiteral("Klassen"),
                            QStringLiteral("Auswertung")};
    for (int i = 0; i < names.size(); ++i) {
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
        m_progress->setRange(0, 0);
        m_jobTitle->show();
        m_progress->show();
        m_cancel->setVisible(cancellable);
    });
    connect(m_job, &BackgroundJob::progressed, this, [this](int done, int total) {
        m_progress->setRange(0, total);
        m_progress->setValue(done);
    });
    connect(m_job, &BackgroundJob::finished, this, [this] {
        m_jobTitle->hide();
        m_progress->hide();
        m_cancel->hide();
    });

    // Each tab reads its lists when it is first shown, and again on "Neu laden".
    connect(m_tabs, &QTabWidget::currentChanged, this, &DeskWindow::loadTab);
    QTimer::singleShot(0, this, [this] { loadTab(m_tabs->currentIndex()); });

    resize(1000, 720);
    QSettings settings;
    restoreGeometry(settings.value(QStringLiteral("Lehrkraefte/Fenster")).toByteArray());
    m_tabs->setCurrentIndex(settings.value(QStringLiteral("Lehrkraefte/Bereich"), 0).toInt());
}

DeskWindow::~DeskWindow() = default;

void DeskWindow::loadTab(int index)
{
    if (m_loaded.contains(index))
        return;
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
    QSettings settings;
    settings.setValue(QStringLiteral("Lehrkraefte/Fenster"), saveGeometry());
    settings.setValue(QStringLiteral("Lehrkraefte/Bereich"), m_tabs->currentIndex());
    QMainWindow::closeEvent(event);
}
