/*
 * Delivers one finished message through libcurl's easy interface. sendWhileWaiting() hands send()
 * to runAside(); send() checks the server and addresses, sets up a new handle and lets libcurl
 * pull the message through readMessage(). A deadline polled by the progress callback bounds the
 * transfer, and a failed result becomes a MailError with a German text. No handle or connection is
 * kept for the next send.
 */
#include "contact/SmtpClient.h"

#include "contact/MailError.h"
#include "contact/MailMessage.h"

#include "core/HeldActions.h"
#include "core/Wait.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

constexpr int SmtpsPort = 465;

// The read position between calls of readMessage(). It refers to the message without owning it, so
// the bytes must stay alive until the transfer ends.
struct Upload
{
    const QByteArray& data;
    qsizetype pos = 0;
};

// libcurl calls this until it returns 0, which marks the end of the message. With room for 16384
// bytes, a message of 20000 goes out as 16384, 3616 and then 0.
size_t readMessage(char* buffer, size_t size, size_t count, void* user)
{
    auto* upload = static_cast<Upload*>(user);
    const size_t room = size * count;
    const size_t left = static_cast<size_t>(upload->data.size() - upload->pos);
    const size_t n = std::min(room, left);
    std::memcpy(buffer, upload->data.constData() + upload->pos, n);
    upload->pos += static_cast<qsizetype>(n);
    return n;
}

// Ends the transfer once the total time is up. libcurl's own limit does not
// cover every wait: after an unanswered end of the mail it still waits up to two
// minutes for the answer to QUIT; this callback runs during that wait as well.
int abortAfterDeadline(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // A result other than 0 makes libcurl stop with CURLE_ABORTED_BY_CALLBACK, which failureText()
    // words as a time-out.
    return static_cast<const QDeadlineTimer*>(user)->hasExpired() ? 1 : 0;
}

// The name goes into the URL unescaped, so characters with a meaning there, such as "/", "@", "?"
// and "#", are left out.
bool isHostChar(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u'.' || c == u'-' || c == u'_';
}

bool isIpv6Char(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F') ||
           c == u':' || c == u'.';
}

void ensureGlobalInit()
{
    static std::once_flag once;
    // Sends that start at the same time wait here until the single initialisation has finished.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

QString failureText(CURLcode code, const char* detail)
{
    // The error buffer can stay empty; the general text for the code then stands in.
    const QString reason = QString::fromUtf8(*detail ? detail : curl_easy_strerror(code));
    if (code == CURLE_OPERATION_TIMEDOUT || code == CURLE_ABORTED_BY_CALLBACK)
        return QStringLiteral("Zeitüberschreitung beim Senden der Mail (%1)").arg(reason);
    if (code == CURLE_USE_SSL_FAILED)
        return QStringLiteral("Der Mailserver bietet keine verschlüsselte Verbindung "
                              "(STARTTLS) an; Login und Mail wurden nicht gesendet (%1)")
            .arg(reason);
    return QStringLiteral("Die Mail konnte nicht gesendet werden (%1)").arg(reason);
}

} // namespace

QByteArray SmtpClient::url(const QString& host, int port)
{
    if (port < 1 || port > 65535)
        throw MailError(QStringLiteral("Der Port des Mailservers ist ungültig: %1").arg(port));
    // A colon can only belong to an IPv6 address, since the port comes separately. Such an address
    // needs brackets, or its colons would run into the one before the port.
    const bool ipv6 = host.contains(u':');
    bool ok = !host.isEmpty();
    for (const QChar c : host)
        ok = ok && (ipv6 ? isIpv6Char(c) : isHostChar(c));
    if (host.isEmpty())
        throw MailError(QStringLiteral("Es ist kein Mailserver eingestellt"));
    if (!ok)
        throw MailError(
            QStringLiteral("Der Mailserver \"%1\" ist ungültig").arg(shownInMessage(host)));
    // smtps encrypts from the first byte; with smtp the connection starts plain and STARTTLS
    // upgrades it.
    const QByteArray scheme = port == SmtpsPort ? "smtps://" : "smtp://";
    const QByteArray name = ipv6 ? '[' + host.toLatin1() + ']' : host.toLatin1();
    return scheme + name + ':' + QByteArray::number(port);
}

bool SmtpClient::isLoopback(const QString& host)
{
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // QHostAddress parses literal addresses and looks up no names. Any name but localhost
    // therefore counts as remote and makes encryption compulsory in send().
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

void SmtpClient::sendWhileWaiting(const QString& from, const QString& to,
                                  const QByteArray& message) const
{
    // Typing goes on while the mail travels; the box's own buttons wait for the end.
    HeldActions held;
    runAside([&] { send(from, to, message); }, QDeadlineTimer(totalTimeoutMs),
             WaitPolicy::PaintingAndInput);
}

void SmtpClient::send(const QString& from, const QString& to, const QByteArray& message) const
{
    // The clock starts before the checks. Declared ahead of the handle, the deadline also outlives
    // it, so the callback's pointer stays valid during clean-up.
    const QDeadlineTimer deadline(totalTimeoutMs);
    const QByteArray address = url(host, port);
    // The addresses go into SMTP commands: no line break may reach them.
    MailMessage::checkAddress(from, QStringLiteral("Absenderadresse"));
    MailMessage::checkAddress(to, QStringLiteral("Empfängeradresse"));
    ensureGlobalInit();

    // Cleaning up the handle closes its connection (after QUIT when it still stands).
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl)
        throw MailError(QStringLiteral("Der Mailversand konnte nicht vorbereitet werden"));
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> recipients(nullptr,
                                                                           &curl_slist_free_all);
    // libcurl keeps only the pointer to this list, so it must live until the transfer has ended.
    recipients.reset(curl_slist_append(nullptr, ('<' + to.toUtf8() + '>').constData()));

    const QByteArray sender = '<' + from.toUtf8() + '>';
    const QByteArray userName = user.toUtf8();
    const QByteArray pass = password.toUtf8();
    const QByteArray ca = caFile.toLocal8Bit();
    Upload upload{message};
    char detail[CURL_ERROR_SIZE] = {};

    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, detail);
    curl_easy_setopt(h, CURLOPT_URL, address.constData());
    // Limits the handle to the two schemes that url() can produce.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // CURLUSESSL_ALL refuses a server without STARTTLS before the login is sent.
    curl_easy_setopt(h, CURLOPT_USE_SSL,
                     static_cast<long>(isLoopback(host) ? CURLUSESSL_TRY : CURLUSESSL_ALL));
    // A loopback server may do without TLS, but where TLS is used, the certificate must be valid
    // and match the host.
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    // Without a file of its own, the handle keeps libcurl's default certificate authorities.
    if (!ca.isEmpty())
        curl_easy_setopt(h, CURLOPT_CAINFO, ca.constData());
    // An empty user name means that no login is set up, and the password is then ignored.
    if (!userName.isEmpty()) {
        curl_easy_setopt(h, CURLOPT_USERNAME, userName.constData());
        curl_easy_setopt(h, CURLOPT_PASSWORD, pass.constData());
    }
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, sender.constData());
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, recipients.get());
    // Makes libcurl send a message; without it the recipients would only be queried.
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, &readMessage);
    curl_easy_setopt(h, CURLOPT_READDATA, &upload);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectTimeoutMs));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(totalTimeoutMs));
    // This option takes whole seconds, so the value is rounded up: 2500 ms gives 3, and 500 ms
    // gives 1 instead of 0.
    curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT,
                     static_cast<long>((totalTimeoutMs + 999) / 1000));
    // The progress callback is off by default, and without this line the deadline would not be
    // polled.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &abortAfterDeadline);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &deadline);
    // Closed as soon as the transfer ends, while the deadline still watches the
    // goodbye, not later in the handle's clean-up.
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
    // Keeps libcurl from using signals for its time-outs, which do not suit a program with several
    // threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);

    // Blocks until the message is accepted, refused or out of time; detail then holds libcurl's
    // own wording, if it gave one.
    const CURLcode result = curl_easy_perform(h);
    if (result != CURLE_OK)
        throw MailError(failureText(result, detail));
}
