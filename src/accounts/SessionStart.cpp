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

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QTimer>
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
    // The transfer timeout covers a silent server; this covers everything else.
    const QDeadlineTimer deadline(timeoutMs + 500);
    if (waitRunsEventLoop()) {
        HeldActions held;
        waitUntil(deadline, WaitPolicy::PaintingAndInput, [&] { return reply->isFinished(); });
    } else if (!reply->isFinished()) {
        // On a thread of its own (many sessions side by side) the reply ends only by
        // that thread's events, which a plain wait would never let run.
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(int(deadline.remainingTime()), &loop, &QEventLoop::quit);
        loop.exec();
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
    // The note never holds the login's own claim, which reaches all of the pupil's
    // rows: first none (the pupil's next login closes the row), then the run's
    // narrow one, which closes this row and nothing else.
    LoginNote note(m_localData, m_run);
    note.write({s.usr_data_id, 0, now, {}});
    s.usr_login_id = store.insertLogin(s.usr_data_id, now, s.UserIP);
    s.recordClaim = store.recordClaim(s.usr_login_id);
    note.write({s.usr_data_id, s.usr_login_id, now, s.recordClaim});
    return Outcome::Completed;
}

void SessionStart::closeDeadRun()
{
    LoginNote own(m_localData, m_run);
    QList<LoginNote::Found> ended = own.deadRuns();
    // A row of this very run that its logout could not close (its claims were
    // withdrawn) ends with this new login too.
    if (const std::optional<LoginNote::Entry> mine = own.read())
        ended.append({*mine, own.path()});
    for (const LoginNote::Found& dead : ended) {
        // The dead run's row is closed as its own pupil: by this login when it is the
        // same pupil's, else with the run's own claim, which reaches that row alone.
        const bool ownPupil = dead.entry.usrDataId == m_session.usr_data_id;
        if (ownPupil || !dead.entry.claim.isEmpty()) {
            ClaimScope as(m_db, ownPupil ? m_session.claim : dead.entry.claim);
            try {
                SessionStore(m_db).closeNotedLogin(dead.entry, QDateTime::currentDateTime());
            } catch (const DbError& e) {
                // A claim that has ended or was withdrawn belongs to a row of an
                // earlier day, or of an account with a new password, which blocks no
                // login.
                if (e.sqlState() != "42501" && e.sqlState() != "28000")
                    throw;
            }
        }
        QFile::remove(dead.path);
    }
    own.remove();
}

bool SessionStart::keepNoteAlive()
{
    return m_session.usr_login_id != 0 && LoginNote(m_localData, m_run).keepAlive();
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
    // Under the run's own claim, which outlasts the login's: the logout is written
    // also after the login's claim has ended.
    const ClaimScope as(m_db, s.recordClaim.isEmpty() ? m_db.claim() : s.recordClaim);
    SessionStore(m_db).recordLogout(s.usr_login_id, s.usr_data_id, QDateTime::currentDateTime());
    LoginNote(m_localData, m_run).remove();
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
