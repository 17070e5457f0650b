/*
 * Builds the texts of error reports from any std::exception, using the richer fields of LtError
 * when the cast succeeds and what() or the runtime type otherwise.
 */
#include "errors/ErrorText.h"

#include "errors/LtError.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

QString withFullStop(const QString& text)
{
    // Compares code points: "!" (0x21) is below "." (0x2E) and stays bare, a letter gets the stop.
    if (text.isEmpty() || text.back().unicode() <= u'.')
        return text;
    return text + u'.';
}

QString errorMessage(const std::exception& error)
{
    if (auto lt = dynamic_cast<const LtError*>(&error))
        return lt->message();
    return QString::fromUtf8(error.what());
}

QString standardErrorText(const std::exception& error)
{
    QString text = errorMessage(error);
    if (auto lt = dynamic_cast<const LtError*>(&error); lt && !lt->inner().isEmpty())
        text = lt->inner();
    return withFullStop(text);
}

QString errorClassName(const std::exception& error)
{
    if (auto lt = dynamic_cast<const LtError*>(&error))
        return lt->className();
    int status = 0;
    const char* mangled = typeid(error).name();
    // The demangled name is allocated with malloc, so it must be released with free.
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
    return QString::fromUtf8(status == 0 && name ? name.get() : mangled);
}
