#include "common/ErrorReport.h"

#include "common/MessageService.h"
#include "errors/ErrorText.h"

void showErrorReport(const std::exception& error)
{
    showError(standardErrorText(error));
}

void showUnknownErrorReport()
{
    showError(QStringLiteral("Unbekannter Fehler."));
}
