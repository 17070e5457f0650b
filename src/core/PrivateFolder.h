#pragma once

#include <QString>
#include <QStringList>

// A folder only this account may enter: base/steps[0]/steps[1]/..., each step made
// 0700 when missing, whatever the umask. Every step must be a real folder (not a
// link) owned by this user; the last one is set to 0700 when others may enter it.
// base and its missing parents are made 0700. Returns the folder, or an empty string
// with the reason in problem.
QString privateFolder(const QString& base, const QStringList& steps, QString& problem);
