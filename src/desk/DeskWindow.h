#pragma once

#include "desk/DeskLogin.h"

#include <QMainWindow>
#include <QSet>

class BackgroundJob;
class ChangeHistory;
class ClassesTab;
class QAction;
class QMenu;
class ExercisesTab;
class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;
class ReportsTab;

// The teachers' desk: exercises, classes and reports in three tabs, on the teachers'
// login. Database work and long work show in the status bar with a progress bar and a
// Cancel button. The session's changes are listed under "Bearbeiten", with "Rückgängig"
// where a change can be taken back. Size and place are kept between runs.
class DeskWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit DeskWindow(const QString& configPath = {}, QWidget* parent = nullptr);
    ~DeskWindow() override;

    ExercisesTab* exercises() const { return m_exercises; }
    ClassesTab* classes() const { return m_classes; }
    ReportsTab* reports() const { return m_reports; }
    QTabWidget* tabs() const { return m_tabs; }
    BackgroundJob* job() const { return m_job; }
    ChangeHistory* history() const { return m_history; }

public slots:
    // Takes back the newest change of this session that can be taken back, after asking.
    void undoLast();
    void undo(int changeId);
    QProgressBar* progress() const { return m_progress; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void loadTab(int index);
    void showHistory();

    DeskLogin m_login;
    QSet<int> m_loaded;
    BackgroundJob* m_job = nullptr;
    ChangeHistory* m_history = nullptr;
    QAction* m_undo = nullptr;
    QMenu* m_historyMenu = nullptr;
    QTabWidget* m_tabs = nullptr;
    ExercisesTab* m_exercises = nullptr;
    ClassesTab* m_classes = nullptr;
    ReportsTab* m_reports = nullptr;
    QLabel* m_jobTitle = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_cancel = nullptr;
};
