/*
 * Asks the shell for the application data folders by CSIDL number; the settings folder comes from
 * the running program's own path instead.
 */
#include "platform/Folders.h"

#include <QCoreApplication>
#include <QDir>
#include <shlobj.h>
#include <windows.h>

namespace {

QString shellFolder(int csidl)
{
    LPITEMIDLIST item = nullptr;
    if (::SHGetSpecialFolderLocation(nullptr, csidl, &item) != S_OK || !item)
        return {};
    wchar_t path[MAX_PATH] = {};
    const bool found = ::SHGetPathFromIDListW(item, path);
    ::CoTaskMemFree(item);
    if (!found)
        return {};
    QString folder = QString::fromWCharArray(path);
    // Stops at three characters, so that a drive root such as "C:\" keeps its backslash; "C:"
    // alone would mean the drive's current folder.
    while (folder.size() > 3 && folder.endsWith(u'\\'))
        folder.chop(1);
    return folder;
}

} // namespace

QString commonAppDataFolder()
{
    return shellFolder(CSIDL_COMMON_APPDATA);
}

QString systemSettingsFolder()
{
    // Needs the application object to exist, as Qt finds the folder through it.
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
}

QString userDataHome()
{
    QString folder = shellFolder(CSIDL_LOCAL_APPDATA);
    if (folder.isEmpty())
        folder = QDir::toNativeSeparators(QDir::homePath() + QStringLiteral("/AppData/Local"));
    return folder;
}

QString userCacheHome()
{
    return userDataHome();
}
