// A burst of logins: N pupils log in within one minute, each through the program's
// own login (AccountStore::login on its own connection), so the server checks N
// Argon2id hashes and signs N claims. Reports the login times, whether the burst
// kept to its minute, and the CPU the server's processes used meanwhile.
//
//   bench_logins --database DB --pupils N [--seconds S] [--threads T]
//
// Pupils 1..N must have the password "pw<id>" stored as an Argon2id hash (bench/rights/run
// does that). The server is reached through LT_PGHOST, LT_PGPORT, LT_PGUSER and
// LT_PGPASSWORD (a login of the pupils' role).
#include "accounts/AccountStore.h"
#include "store/Database.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace {

// Fields of /proc/<pid>/stat after the command, which may hold blanks: the state is
// field 0, the parent 1, utime 11, stime 12, cutime 13, cstime 14 (man 5 proc, minus 3).
QList<QByteArray> procStat(const QString& pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    const int close = line.lastIndexOf(')');
    return close < 0 ? QList<QByteArray>() : line.mid(close + 2).split(' ');
}

// CPU seconds (user and system) of this cluster alone: its postmaster (the first line
// of postmaster.pid in LT_PGDATA), the backends it runs now, and those that have
// ended meanwhile, whose time the postmaster collected when it reaped them.
double serverCpuSeconds()
{
    QFile pidFile(qEnvironmentVariable("LT_PGDATA") + QStringLiteral("/postmaster.pid"));
    if (!pidFile.open(QIODevice::ReadOnly))
        qFatal("LT_PGDATA names no running cluster");
    const QByteArray postmaster = pidFile.readLine().trimmed();
    const double tick = double(sysconf(_SC_CLK_TCK));
    const QList<QByteArray> own = procStat(QString::fromLatin1(postmaster));
    if (own.size() <= 14)
        qFatal("cannot read the postmaster's times");
    double total =
        (own[11].toDouble() + own[12].toDouble() + own[13].toDouble() + own[14].toDouble()) / tick;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        pid.toInt(&isPid);
        if (!isPid)
            continue;
        const QList<QByteArray> fields = procStat(pid);
        if (fields.size() > 12 && fields[1] == postmaster)
            total += (fields[11].toDouble() + fields[12].toDouble()) / tick;
    }
    return total;
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString database;
    int pupils = 2000, seconds = 60, threads = 64;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--database")
            database = args[i + 1];
        else if (args[i] == u"--pupils")
            pupils = args[i + 1].toInt();
        else if (args[i] == u"--seconds")
            seconds = args[i + 1].toInt();
        else if (args[i] == u"--threads")
            threads = args[i + 1].toInt();
    }
    ConnectionParams params;
    params.host = qEnvironmentVariable("LT_PGHOST", QStringLiteral("127.0.0.1"));
    params.port = qEnvironmentVariable("LT_PGPORT", QStringLiteral("5432")).toInt();
    params.user = qEnvironmentVariable("LT_PGUSER");
    params.password = qEnvironmentVariable("LT_PGPASSWORD");
    params.database = database;
    params.timeoutSeconds = 60;

    // Pupil i starts its login at i * seconds / pupils after the start: an even burst.
    std::atomic<int> next{1};
    std::atomic<int> failures{0};
    std::mutex lock;
    std::vector<double> times;
    QElapsedTimer clock;
    const double cpuBefore = serverCpuSeconds();
    clock.start();
    std::vector<QThread*> workers;
    for (int t = 0; t < threads; ++t) {
        workers.push_back(QThread::create([&] {
            Database db(QStringLiteral("burst"));
            db.setParams(params);
            for (int id = next++; id <= pupils; id = next++) {
                const qint64 due = qint64(id - 1) * seconds * 1000 / pupils;
                const qint64 wait = due - clock.elapsed();
                if (wait > 0)
                    QThread::msleep(quint64(wait));
                QElapsedTimer one;
                one.start();
                bool ok = false;
                try {
                    const AccountStore::Login login = AccountStore(db).login(
                        QStringLiteral("pupil%1").arg(id), QStringLiteral("pw%1").arg(id));
                    ok = login.outcome == AccountStore::Login::Outcome::Admitted &&
                         !login.claim.isEmpty();
                } catch (const std::exception& e) {
                    std::fprintf(stderr, "login %d: %s\n", id, e.what());
                }
                const double ms = double(one.nsecsElapsed()) / 1e6;
                std::lock_guard<std::mutex> guard(lock);
                if (ok)
                    times.push_back(ms);
                else
                    ++failures;
            }
        }));
        workers.back()->start();
    }
    for (QThread* w : workers) {
        w->wait();
        delete w;
    }
    const double wall = double(clock.elapsed()) / 1000.0;
    const double cpu = serverCpuSeconds() - cpuBefore;
    std::printf("| pupils | spread over | finished after | failures | login p50 | login p99 | "
                "login max | server CPU | server CPU / wall |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|\n");
    std::printf("| %d | %d s | %.1f s | %d | %.0f ms | %.0f ms | %.0f ms | %.1f s | %.2f cores |\n",
                pupils, seconds, wall, failures.load(), percentile(times, 0.5),
                percentile(times, 0.99), percentile(times, 1.0), cpu, cpu / wall);
    return failures.load() == 0 ? 0 : 1;
}
