#pragma once

// The real main window for the tests of the session start, which runs inside it.
#include "shell/Startup.h"
#include "shell/TfrmZorvUserMain.h"
#include "store/Database.h"

#include <QStringList>
#include <memory>

class LoginController;

// The program's windows with the main window shown and active, on the test database.
struct MainWindow
{
    MainWindow(const ConnectionParams& db, const QString& markerFolder,
               const QString& verifyBaseUrl = {});
    ~MainWindow();

    std::unique_ptr<Startup> startup;
    TfrmZorvUserMain& main() { return startup->mainWindow(); }
    Session& session() { return main().ctx.session; }
    LoginController& login();
    // Types both entries (replacing what was there) and clicks Login.
    void logIn(const QString& user, const QString& password);
    // The session start's download links and ends of the program, noted instead of done.
    QStringList openedLinks;
    int endRequests = 0;
};
