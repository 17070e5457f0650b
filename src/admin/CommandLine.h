#pragma once

#include "errors/LtError.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <QStringList>

// A call that does not fit the command: exit code 2 and a hint to --help.
class UsageError : public LtError
{
public:
    using LtError::LtError;
    QString className() const override { return QStringLiteral("UsageError"); }
};

// The parsed command line of lingotak-admin: words in order, options by name
// ("--name value" or "--name=value"), switches ("--probe") by name.
struct Call
{
    QStringList words;
    QHash<QString, QString> options;
    QSet<QString> switches;
    bool help = false;

    bool has(const QString& name) const { return options.contains(name); }
    QString option(const QString& name, const QString& fallback = {}) const
    {
        return options.value(name, fallback);
    }
    bool isOn(const QString& name) const { return switches.contains(name); }
};

// Parses the arguments (without the program name). Throws UsageError for an unknown
// option, a missing value or an option given twice.
Call parseCommandLine(const QStringList& args);

// Throws UsageError when the call has an option or switch that is not in names
// (--config is always allowed).
void allowOnly(const Call& call, const QStringList& names);

// The words after the command and its verb, at least min and at most max of them;
// throws UsageError with usage otherwise.
QStringList arguments(const Call& call, int skip, int min, int max, const QString& usage);

// The date of a --von/--bis option (TT.MM.JJJJ or JJJJ-MM-TT), invalid when absent.
QDate dateOption(const Call& call, const QString& name);
