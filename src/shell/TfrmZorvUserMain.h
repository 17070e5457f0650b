#pragma once

#include "shell/AppContext.h"

#include <QWidget>
#include <memory>

namespace Ui {
class TfrmZorvUserMain;
}

class Connection;
class ContactController;
class ExerciseSelection;
class QLabel;
class QPushButton;
class LoginController;
class PracticeRecords;
class QtMp3Player;
class SingleInstanceMarker;
struct LocalStorage;

// The main window: owns the sound player and the session, carries the login, code,
// statistics and contact boxes and wires what one box's events mean for the others.
// When it is first shown it reports what the start-up's configuration and connection
// found (and starts them, unless the start-up already has).
class TfrmZorvUserMain : public QWidget
{
    Q_OBJECT
public:
    // db and connection: the program's connection and its start-up; local: what the
    // run keeps on this computer (the main window takes the marker and the outbox).
    TfrmZorvUserMain(Database& db, Connection& connection, LocalStorage local,
                     QWidget* parent = nullptr);
    ~TfrmZorvUserMain() override;

    AppContext ctx;

    LoginController& login() { return *m_login; }
    ExerciseSelection& exerciseSelection() { return *m_exercise; }

    // Reports what config.xml held, lets the connection's tries (Connection::MaxAttempts,
    // aside from the window) go on and finds the sound folder.
    void FormShow();
    void ABtnBeendenClick();
    void PicQTXClick();
    void AdvGDIPPicture1Click();

    // Failed tries of the start-up's connection (at most Connection::MaxAttempts),
    // whether they still run, and whether the program was told to end.
    int failedConnectAttempts() const;
    bool connecting() const;
    bool terminationRequested() const { return m_terminationRequested; }
    // Whether showing the window for the first time runs FormShow (tests turn it off).
    void setRunFormShowOnFirstShow(bool run) { m_runFormShowOnShow = run; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate(LocalStorage local);
    // What the login, code and contact boxes tell each other, through this window.
    void wireBoxes();
    void terminateApplication();
    // Whether the program may end now: records that only memory holds are tried once
    // more, and the pupil is asked before they are lost.
    bool mayEnd();
    // The start-up's tries have ended.
    void connected(bool open);
    // Tells the pupil that a click waits for the connection.
    void holdWhileConnecting();
    void showConnectingNotice();
    // Tells the user, once per run, that practice records are not kept locally.
    void reportLocalDataProblem(const QString& problem);

    Ui::TfrmZorvUserMain* ui;
    Connection& m_connection;
    QLabel* m_connectingNotice = nullptr;
    QPushButton* m_cancelConnecting = nullptr;
    // How long the start-up's tries waited in vain, for the message of the click that
    // waited for them; empty otherwise.
    QString m_startupWait;
    std::unique_ptr<SingleInstanceMarker> m_marker;
    QtMp3Player* m_player = nullptr;
    LoginController* m_login = nullptr;
    ExerciseSelection* m_exercise = nullptr;
    ContactController* m_contact = nullptr;
    PracticeRecords* m_records = nullptr;
    bool m_shownOnce = false;
    bool m_runFormShowOnShow = true;
    bool m_terminationRequested = false;
    // The pupil has agreed to end (Beenden), also at the price of records in memory.
    bool m_endConfirmed = false;
    bool m_localDataProblemShown = false;
    bool m_connectionSettled = false;
};

extern TfrmZorvUserMain* frmZorvUserMain;
