/*
 * Starts the program's real windows for a test, points them at the test database and verification
 * address before anything is shown, and records two login signals in fields the test can read.
 * Logging in goes through the visible controls, so the same path runs as for a user.
 */
#include "MainWindow.h"

#include "accounts/LoginController.h"
#include "support/MainControls.h"

#include <QApplication>
#include <QTest>

MainWindow::MainWindow(const ConnectionParams& db, const QString& markerFolder,
                       const QString& verifyBaseUrl)
    : startup(std::make_unique<Startup>(markerFolder))
{
    main().setRunFormShowOnFirstShow(false);
    main().ctx.ZConn.setParams(db);
    main().ctx.settings.VerifyBaseURL = verifyBaseUrl;
    // The download and the end of the program are noted instead of done.
    LoginController* controller = &login();
    // The null slot argument cuts every connection from this signal to the main window;
    // connections to other receivers stay.
    QObject::disconnect(controller, &LoginController::downloadOffered, &main(), nullptr);
    QObject::disconnect(controller, &LoginController::programMustEnd, &main(), nullptr);
    QObject::connect(controller, &LoginController::downloadOffered,
                     [this](const QUrl& url) { openedLinks.append(url.toString()); });
    QObject::connect(controller, &LoginController::programMustEnd, [this] { ++endRequests; });
    main().show();
    QApplication::setActiveWindow(&main());
}

MainWindow::~MainWindow() = default;

LoginController& MainWindow::login()
{
    return main().login();
}

void MainWindow::logIn(const QString& user, const QString& password)
{
    MainControls(main()).txtUserFirstName->setText(user);
    MainControls(main()).txtUserLastName->setText(password);
    QTest::mouseClick(MainControls(main()).btnLogin, Qt::LeftButton);
}
