#include "shell/LingotakApplication.h"

#include "common/ErrorReport.h"

LingotakApplication::LingotakApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Lingotak"));
    setApplicationDisplayName(QStringLiteral("Lingotak"));
}

bool LingotakApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        showErrorReport(e);
    } catch (...) {
        showUnknownErrorReport();
    }
    return false;
}
