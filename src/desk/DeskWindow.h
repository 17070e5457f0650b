#pragma once

#include "desk/DeskLogin.h"

#include <QMainWindow>
#include <QSet>

class BackgroundJob;
class ClassesTab;
class ExercisesTab;
class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;
class ReportsTab;

// The teachers' desk: exercises, classes and reports in three tabs, on the teachers'
// login. Long work shows in the status bar with a progress bar and a Cancel button.
// Size and place are kept between runs.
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
    QProgressBar* progress() const { return m_progress; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void loadTab(int index);

    DeskLogin m_login;
    QSet<int> m_loaded;
    BackgroundJob* m_job = nullptr;
    QTabWidget* m_tabs = nullptr;
    ExercisesTab* m_exercises = nullptr;
    ClassesTab* m_classes = nullptr;
    ReportsTab* m_reports = nullptr;
    QLabel* m_jobTitle = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_cancel = nullptr;
};
