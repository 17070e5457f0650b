// Times the database work of each user action against the benchmark database
// (bench/run loads 10 million progress rows and 30 million wrong-answer rows) and
// the start-up up to a connected login box. Prints median, 95th percentile and
// maximum per action in milliseconds.
#include "accounts/AccountStore.h"
#include "accounts/SessionStart.h"
#include "common/AppContext.h"
#include "common/libZorv.h"
#include "exercise/ExerciseStore.h"
#include "exercise/libZorvUser.h"
#include "shell/LingotakApplication.h"
#include "shell/Startup.h"
#include "shell/TfrmZorvUserMain.h"
#include "statistics/StatisticsStore.h"
#include "support/RecordingMessages.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr int Rounds = 200;

ConnectionParams benchParams()
{
    ConnectionParams p;
    p.host = qEnvironmentVariable("LT_PGHOST", QStringLiteral("127.0.0.1"));
    p.port = qEnvironmentVariable("LT_PGPORT", QStringLiteral("5432")).toInt();
    p.user = qEnvironmentVariable("LT_PGUSER", QStringLiteral("postgres"));
    p.password = qEnvironmentVariable("LT_PGPASSWORD");
    p.database = qEnvironmentVariable("LT_BENCH_DB", QStringLiteral("lt_bench"));
    return p;
}

void report(const char* action, std::vector<double> ms, double limitMs = 2.0)
{
    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2];
    const double p95 = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
    std::printf("%-44s median %7.3f ms   p95 %7.3f ms   max %7.3f ms%s\n", action, median, p95,
                ms.back(), p95 < limitMs ? "" : "   <-- over the limit");
    std::fflush(stdout);
}

void time(const char* action, const std::function<void()>& work)
{
    work(); // warm: statements prepared, pages cached
    std::vector<double> ms;
    ms.reserve(Rounds);
    for (int i = 0; i < Rounds; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    report(action, std::move(ms));
}

void timeStartup(const ConnectionParams& p)
{
    QTemporaryDir program;
    QTemporaryDir data;
    QDir().mkpath(data.filePath(QStringLiteral("Zorvik-LT/Sound")));
    qputenv("XDG_DATA_DIRS", data.path().toUtf8());
    QFile config(program.filePath(QStringLiteral("config.xml")));
    config.open(QIODevice::WriteOnly);
    config.write(QStringLiteral("<config><DBHost>%1</DBHost><DBPort>%2</DBPort><DBMode>local</DBMode>"
                                "<AppPath>x</AppPath><DBUser>%3</DBUser><DBName>%4</DBName>"
                                "<DBPass>%5</DBPass></config>")
                     .arg(p.host)
                     .arg(p.port)
                     .arg(p.user, p.database, p.password.toHtmlEscaped())
                     .toUtf8());
    config.close();
    std::vector<double> ms;
    for (int i = 0; i < 10; ++i) {
        QTemporaryDir markers;
        QElapsedTimer t;
        t.start();
        Windows windows(markers.path());
        TfrmZorvUserMain& main = windows.main();
        main.setRunFormShowOnFirstShow(false);
        main.ctx.session.strDataPath = program.path() + u'/';
        main.show();
        main.FormShow();
        if (!main.ctx.ZConn.isOpen())
            qFatal("start-up did not connect");
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    report("start-up: windows, config, connected login box", std::move(ms), 1000.0);
}

} // namespace

int main(int argc, char** argv)
{
    QElapsedTimer sinceMain;
    sinceMain.start();
    LingotakApplication app(argc, argv);
    std::printf("application object                           %7.3f ms\n", sinceMain.nsecsElapsed() / 1e6);
    RecordingMessages messages; // no box may block a timing
    const ConnectionParams params = benchParams();
    timeStartup(params);

    AppContext ctx;
    ctx.ZConn.setParams(params);
    ctx.ZConn.open();
    const int pupil = 1;
    const QDate day = ctx.ZConn
                          .exec(QStringLiteral("SELECT max(date_in) AS d FROM usr_running_exercise "
                                               "WHERE usr_data_id = ? AND exercise_done AND edit_words > 0"),
                                {pupil})
                          .date(QStringLiteral("d"));

    AccountStore accounts(ctx.ZConn);
    time("login: accounts with the user name", [&] { accounts.accountsNamed(QStringLiteral("bench")); });

    ctx.session.usr_data_id = pupil;
    SessionStart session(ctx);
    session.openLink = [](const QUrl&) {};
    session.endProgram = [] {};
    session.verifyTimeoutMs = 50;
    time("session start: version, guard, history row", [&] {
        ctx.session.usr_login_id = 0;
        ctx.session.boolLoginSuccess = true;
        if (session.StartMain() != SessionStart::Outcome::Completed)
            qFatal("session start refused");
        session.recordLogout();
    });
    time("logout record", [&] { session.recordLogout(); });

    ExerciseStore exercises(ctx.ZConn);
    time("exercise selection: code, history, done, words", [&] {
        const int id = exercises.findExercise(QStringLiteral("B0042")).value();
        exercises.recordSelection(ctx.session.usr_login_id, id);
        exercises.exerciseDone(pupil, id);
        exercises.loadWords(id, 10);
    });

    ctx.session.intCode = 42;
    time("trainer start: progress row", [&] { QorWorkStart(ctx, 42); });
    time("stage end: progress row update", [&] { QorWorkEnd(ctx, 10, 3); });
    time("exercise end: one wrong-answer row", [&] {
        QorWorkResult(ctx, 42, 411, 3, QStringLiteral("hause"));
    });

    StatisticsStore statistics(ctx.ZConn);
    time("daily statistics: day values", [&] { statistics.dayValues(pupil, day); });
    time("daily statistics: both arrows", [&] {
        statistics.previousPracticeDay(pupil, day);
        statistics.latestPracticeDayAfter(pupil, day.addYears(-2));
    });
    time("word statistics: three stages, one month", [&] {
        for (int stage = 1; stage <= 3; ++stage)
            statistics.wrongWords(pupil, stage, day.addMonths(-1), day);
    });
    time("word statistics: three stages, five years", [&] {
        for (int stage = 1; stage <= 3; ++stage)
            statistics.wrongWords(pupil, stage, day.addYears(-5), day);
    });

    time("account set-up: uniqueness and row checks", [&] {
        accounts.nameInUse(QStringLiteral("pupil77"));
        accounts.isActive(19999);
    });
    // Storing hashes the new password on purpose slowly (Argon2id); that is CPU, not
    // database work, and is reported apart.
    std::vector<double> storing;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        accounts.storeCredentials(19999, QStringLiteral("pupil19999"), QStringLiteral("pw19999"));
        storing.push_back(t.nsecsElapsed() / 1e6);
    }
    report("account set-up: hash and store (hash dominates)", std::move(storing), 2000.0);
    time("error log row", [&] { SaveQORErrors(ctx.ZConn, QStringLiteral("Sounddatei fehlt: 1_2"), 100, 1, true); });

    if (!messages.shown.isEmpty())
        std::printf("messages shown during the run: %s\n", qPrintable(messages.texts().join(u'|')));
    return 0;
}
