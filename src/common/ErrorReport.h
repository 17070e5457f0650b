#pragma once

#include <exception>
#include <functional>
#include <utility>

// A handler that may take an error before the standard report; true when it did.
// The shell sets one for errors that mean something to the whole window.
void setErrorInterceptor(std::function<bool(const std::exception&)> interceptor);

// Shows the standard error report for an error no handler caught: an error box
// titled "Lingotak" with the error's text (see standardErrorText).
void showErrorReport(const std::exception& error);
// The same for an error that is not a std::exception.
void showUnknownErrorReport();

// Wraps a handler so that an error ends it at the failing step and is shown as the
// standard error report; the program goes on. Used for every signal connection, so
// no exception has to travel through the toolkit's own frames.
template <typename Handler> auto guarded(Handler handler)
{
    return [handler = std::move(handler)]() {
        try {
            handler();
        } catch (const std::exception& e) {
            showErrorReport(e);
        } catch (...) {
            showUnknownErrorReport();
        }
    };
}
