#include "shell/LingotakApplication.h"

#include "common/ErrorReport.h"

LingotakApplication::LingotakApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    // Only the name: a display name would be appended to every window caption.
    setApplicationName(QStringLiteral("Lingotak"));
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
