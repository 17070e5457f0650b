/*
 * Starts the program: the application object is built first, because applicationDirPath() needs
 * it, and outlives the start-up object.
 */
#include "shell/LingotakApplication.h"
#include "shell/Startup.h"
#include "shell/TfrmZorvUserMain.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    LingotakApplication app(argc, argv);
    Startup startup({}, QCoreApplication::applicationDirPath());
    startup.mainWindow().showMaximized();
    return app.exec();
}
