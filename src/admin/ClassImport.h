#pragma once

#include "admin/ClassList.h"

#include <QList>
#include <QString>

class Database;

// Pupils of a list that names no class are of the class the file's name gives
// ("7b.csv": 7b). Throws InputRejected with the reason and fix (how the caller lets the
// teacher name the class) when that name cannot be a class name.
void classFromFileName(QList<Pupil>& pupils, const QString& listPath, const QString& fix);

// The login sheet of one class's new accounts: a page of cards and a table.
struct ClassSheet
{
    QString className;
    QString html;
    QString csv;
};

// Makes the accounts of the pupils and, before anything is committed, writes the
// login sheet of each class's new accounts into folder (made when missing; the files
// are readable by the owner only and never overwrite an earlier sheet). sheets gets
// the files written. When any step fails nothing is stored and no sheet is left,
// except after a lost answer to COMMIT: then the accounts may be stored and the
// sheets hold the only copy of their passwords, so they stay (and are named).
QList<PupilAccount> createAccountsWithSheets(Database& db, const QList<Pupil>& pupils,
                                             const QString& folder, QList<ClassSheet>* sheets);

// Makes folder, private to its owner, when it does not exist. Throws LtError when it
// cannot be made.
void makePrivateFolder(const QString& folder);
