#include "accounts/SessionStart.h"

#include "accounts/LoginNote.h"
#include "accounts/SessionStore.h"
#include "core/AppSettings.h"
#include "core/HeldActions.h"
#include "core/Session.h"
#include "core/Text.h"
#include "core/Wait.h"
#include "store/Database.h"
#include "store/DbError.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <memory>

namespace {

const QString ProgramName = QStringLiteral("Trainer");
const QString NoAddress = QStringLiteral("0.0.0.0");
const QString VerifyPath = QStringLiteral("/veryfi_lt.php");

// Sends one HEAD request and waits for its end, at most timeoutMs. Typing goes on
// meanwhile; clicks and the acting keys wait for the end of the step, as with any
// other step of the login.
bool headRequestSucceeds(const QUrl& url, int timeoutMs)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
    std::unique_ptr<QNetworkReply> reply(manager.head(request));
    {
        HeldActions held;
        // The transfer timeout covers a silent server; this covers everything else.
        waitUntil(QDeadlineTimer(timeoutMs + 500), WaitPolicy::PaintingAndInput,
                  [&] { return reply->isFinished(); });
    }
    if (!reply->isFinished()) {
        reply->abort();
        return false;
    }
    return reply->error() == QNetworkReply::NoError;
}

} // namespace

SessionStart::SessionStart(Database& db, Session& session, const AppSettings& settings,
                           const QString& localData)
    : m_db(db), m_session(session), m_settings(settings), m_localData(localData)
{
}

SessionStart::Update SessionStart::newerVersion()
{
    Rows newer = SessionStore(m_db).newerVersions(ProgramName, m_session.Programmversion);
    if (newer.isEmpty())
        return {};

    bool compulsory = false;
    for (newer.first(); !newer.atEnd(); newer.next())
        compulsory = compulsory || newer.boolean(QStringLiteral("necessary"));
    if (compulsory)
        newer.first();
    else
        newer.last();
    return {compulsory ? Update::Kind::Compulsory : Update::Kind::Offered,
            downloadUrl(newer.text(QStringLiteral("download")))};
}

SessionStart::Outcome SessionStart::open()
{
    Session& s = m_session;
    s.usr_login_id = 0;
    if (s.DemoUser)
        return Outcome::Completed;

    GetMyHostAddress();
    closeDeadRun();

    // A second computer must not work under an account that is still logged in; an
    // open row older than an hour is taken for a run that ended without logging out.
    SessionStore store(m_db);
    const Rows newest = store.newestLoginToday(s.usr_data_id);
    if (!newest.isEmpty() && trimControls(newest.text(QStringLiteral("logout_time"))).isEmpty() &&
        stillLoggedIn(newest.dateTime(QStringLiteral("login_time")),
                      QDateTime::currentDateTime())) {
        s.boolLoginSuccess = false;
        return Outcome::Refused;
    }

    // Noted before the row is written: a run killed right after the insert has
    // its row closed at the next login all the same.
    const QDateTime now = QDateTime::currentDateTime();
    LoginNote note(m_localData);
    note.write({s.usr_data_id, 0, now, s.claim});
    s.usr_login_id = store.insertLogin(s.usr_data_id, now, s.UserIP);
    note.write({s.usr_data_id, s.usr_login_id, now, s.claim});
    return Outcome::Completed;
}

void SessionStart::closeDeadRun()
{
    LoginNote note(m_localData);
    const std::optional<LoginNote::Entry> dead = note.read();
    if (dead && !dead->claim.isEmpty()) {
        // The dead run's row is closed as its own pupil, who may not be the one
        // logging in now.
        ClaimScope as(m_db, dead->claim);
        try {
            SessionStore(m_db).closeNotedLogin(*dead, QDateTime::currentDateTime());
        } catch (const DbError& e) {
            // An expired claim belongs to a row of an earlier day, which blocks no login.
            if (e.sqlState() != "42501")
                throw;
        }
    }
    note.remove();
}

void SessionStart::GetMyHostAddress()
{
    const QString id = newVerificationId();
    m_lastVerificationId = id;
    QString address = NoAddress;
    try {
        QString base = m_settings.VerifyBaseURL;
        while (base.endsWith(u'/'))
            base.chop(1);
        const QUrl url(base + VerifyPath + QStringLiteral("?veryfi_id=") + id);
        if (headRequestSucceeds(url, m_verifyTimeoutMs)) {
            const QString seen = SessionStore(m_db).verifiedAddress(id);
            if (!trimControls(seen).isEmpty())
                address = seen;
        }
    } catch (const std::exception&) {
        // The address is a nicety; the login goes on without it.
    }
    m_session.UserIP = address;
}

void SessionStart::recordLogout()
{
    const Session& s = m_session;
    if (s.usr_login_id == 0)
        return;
    SessionStore(m_db).recordLogout(s.usr_login_id, s.usr_data_id, QDateTime::currentDateTime());
    LoginNote(m_localData).remove();
}

QString SessionStart::verificationId(quint32 first, quint32 second, const QDateTime& localNow)
{
    const QDateTime asUtc(localNow.date(), localNow.time(), Qt::UTC);
    const qint64 seconds = (asUtc.toMSecsSinceEpoch() + 500) / 1000;
    return QString::number(first) + QString::number(second) + QString::number(seconds);
}

QString SessionStart::newVerificationId()
{
    QRandomGenerator* random = QRandomGenerator::global();
    const auto first = quint32(random->bounded(1, 99999999));
    const auto second = quint32(random->bounded(1, 99999999));
    return verificationId(first, second, QDateTime::currentDateTime());
}

bool SessionStart::stillLoggedIn(const QDateTime& loginTime, const QDateTime& now)
{
    return loginTime.isValid() && loginTime > now.addSecs(-3600);
}

QUrl SessionStart::downloadUrl(const QString& link)
{
    const QUrl url(trimControls(link), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    const QString scheme = url.scheme().toLower();
    if (scheme != QStringLiteral("http") && scheme != QStringLiteral("https"))
        return {};
    return url;
}
