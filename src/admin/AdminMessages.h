#pragma once

#include <QString>
#include <exception>

// What went wrong in a teacher's work, in German, for lingotak-admin and the desk
// alike: refused input with every problem, a login that lacks the teachers' rights
// (SQLSTATE 42501) explained with the settings file to fix, a COMMIT whose answer was
// lost, and anything else by its standard text. writes: the work was to change the
// database; when it surely stored nothing the text says so.
QString adminErrorText(const std::exception& error, const QString& configPath, bool writes);
