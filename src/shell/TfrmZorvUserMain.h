#pragma once

#include "shell/AppContext.h"

#include <QWidget>
#include <memory>

namespace Ui {
class TfrmZorvUserMain;
}

class ContactController;
class ExerciseSelection;
class LoginController;
class PracticeRecords;
class QtMp3Player;
class SingleInstanceMarker;

// The main window: owns the connection, the sound player and the session, carries
// the login, code, statistics and contact boxes and wires what one box's events mean
// for the others, and reads the configuration when it is first shown.
class TfrmZorvUserMain : public QWidget
{
    Q_OBJECT
public:
    // localFolder: a folder for the single-instance marker and, below it in "data", the
    // local data (tests use their own); empty for the user's standard places.
    explicit TfrmZorvUserMain(QWidget* parent = nullptr, const QString& localFolder = {});
    ~TfrmZorvUserMain() override;

    AppContext ctx;

    LoginController& login() { return *m_login; }
    ExerciseSelection& exerciseSelection() { return *m_exercise; }

    // Reads config.xml, opens the connection (up to 20 attempts) and finds the sound folder.
    void FormShow();
    void ABtnBeendenClick();
    void PicQTXClick();
    void AdvGDIPPicture1Click();

    static constexpr int MaxConnectAttempts = 20;
    // Failed attempts of the last connection loop, and whether the program was told to end.
    int failedConnectAttempts() const { return m_failedAttempts; }
    bool terminationRequested() const { return m_terminationRequested; }
    // Whether showing the window for the first time runs FormShow (tests turn it off).
    void setRunFormShowOnFirstShow(bool run) { m_runFormShowOnShow = run; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate(const QString& localFolder);
    // What the login, code and contact boxes tell each other, through this window.
    void wireBoxes();
    void terminateApplication();
    void connectDatabase();
    // Tells the user, once per run, that practice records are not kept locally.
    void reportLocalDataProblem(const QString& problem);

    Ui::TfrmZorvUserMain* ui;
    std::unique_ptr<SingleInstanceMarker> m_marker;
    QtMp3Player* m_player = nullptr;
    LoginController* m_login = nullptr;
    ExerciseSelection* m_exercise = nullptr;
    ContactController* m_contact = nullptr;
    PracticeRecords* m_records = nullptr;
    bool m_shownOnce = false;
    bool m_runFormShowOnShow = true;
    bool m_terminationRequested = false;
    bool m_localDataProblemShown = false;
    int m_failedAttempts = 0;
};

extern TfrmZorvUserMain* frmZorvUserMain;
