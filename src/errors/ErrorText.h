#pragma once

#include <QString>
#include <exception>

// Text of the standard error report: the inner error's text when there is one,
// otherwise the error's own, ending in a full stop unless it already ends in one
// or in a character below it (blank, "!", ")", ",", ...).
QString standardErrorText(const std::exception& error);
QString withFullStop(const QString& text);

// Name of the error's type, as the "Exception class name = " messages show it.
QString errorClassName(const std::exception& error);
// The error's own text (not the inner one), as the "Exception message = " lines show it.
QString errorMessage(const std::exception& error);
