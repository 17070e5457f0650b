#pragma once

#include "admin/AccountCare.h"
#include "admin/ClassList.h"
#include "admin/ExerciseCatalogue.h"
#include "admin/PupilRecords.h"

#include <QList>
#include <QString>

// What the desk asks before a change that cannot simply be taken back or that acts on
// several rows: what will happen, to how many and to whom, without widgets.
struct Question
{
    QString title;
    QString text;
    QString yes; // the button that does it, e.g. "Zurücksetzen"
    // A second way to do it (e.g. only the accounts not set up yet); empty: none.
    QString alternative;
};

namespace Questions {

// The names of the accounts, "Vorname Nachname", at most max of them and then how
// many more.
QString names(const QList<AccountInfo>& accounts, int max = 12);

// New passwords: accounts already set up (their pupils chose their own password)
// are named apart, and the alternative leaves them out.
Question resetPasswords(const QList<AccountInfo>& accounts);
Question setActive(const QList<AccountInfo>& accounts, bool active);
Question moveClass(const QString& from, const QString& to, int accounts);
Question withdraw(const ExerciseSummary& exercise);
// New accounts for the pupils of a class list, their cards kept in folder.
Question createAccounts(const QList<Pupil>& pupils, const QString& folder);
// Deleting one pupil with every row stored about them.
Question deletePupil(const AccountInfo& pupil, const PupilRowCounts& rows);
// Taking back an earlier change of the desk (its description).
Question undo(const QString& change);

} // namespace Questions
