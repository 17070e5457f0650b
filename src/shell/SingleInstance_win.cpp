#include "shell/SingleInstance.h"

#include "platform/Files.h"

#include <QCryptographicHash>
#include <QDir>
#include <aclapi.h>
#include <sddl.h>
#include <windows.h>

namespace {

// The account's security identifier ("S-1-5-21-..."), empty when the token says none.
QString accountSid()
{
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    QByteArray buffer(int(size), Qt::Uninitialized);
    QString sid;
    if (size && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        wchar_t* text = nullptr;
        if (::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid,
                                     &text)) {
            sid = QString::fromWCharArray(text);
            ::LocalFree(text);
        }
    }
    ::CloseHandle(token);
    return sid;
}

// Whether the mutex belongs to the account: another account could make one of the
// same name first, to keep ours from starting or to share its marker.
bool ownedBy(HANDLE mutex, const QString& sid)
{
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(mutex, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                          nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    wchar_t* text = nullptr;
    const bool same =
        owner && ::ConvertSidToStringSidW(owner, &text) && QString::fromWCharArray(text) == sid;
    if (text)
        ::LocalFree(text);
    ::LocalFree(descriptor);
    return same;
}

} // namespace

// One mutex per account on the whole computer (the Global namespace, so that two
// sessions of one account, at the console and remote, share it), open to that
// account alone. Its existence is the marker: the system closes a process's handles
// when it ends, however it ends, and the mutex goes with the last one.
SingleInstanceMarker::SingleInstanceMarker(const QString& name, const QString& folder)
{
    const QString sid = accountSid();
    if (sid.isEmpty()) {
        m_problem =
            QStringLiteral("Das Benutzerkonto lässt sich nicht bestimmen: ") + systemReason();
        return;
    }
    QString mutexName = QStringLiteral("Global\\") + name + u'-' + sid;
    if (!folder.isEmpty())
        mutexName +=
            u'-' + QString::fromLatin1(QCryptographicHash::hash(QDir::cleanPath(folder).toUtf8(),
                                                                QCryptographicHash::Sha256)
                                           .toHex()
                                           .left(16));

    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // Owned by the account itself (an elevated token would otherwise make the
    // administrators the owner), and open to it alone.
    const QString rights = QStringLiteral("O:%1D:P(A;;GA;;;%1)").arg(sid);
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(
            reinterpret_cast<const wchar_t*>(rights.utf16()), SDDL_REVISION_1, &descriptor,
            nullptr)) {
        m_problem = mutexName + QStringLiteral(": ") + systemReason();
        return;
    }
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    const HANDLE mutex =
        ::CreateMutexW(&attributes, FALSE, reinterpret_cast<const wchar_t*>(mutexName.utf16()));
    const DWORD error = ::GetLastError();
    ::LocalFree(descriptor);
    if (!mutex) {
        m_problem = mutexName + (error == ERROR_ACCESS_DENIED
                                     ? QStringLiteral(" gehört einem anderen Benutzer")
                                     : QStringLiteral(": ") + systemReason());
        return;
    }
    if (!ownedBy(mutex, sid)) {
        ::CloseHandle(mutex);
        m_problem = mutexName + QStringLiteral(" gehört einem anderen Benutzer");
        return;
    }
    if (error == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(mutex);
        m_state = State::HeldElsewhere;
        return;
    }
    m_mutex = mutex;
    m_state = State::Held;
}

SingleInstanceMarker::~SingleInstanceMarker()
{
    if (m_mutex)
        ::CloseHandle(m_mutex);
}
