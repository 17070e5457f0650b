/*
 * Hands the command line, without the program name, to runAdmin() and returns its result as the
 * exit code.
 */
#include "admin/AdminCli.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    return runAdmin(app.arguments().mid(1), out, err);
}
