/*
 * Offers an error to the interceptor first and shows the error box when none is set or it
 * declines. Errors of unknown type go straight to the box.
 */
#include "common/ErrorReport.h"

#include "common/MessageService.h"
#include "errors/ErrorText.h"

namespace {

std::function<bool(const std::exception&)>& interceptor()
{
    // Made on first use, so setting a handler does not depend on the order in which static objects
    // are initialised.
    static std::function<bool(const std::exception&)> handler;
    return handler;
}

} // namespace

void setErrorInterceptor(std::function<bool(const std::exception&)> handler)
{
    interceptor() = std::move(handler);
}

void showErrorReport(const std::exception& error)
{
    // The first test matters: calling an empty std::function would throw.
    if (interceptor() && interceptor()(error))
        return;
    showError(standardErrorText(error));
}

void showUnknownErrorReport()
{
    showError(QStringLiteral("Unbekannter Fehler."));
}
