/*
 * Carries out the file helpers with the wide-character Windows API. Paths go through wide(), and
 * handles are opened with full sharing so that other programs can go on using the files. Functions
 * that must not follow a link open the reparse point itself, then read its attributes or identity
 * from the handle. Failures are worded from GetLastError, which later API calls may overwrite.
 */
#include "platform/Files.h"

#include <QDir>
#include <QRandomGenerator>
#include <windows.h>

namespace {

std::wstring wide(const QString& path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

FileIdentity identityOf(const BY_HANDLE_FILE_INFORMATION& info)
{
    // The index arrives as two 32-bit halves: high 1 and low 2 give 0x100000002.
    return {quint64(info.dwVolumeSerialNumber),
            (quint64(info.nFileIndexHigh) << 32) | quint64(info.nFileIndexLow)};
}

// Opens the file at path itself: a reparse point (a link or junction) is opened as
// such, so that it can be recognised and refused.
HANDLE openItself(const QString& path, DWORD access, DWORD disposition)
{
    return ::CreateFileW(
        wide(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

} // namespace

std::optional<FileIdentity> fileIdentity(const QString& path)
{
    // Reading attributes is all the access this needs. FILE_FLAG_BACKUP_SEMANTICS lets the call
    // open folders too, which CreateFileW otherwise refuses.
    const HANDLE h = ::CreateFileW(
        wide(path).c_str(), FILE_READ_ATTRIBUTES,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = ::GetFileInformationByHandle(h, &info);
    ::CloseHandle(h);
    if (!known)
        return std::nullopt;
    return identityOf(info);
}

// The new file takes the rights of its folder, which in the user's local application
// data are the profile's own: the user, the system and the administrators.
std::optional<FileIdentity> makePrivateFile(const QString& path, bool exclusive, QString& problem)
{
    // CREATE_NEW fails when the name is taken; OPEN_ALWAYS opens the file there or creates it.
    const HANDLE h =
        openItself(path, GENERIC_READ | GENERIC_WRITE, exclusive ? CREATE_NEW : OPEN_ALWAYS);
    if (h == INVALID_HANDLE_VALUE) {
        problem = systemProblem(path);
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = ::GetFileInformationByHandle(h, &info);
    ::CloseHandle(h);
    if (!known) {
        problem = systemProblem(path);
        return std::nullopt;
    }
    // openItself does not follow a link, so the link's own attributes show here and it can be
    // turned down before its identity is handed out.
    if (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) {
        problem = path + QStringLiteral(": ist ein Verweis");
        return std::nullopt;
    }
    return identityOf(info);
}

NewFile writeNewPrivateFile(const QString& pattern, const QByteArray& data)
{
    NewFile file;
    HANDLE h = INVALID_HANDLE_VALUE;
    // Only a name already taken is worth another try with a new unique part; any other error, such
    // as a missing folder, would repeat and ends the loop. CREATE_NEW checks and creates in one
    // step, so two programs cannot both get the same name.
    for (int attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE; ++attempt) {
        QString unique = QString::number(QRandomGenerator::system()->generate64(), 36);
        // Keeps the last six base-36 digits and pads a shorter number with zeros: 71 is "1z" and
        // becomes "00001z".
        unique = unique.right(6).rightJustified(6, u'0');
        file.path = pattern;
        file.path.replace(pattern.lastIndexOf(QStringLiteral("XXXXXX")), 6, unique);
        h = openItself(file.path, GENERIC_WRITE, CREATE_NEW);
        if (h == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS)
            break;
    }
    if (h == INVALID_HANDLE_VALUE) {
        file.reason = systemReason();
        file.path.clear();
        return file;
    }
    file.made = true;
    const char* p = data.constData();
    qsizetype left = data.size();
    file.written = true;
    while (left > 0) {
        DWORD n = 0;
        // WriteFile takes a 32-bit length, so data goes out in pieces of at most 1 MiB: 2.5 MiB
        // needs at least three calls. A call that writes nothing counts as a failure, or the loop
        // would never end.
        if (!::WriteFile(h, p, DWORD(qMin<qsizetype>(left, 1 << 20)), &n, nullptr) || n == 0) {
            file.written = false;
            file.reason = systemReason();
            break;
        }
        p += n;
        left -= n;
    }
    // A failing close also spoils the file, but does not replace the reason of an earlier failed
    // write.
    if (!::CloseHandle(h) && file.written) {
        file.written = false;
        file.reason = systemReason();
    }
    return file;
}

bool isRealFolder(const QString& path)
{
    // For a link or junction these are the attributes of the link itself, so one that leads to a
    // folder is told apart by its reparse flag.
    const DWORD attributes = ::GetFileAttributesW(wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool replaceFile(const QString& from, const QString& to)
{
    // Without MOVEFILE_REPLACE_EXISTING an existing target would make the move fail. Write-through
    // holds the return until the move has reached the disk. Copying is not allowed for, so a move
    // to another volume fails.
    return ::MoveFileExW(wide(from).c_str(), wide(to).c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

void touchFile(const QString& path)
{
    // Asks just for the right to change attributes, which SetFileTime needs. Unlike openItself
    // this follows a link, and a file that cannot be opened is silently left as it is.
    const HANDLE h = ::CreateFileW(wide(path).c_str(), FILE_WRITE_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return;
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    ::SetFileTime(h, nullptr, &now, &now);
    ::CloseHandle(h);
}

QByteArray sqliteFileName(const QString& path)
{
    return QDir::toNativeSeparators(path).toUtf8();
}

QString systemReason()
{
    // Read before anything else, since FormatMessageW may set a new error.
    const DWORD error = ::GetLastError();
    wchar_t* text = nullptr;
    // The system allocates the text, which LocalFree releases below. Placeholders in the message
    // stay as they are because no arguments are passed for them.
    const DWORD size = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // System messages end in a line break, which trimmed() removes. When there is no text for the
    // code, the number stands in: error 5 would give "Fehler 5".
    QString reason = size ? QString::fromWCharArray(text, int(size)).trimmed()
                          : QStringLiteral("Fehler %1").arg(error);
    ::LocalFree(text);
    return reason;
}

QString systemProblem(const QString& path)
{
    const QString reason = systemReason(); // before anything else can change it
    return path + QStringLiteral(": ") + reason;
}
