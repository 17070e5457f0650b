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

// CPU seconds (user and system) of every process of the given user name's server:
// the processes whose command is postgres.
double serverCpuSeconds()
{
    const double tick = double(sysconf(_SC_CLK_TCK));
    double total = 0;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& pid : pids) {
        bool isPid = false;
        pid.toInt(&isPid);
        if (!isPid)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const int open = line.indexOf('('), close = line.lastIndexOf(')');
        if (open < 0 || close < 0 || line.mid(open + 1, close - open - 1) != "postgres")
            continue;
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        // After the command: state is field 0; utime 11, stime 12 (man 5 proc, minus 3).
        if (fields.size() > 12)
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
