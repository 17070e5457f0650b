/*
 * Carries a class list from its file name to stored accounts with printed logins.
 * classFromFileName fills in missing classes first, because createAccountsWithSheets groups pupils
 * by class. The sheets are written from the callback that ClassAccounts::create runs before its
 * commit, so passwords are on disk before the accounts become final. The list of written files
 * then decides what is reported or removed if a step fails.
 */
#include "admin/ClassImport.h"

#include "admin/AdminError.h"
#include "admin/LoginSheet.h"
#include "admin/OutputFiles.h"
#include "store/DbError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

void classFromFileName(QList<Pupil>& pupils, const QString& listPath, const QString& fix)
{
    const QString fileClass = QFileInfo(listPath).completeBaseName().trimmed();
    for (Pupil& p : pupils) {
        // A class from the list wins over the file name. The name is checked only once a pupil
        // needs it, so an unusable file name does no harm to a list that gives every class.
        if (!p.className.isEmpty())
            continue;
        if (const QString why = classNameProblem(fileClass); !why.isEmpty())
            throw InputRejected(QStringLiteral("Die Liste nennt keine Klasse und ihr Dateiname "
                                               "taugt nicht als Klassenname (%1): %2")
                                    .arg(why, fix));
        p.className = fileClass;
    }
}

void makePrivateFolder(const QString& folder)
{
    // A folder that exists keeps the permissions it has; only a new one is limited to its owner.
    if (QFileInfo(folder).isDir())
        return;
    if (!QDir().mkpath(folder) ||
        !QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner))
        throw LtError(QStringLiteral("Der Ordner %1 kann nicht angelegt werden")
                          .arg(QDir::toNativeSeparators(folder)));
}

QList<PupilAccount> createAccountsWithSheets(Database& db, const QList<Pupil>& pupils,
                                             const QString& folder, QList<ClassSheet>* sheets)
{
    QStringList classes;
    for (const Pupil& p : pupils)
        if (!classes.contains(p.className))
            classes << p.className;
    // Done before the transaction starts, so a folder that cannot be made costs no database work.
    makePrivateFolder(folder);
    QList<ClassSheet> written;
    try {
        const QList<PupilAccount> made =
            ClassAccounts(db).create(pupils, [&](const QList<PupilAccount>& accounts) {
                for (const QString& cls : classes) {
                    QList<PupilAccount> ofClass;
                    for (const PupilAccount& a : accounts)
                        if (a.pupil.className == cls && !a.existed)
                            ofClass << a;
                    // A class whose pupils all had accounts already has no new passwords, hence no
                    // sheet.
                    if (ofClass.isEmpty())
                        continue;
                    const QString base = freeFileBase(
                        QDir(folder).filePath(fileNamePart(cls) + QStringLiteral("-Zugangsdaten")));
                    const ClassSheet sheet{cls, base + QStringLiteral(".html"),
                                           base + QStringLiteral(".csv")};
                    // Noted before the writing starts, so that a sheet that fails halfway is also
                    // removed below.
                    written << sheet;
                    writeOutputFile(sheet.html, loginSheetHtml(ofClass, cls), Readers::OwnerOnly);
                    writeOutputFile(sheet.csv, loginSheetCsv(ofClass, cls), Readers::OwnerOnly);
                }
            });
        if (sheets)
            *sheets = written;
        return made;
    } catch (const DbCommitUnknownError&) {
        // The caller gets the file names although the call throws, because these sheets may belong
        // to stored accounts.
        if (sheets)
            *sheets = written;
        throw;
    } catch (...) {
        for (const ClassSheet& sheet : written) {
            QFile::remove(sheet.html);
            QFile::remove(sheet.csv);
        }
        throw;
    }
}
