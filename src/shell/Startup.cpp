#include "shell/Startup.h"

#include "accounts/TfrmChangePassword.h"
#include "exercise/Outbox.h"
#include "exercise/TfrmZorvUserLettro.h"
#include "shell/Connection.h"
#include "shell/LocalData.h"
#include "shell/SingleInstance.h"
#include "shell/TfrmZorvUserMain.h"
#include "shell/TfrmZorvUserSplash.h"
#include "statistics/TfrmZorvUserStatistic.h"
#include "store/Database.h"

#include <QFile>

namespace {

const QString UnsafeMarker =
    QStringLiteral("Die Sperre gegen einen zweiten Start lässt sich nicht sicher setzen:\n");
const QString NoLocalData =
    QStringLiteral("Übungsergebnisse werden auf diesem Rechner nicht zwischengespeichert.");
const QString CrashLocksOut = QStringLiteral(
    "Die Anmeldung kann auf diesem Rechner nicht vermerkt werden. Stürzt das Programm ab, "
    "ist eine neue Anmeldung erst am nächsten Tag wieder möglich.");

// Whether a file can be made in the folder (and is removed again).
bool takesFiles(const QString& folder, QString& problem)
{
    QFile probe(folder + QStringLiteral("/.probe"));
    if (!probe.open(QIODevice::WriteOnly) || probe.write("1", 1) != 1 || !probe.flush()) {
        problem = folder + QStringLiteral(": ") + probe.errorString();
        probe.remove();
        return false;
    }
    probe.close();
    probe.remove();
    return true;
}

} // namespace

LocalStorage openLocalStorage(const QString& markerFolder)
{
    LocalStorage local;
    local.marker =
        std::make_unique<SingleInstanceMarker>(QStringLiteral("ZV_LT-Trainer"), markerFolder);
    switch (local.marker->state()) {
    case SingleInstanceMarker::State::HeldElsewhere:
        return local;
    case SingleInstanceMarker::State::Unsafe:
        // Without the marker two runs could share the local data: the run goes on
        // without it, and says so.
        local.warning =
            UnsafeMarker + local.marker->problem() + u'\n' + NoLocalData + u'\n' + CrashLocksOut;
        return local;
    case SingleInstanceMarker::State::Held:
        break;
    }

    QString problem;
    local.folder = localDataFolder(
        markerFolder.isEmpty() ? QString() : markerFolder + QStringLiteral("/data"), problem);
    QString movedTo;
    if (!local.folder.isEmpty()) {
        // The folder must take the outbox and the login note; a folder that is there
        // but takes no file (read-only, full) is no better than none.
        try {
            if (!takesFiles(local.folder, problem))
                throw OutboxError(problem);
            local.outbox = Outbox::openOrRenew(Outbox::fileIn(local.folder), movedTo);
        } catch (const OutboxError& e) {
            problem = e.message();
            local.folder.clear();
        }
    }
    if (local.folder.isEmpty()) {
        QString fallbackProblem;
        local.folder = fallbackDataFolder(markerFolder, fallbackProblem);
        try {
            if (local.folder.isEmpty() || !takesFiles(local.folder, fallbackProblem))
                throw OutboxError(fallbackProblem);
            local.outbox = Outbox::openOrRenew(Outbox::fileIn(local.folder), movedTo);
        } catch (const OutboxError& e) {
            // Neither place takes files: the records wait in memory while the program
            // runs, and a crash leaves the login row open.
            local.folder.clear();
            local.warning =
                NoLocalData + u'\n' + problem + u'\n' + e.message() + u'\n' + CrashLocksOut;
            return local;
        }
        local.warning = problem +
                        QStringLiteral("\nÜbungsergebnisse und die Anmeldung werden "
                                       "bis zum nächsten Neustart des Rechners in ") +
                        local.folder + QStringLiteral(" zwischengespeichert.");
    }
    if (!movedTo.isEmpty())
        local.warning += (local.warning.isEmpty() ? QString() : QStringLiteral("\n")) +
                         QStringLiteral("Die Zwischenablage der Übungsergebnisse war "
                                        "beschädigt und wurde zur Prüfung nach ") +
                         movedTo +
                         QStringLiteral(" verschoben; Ergebnisse, die noch darin warteten, "
                                        "können verloren sein. Eine neue wurde begonnen.");
    return local;
}

Startup::Startup(const QString& markerFolder, const QString& programFolder)
    : m_db(std::make_unique<Database>()), m_connection(std::make_unique<Connection>(*m_db))
{
    LocalStorage local = openLocalStorage(markerFolder);
    // A second run only says so and ends: it connects to nothing.
    if (!programFolder.isEmpty() &&
        local.marker->state() != SingleInstanceMarker::State::HeldElsewhere) {
        try {
            m_connection->begin(programFolder);
        } catch (const std::exception&) {
            // Reported when the main window shows and reads the file again.
        }
    }
    m_main = std::make_unique<TfrmZorvUserMain>(*m_db, *m_connection, std::move(local));
    frmZorvUserMain = m_main.get();
    // The dialogs belong to the main window, so they close and go with it. They take
    // the player and the outbox the main window has made by now. Each is made when it
    // is first used; only the small about box is there from the start, among the main
    // window's own children.
    AppContext& ctx = m_main->ctx;
    TfrmZorvUserMain* owner = m_main.get();
    frmZorvUserLettro.makeWith([&ctx, owner] {
        return new TfrmZorvUserLettro(ctx.ZConn, ctx.session, ctx.records, ctx.mp3player, owner);
    });
    frmZorvUserSplash = new TfrmZorvUserSplash(owner);
    frmZorvUserStatistic.makeWith(
        [&ctx, owner] { return new TfrmZorvUserStatistic(ctx.ZConn, ctx.session, owner); });
    frmChangePassword.makeWith(
        [&ctx, owner] { return new TfrmChangePassword(ctx.ZConn, ctx.session, owner); });
}

Startup::~Startup()
{
    frmZorvUserLettro = nullptr;
    frmZorvUserSplash = nullptr;
    frmZorvUserStatistic = nullptr;
    frmChangePassword = nullptr;
    frmZorvUserMain = nullptr;
    m_main.reset();
}
