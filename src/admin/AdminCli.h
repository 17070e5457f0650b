#pragma once

#include <QStringList>
#include <QTextStream>

// The command line of lingotak-admin: parses args (without the program name), runs
// the subcommand and writes its German messages. Returns the exit code: 0 done,
// 1 input refused or not found, 2 wrong call, 3 configuration or database failed.
int runAdmin(const QStringList& args, QTextStream& out, QTextStream& err);
