#include "accounts/SessionStart.h"

#include "accounts/LoginNote.h"
#include "common/AppContext.h"
#include "common/MessageService.h"
#include "common/Text.h"
#include "common/Wait.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QTimer>
#include <QUuid>
#include <memory>

namespace {

const QString ProgramName = QStringLiteral("Trainer");
const QString NoAddress = QStringLiteral("0.0.0.0");
const QString VerifyPath = QStringLiteral("/veryfi_lt.php");
const QString ProgramEndsText =
    QStringLiteral("Der Trainer wird jetzt beendet und der Downloadlink gestartet");

// Sends one HEAD request and waits for its end, at most timeoutMs. The window takes
// no clicks or keys meanwhile, as with any other synchronous step of the login.
bool headRequestSucceeds(const QUrl& url, int timeoutMs)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
    std::unique_ptr<QNetworkReply> reply(manager.head(request));
    if (!reply->isFinished()) {
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // The transfer timeout covers a silent server; this covers everything else.
        QTimer::singleShot(timeoutMs + 500, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (!reply->isFinished()) {
        reply->abort();
        return false;
    }
    return reply->error() == QNetworkReply::NoError;
}

} // namespace

SessionStart::SessionStart(AppContext& ctx) : m_ctx(ctx)
{
    openLink = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    endProgram = [] { terminateApplication(); };
}

SessionStart::Outcome SessionStart::StartMain()
{
    Session& s = m_ctx.session;
    if (!s.boolLoginSuccess)
        return Outcome::Refused;
    if (checkVersion() == Outcome::ProgramEnds)
        return Outcome::ProgramEnds;

    s.usr_login_id = 0;
    if (s.DemoUser)
        return Outcome::Completed;

    GetMyHostAddress();
    closeDeadRun();

    // A second computer must not work under an account that is still logged in; an
    // open row older than an hour is taken for a run that ended without logging out.
    const Rows newest =
        m_ctx.ZConn.exec(QStringLiteral("SELECT login_time, logout_time FROM usr_login_history "
                                        "WHERE usr_data_id = ? AND login_date = CURRENT_DATE "
                                        "ORDER BY usr_login_id DESC LIMIT 1"),
                         {s.usr_data_id});
    if (!newest.isEmpty() && trimControls(newest.text(QStringLiteral("logout_time"))).isEmpty() &&
        stillLoggedIn(newest.dateTime(QStringLiteral("login_time")),
                      QDateTime::currentDateTime())) {
        s.boolLoginSuccess = false;
        showMessage(QStringLiteral("Der Benutzer, der angemeldet werden soll, ist noch aktiv"));
        return Outcome::Refused;
    }

    // Noted before the row is written: a run killed right after the insert has
    // its row closed at the next login all the same.
    const QDateTime now = QDateTime::currentDateTime();
    LoginNote note(m_ctx.localData);
    note.write({s.usr_data_id, 0, now});
    s.usr_login_id = int(m_ctx.ZConn.insertOnce(
        QUuid::createUuid(),
        QStringLiteral("INSERT INTO usr_login_history "
                       "(login_time, login_date, usr_data_id, active, ip_adress) "
                       "VALUES (?, ?, ?, ?, ?) RETURNING usr_login_id"),
        {now, now.date(), s.usr_data_id, true, s.UserIP}));
    note.write({s.usr_data_id, s.usr_login_id, now});
    return Outcome::Completed;
}

void SessionStart::closeDeadRun()
{
    LoginNote note(m_ctx.localData);
    const std::optional<LoginNote::Entry> dead = note.read();
    if (dead) {
        // Closed as its own logout record would have done. The account and the login
        // time name the row even before its key was known; a row closed meanwhile (by
        // an administrator) keeps its times.
        m_ctx.ZConn.exec(QStringLiteral("UPDATE usr_login_history SET login_attempt = ?, "
                                        "logout_time = ?, active = ? "
                                        "WHERE usr_data_id = ? AND login_date = ? "
                                        "AND login_time = ? AND logout_time IS NULL "
                                        "AND (usr_login_id = ? OR ? = 0)"),
                         {1, QDateTime::currentDateTime(), false, dead->usrDataId,
                          dead->loginTime.date(), dead->loginTime, dead->usrLoginId,
                          dead->usrLoginId});
    }
    note.remove();
}

SessionStart::Outcome SessionStart::checkVersion()
{
    // Compared on its text form, so the shared column may be text or an integer; a
    // version that is not a whole number is never offered.
    Rows newer = m_ctx.ZConn.exec(
        QStringLiteral("SELECT version_id, necessary, download FROM version "
                       "WHERE prg_name = ? AND active = ? "
                       "AND (CASE WHEN version::text ~ '^[[:space:]]*[+-]{0,1}[0-9]+[[:space:]]*$' "
                       "THEN substring(version::text from '[+-]{0,1}[0-9]+')::numeric END) > ? "
                       "ORDER BY version_id DESC"),
        {ProgramName, true, m_ctx.session.Programmversion});
    if (newer.isEmpty())
        return Outcome::Completed;

    bool compulsory = false;
    for (newer.first(); !newer.atEnd(); newer.next())
        compulsory = compulsory || newer.boolean(QStringLiteral("necessary"));

    if (compulsory) {
        // The newest listed version.
        newer.first();
        showMessage(QStringLiteral(
            "Diese Version ist veraltet! Bitte laden und installieren Sie die Neue."));
        offerLink(newer.text(QStringLiteral("download")));
        showMessage(ProgramEndsText);
        endProgram();
        return Outcome::ProgramEnds;
    }

    if (!askYesNo(QStringLiteral("Es gibt eine neue Version. Neue Version laden?")))
        return Outcome::Completed;
    // The oldest of the newer versions.
    newer.last();
    offerLink(newer.text(QStringLiteral("download")));
    showMessage(ProgramEndsText);
    endProgram();
    return Outcome::ProgramEnds;
}

void SessionStart::offerLink(const QString& link)
{
    const QUrl url = downloadUrl(link);
    if (!url.isEmpty())
        openLink(url);
}

void SessionStart::GetMyHostAddress()
{
    const QString id = newVerificationId();
    m_lastVerificationId = id;
    QString address = NoAddress;
    try {
        QString base = m_ctx.settings.VerifyBaseURL;
        while (base.endsWith(u'/'))
            base.chop(1);
        const QUrl url(base + VerifyPath + QStringLiteral("?veryfi_id=") + id);
        if (headRequestSucceeds(url, verifyTimeoutMs)) {
            const Rows row = m_ctx.ZConn.exec(
                QStringLiteral("SELECT veryfi_ip FROM veryfi WHERE veryfi_id = ? LIMIT 1"), {id});
            const QString seen = row.text(QStringLiteral("veryfi_ip"));
            if (!trimControls(seen).isEmpty())
                address = seen;
        }
    } catch (const std::exception&) {
        // The address is a nicety; the login goes on without it.
    }
    m_ctx.session.UserIP = address;
}

void SessionStart::recordLogout()
{
    const Session& s = m_ctx.session;
    if (s.usr_login_id == 0)
        return;
    m_ctx.ZConn.exec(QStringLiteral("UPDATE usr_login_history SET login_attempt = ?, "
                                    "usr_data_id = ?, logout_time = ?, active = ? "
                                    "WHERE usr_login_id = ?"),
                     {1, s.usr_data_id, QDateTime::currentDateTime(), false, s.usr_login_id});
    LoginNote(m_ctx.localData).remove();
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
