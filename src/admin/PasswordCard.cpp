/*
 * Sets a new password for an account and writes the card that shows it. AccountCare::resetPassword
 * hands the password to a callback, which writes the card, and the way that call ends decides
 * whether the file stays.
 */
#include "admin/PasswordCard.h"

#include "admin/AccountCare.h"
#include "admin/ClassImport.h"
#include "admin/LoginSheet.h"
#include "admin/OutputFiles.h"
#include "store/DbError.h"

#include <QDir>
#include <QFile>

QString resetPasswordWithCard(Database& db, const AccountInfo& account, const QString& folder,
                              QString* cardFile)
{
    makePrivateFolder(folder);
    // The name is settled before the reset starts, so the callback and both handlers mean the same
    // file. A second card for "anna" becomes "anna-Zugangskarte-2.html".
    const QString card = freeFileBase(QDir(folder).filePath(fileNamePart(account.userName) +
                                                            QStringLiteral("-Zugangskarte"))) +
                         QStringLiteral(".html");
    PupilAccount printed;
    printed.pupil.firstName = account.firstName;
    printed.pupil.lastName = account.lastName;
    printed.pupil.className = account.className;
    printed.userName = account.userName;
    bool written = false;
    try {
        printed.password = AccountCare(db).resetPassword(account, [&](const QString& password) {
            printed.password = password;
            // Set before the write, so a failure inside writeOutputFile also leads to the
            // clean-up; a failure before the callback leaves the flag false and nothing is
            // removed.
            written = true;
            writeOutputFile(card, loginSheetHtml({printed}, account.className), Readers::OwnerOnly);
        });
    } catch (const DbCommitUnknownError&) {
        if (cardFile && written)
            *cardFile = card;
        throw;
    } catch (...) {
        if (written)
            QFile::remove(card);
        throw;
    }
    if (cardFile)
        *cardFile = card;
    return printed.password;
}
