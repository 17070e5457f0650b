#include "shell/LingotakApplication.h"
#include "shell/Startup.h"
#include "shell/TfrmZorvUserMain.h"

int main(int argc, char** argv)
{
    LingotakApplication app(argc, argv);
    Windows windows;
    windows.main().showMaximized();
    return app.exec();
}
