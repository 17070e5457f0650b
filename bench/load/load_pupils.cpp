// A district's pupils at work at once, each through the program's own store: one
// thread per pupil with its own connection (Database), its own outbox file and
// practice records (PracticeRecords), doing a lesson's actions one after another
// with a pupil's pauses between them. The pupils run in processes of at most 2,000
// each, so that their sockets and files stay within the open-file limit. Prints one
// Markdown section with the times per action, the actions per second, the failures
// and what the server used meanwhile.
//
//   bench_load --database DB --pupils N [--first-pupil ID] [--ramp S] [--seconds S]
//              [--think MIN-MAX] [--unnamed] [--outbox-dir DIR] [--label TEXT]
//              [--server-pid PID] [--pooler-pid PID] [--actions-file FILE]
//              [--login-database NAME]
//   bench_load --can-run-unnamed      exits 0 when the store can run statements unnamed
//
// Pupils first-pupil .. first-pupil+N-1 log in as "pupil<id>" with the password
// "pw<id>". Their logins are spread evenly over the ramp; the timed window (the
// actions per second, the server's CPU) is the --seconds after it. A pupil works
// on until a pause of its ends after the window, and then logs out. --think 0-0
// takes the pauses away (the saturation run). --unnamed runs the statements
// unnamed, as behind a transaction pooler. --login-database names the pooler's
// entry where the password check runs (the program's DBLoginName). The server is
// reached through
// LT_PGHOST, LT_PGPORT, LT_PGUSER and LT_PGPASSWORD. --actions-file receives how
// many of each action were done (in the whole run, in the window and in the
// logins' wave before it) with their p50 and p99, for the ideal that replays the
// same mix.
#include "ProcessUse.h"
#include "accounts/AccountStore.h"
#include "accounts/SessionStart.h"
#include "common/MessageService.h"
#include "core/AppSettings.h"
#include "core/Session.h"
#include "exercise/ExerciseStore.h"
#include "exercise/Outbox.h"
#include "exercise/PracticeRecords.h"
#include "exercise/libZorvUser.h"
#include "statistics/StatisticsStore.h"
#include "store/Database.h"
#include "trainer/Trainer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace {

enum Action
{
    Login,
    SessionBegin,
    Selection,
    ProgressStart,
    StageEnd,
    RunEnd,
    Statistics,
    Logout,
    ActionCount
};

const std::array<const char*, ActionCount> ActionNames = {
    "login (password check, claim)",
    "session start (version, guard, history row)",
    "exercise selection (code, history, done, words)",
    "progress start (outbox, insert)",
    "stage end (outbox, update)",
    "run's end: three wrong answers (outbox, inserts)",
    "statistics (a day, a month's words)",
    "logout record",
};

// Short keys of the actions, for the ideal's mix.
const std::array<const char*, ActionCount> ActionKeys = {
    "login", "session", "selection", "start", "stage", "wrong", "statistics", "logout",
};

struct Options
{
    QString database;
    int pupils = 200;
    int firstPupil = 1;
    int rampSeconds = 30;
    int seconds = 60;
    int thinkMinMs = 2000;
    int thinkMaxMs = 10000;
    bool unnamed = false;
    QString outboxDir;
    QString label;
    int serverPid = 0;
    int poolerPid = 0;
    QString actionsFile;
    QString loginDatabase;
};

// Times and outcomes of one pupil, merged into the run's at the pupil's end.
struct Tally
{
    std::array<std::vector<double>, ActionCount> ms;     // every success
    std::array<std::vector<qint64>, ActionCount> doneAt; // its end, ms after the run's start
    std::array<int, ActionCount> failures{};
    QStringList errors; // the first few texts
};

// Messages the program would have shown in a box: counted, the first few kept.
class CountingMessages : public MessageService
{
public:
    bool show(MessageKind, const QString& text) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        ++m_count;
        if (m_texts.size() < 5 && !m_texts.contains(text))
            m_texts.append(text);
        return true;
    }
    int count() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_count;
    }
    QStringList texts() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_texts;
    }

private:
    mutable std::mutex m_lock;
    int m_count = 0;
    QStringList m_texts;
};

[[noreturn]] void die(const QString& what)
{
    std::fprintf(stderr, "bench_load: %s\n", qPrintable(what));
    std::exit(1);
}

// The store's setting for unnamed statements, where this version of the store has
// one; false when it has none.
template <typename P> auto setUnnamed(P& params, int) -> decltype(params.unnamedStatements, bool())
{
    params.unnamedStatements = true;
    return true;
}
template <typename P> bool setUnnamed(P&, long)
{
    return false;
}

// Milliseconds since the run's start, the same in every process of the run.
struct Clock
{
    std::chrono::steady_clock::time_point origin = std::chrono::steady_clock::now();
    qint64 elapsed() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now() - origin)
            .count();
    }
    void sleepUntil(qint64 at) const
    {
        for (qint64 left = at - elapsed(); left > 0; left = at - elapsed())
            QThread::msleep(ulong(std::min<qint64>(left, 200)));
    }
};

class Run
{
public:
    explicit Run(const Options& o) : m_o(o) {}

    void pupil(int index);
    void merge(Tally& t);

    const Options& m_o;
    ConnectionParams m_params;
    Clock m_clock;
    qint64 m_windowStartMs = 0, m_windowEndMs = 0;
    std::atomic<int> m_neverConnected{0};
    std::mutex m_lock;
    Tally m_all;

private:
    // Sleeps the pupil's pause; false once the window has ended.
    bool pause(std::mt19937& random) const;
    bool ended() const { return m_clock.elapsed() >= m_windowEndMs; }
};

bool Run::pause(std::mt19937& random) const
{
    // A pause that ends after the window is waited out all the same: the pupils then
    // log out one by one, not all in the window's last millisecond.
    if (m_o.thinkMaxMs > 0) {
        std::uniform_int_distribution<int> pick(m_o.thinkMinMs, m_o.thinkMaxMs);
        m_clock.sleepUntil(m_clock.elapsed() + pick(random));
    }
    return !ended();
}

void Run::pupil(int index)
{
    const int id = m_o.firstPupil + index;
    std::mt19937 random(std::uint32_t(id) * 2654435761u);
    Tally tally;
    // Each action is timed as the pupil waits for it; a thrown error or a record the
    // server did not take (left waiting in the outbox) is a failure.
    auto act = [&](Action a, const std::function<bool()>& work) {
        QElapsedTimer t;
        t.start();
        bool ok = false;
        QString error;
        try {
            ok = work();
            if (!ok)
                error = QStringLiteral("not done");
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        if (ok) {
            tally.ms[a].push_back(double(t.nsecsElapsed()) / 1e6);
            tally.doneAt[a].push_back(m_clock.elapsed());
        } else {
            ++tally.failures[a];
            if (tally.errors.size() < 3)
                tally.errors.append(QString::fromLatin1(ActionKeys[a]) + QStringLiteral(": ") +
                                    error.left(300));
        }
        return ok;
    };

    // The pupils log in evenly spread over the ramp.
    const qint64 startAt = qint64(m_o.rampSeconds) * 1000 * index / std::max(1, m_o.pupils);
    m_clock.sleepUntil(startAt);

    Database db(QStringLiteral("pupil%1").arg(id));
    db.setParams(m_params);
    Session s;
    s.Programmversion = 3;
    AppSettings settings;
    const QString localData; // no login note: nobody else uses these accounts
    SessionStart session(db, s, settings, localData);
    session.setVerifyTimeout(50);
    AccountStore accounts(db);

    // A refused or failed login is tried again after a pause, as a pupil would.
    bool in = false;
    while (!in && !ended()) {
        in = act(Login, [&] {
            const AccountStore::Login login =
                accounts.login(QStringLiteral("pupil%1").arg(id), QStringLiteral("pw%1").arg(id));
            if (login.outcome != AccountStore::Login::Outcome::Admitted)
                throw std::runtime_error("login not admitted");
            s.usr_data_id = login.usrDataId;
            s.claim = login.claim;
            s.boolLoginSuccess = true;
            db.setClaim(login.claim);
            return true;
        });
        if (!in)
            pause(random);
    }
    if (!in) {
        ++m_neverConnected;
        merge(tally);
        return;
    }

    bool open = false;
    while (!open && pause(random))
        open = act(SessionBegin, [&] {
            return session.newerVersion().kind == SessionStart::Update::Kind::None &&
                   session.open() == SessionStart::Outcome::Completed;
        });

    std::unique_ptr<PracticeRecords> records;
    try {
        records = std::make_unique<PracticeRecords>(
            db,
            std::make_unique<Outbox>(m_o.outboxDir + QStringLiteral("/pupil%1.outbox").arg(id)));
    } catch (const std::exception& e) {
        die(QStringLiteral("outbox of pupil %1: %2").arg(id).arg(QString::fromUtf8(e.what())));
    }
    const RecordRoute recorder{s, db, records.get()};
    // A record counts as done once the server has it: nothing waits in the outbox.
    auto delivered = [&] { return !records->hasPending(); };
    ExerciseStore exercises(db);
    StatisticsStore statistics(db);

    for (int run = 0; open && pause(random); ++run) {
        const int exercise = 1 + int((qint64(id) * 7919 + run * 131) % 2000);
        const QString code = QStringLiteral("B%1").arg(exercise, 4, 10, QLatin1Char('0'));
        if (!act(Selection, [&] {
                const std::optional<int> found = exercises.findExercise(code);
                if (!found)
                    return false;
                s.intCode = *found;
                exercises.recordSelection(s.usr_login_id, s.intCode);
                s.exercise_done = exercises.exerciseDone(s.usr_data_id, s.intCode);
                return exercises.loadWords(s.intCode, Trainer::MaxWords).size() > 0;
            }))
            continue;
        if (!pause(random))
            break;
        act(ProgressStart, [&] {
            QorWorkStart(recorder, s.intCode);
            return delivered();
        });
        for (int stage = 2; stage <= 3; ++stage) {
            if (!pause(random))
                break;
            act(StageEnd, [&] {
                QorWorkEnd(recorder, 10, stage == 2 ? 1 : 3);
                return delivered();
            });
        }
        if (!pause(random))
            break;
        act(RunEnd, [&] {
            QList<WrongAnswer> answers;
            for (int i = 0; i < 3; ++i)
                answers.append(
                    {QStringLiteral("falsch%1").arg(id), (exercise - 1) * 10 + 1 + i, 3});
            QorWorkResults(recorder, s.intCode, answers);
            return delivered();
        });
        // Every other run the pupil looks at the statistics: today, and a month's words.
        if (run % 2 == 1 && pause(random)) {
            act(Statistics, [&] {
                const QDate today = QDate::currentDate();
                statistics.dayValues(s.usr_data_id, today);
                statistics.wrongWords(s.usr_data_id, today.addMonths(-1), today);
                return true;
            });
        }
    }
    if (open)
        act(Logout, [&] {
            session.recordLogout();
            return true;
        });
    records.reset();
    merge(tally);
}

void Run::merge(Tally& t)
{
    std::lock_guard<std::mutex> guard(m_lock);
    for (int a = 0; a < ActionCount; ++a) {
        m_all.ms[a].insert(m_all.ms[a].end(), t.ms[a].begin(), t.ms[a].end());
        m_all.doneAt[a].insert(m_all.doneAt[a].end(), t.doneAt[a].begin(), t.doneAt[a].end());
        m_all.failures[a] += t.failures[a];
    }
    for (const QString& e : t.errors)
        if (m_all.errors.size() < 8 && !m_all.errors.contains(e))
            m_all.errors.append(e);
}

double percentile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size())))];
}

QString ms(double v)
{
    return QString::number(v, 'f', v < 10 ? 2 : (v < 100 ? 1 : 0));
}

QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).section(u' ', 0, 2);
}

void put(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

Options parse(const QStringList& args)
{
    Options o;
    for (int i = 1; i < args.size(); ++i) {
        const QString& key = args[i];
        if (key == u"--unnamed") {
            o.unnamed = true;
            continue;
        }
        if (i + 1 >= args.size())
            die(QStringLiteral("missing value of ") + key);
        const QString value = args[++i];
        if (key == u"--database")
            o.database = value;
        else if (key == u"--pupils")
            o.pupils = value.toInt();
        else if (key == u"--first-pupil")
            o.firstPupil = value.toInt();
        else if (key == u"--ramp")
            o.rampSeconds = value.toInt();
        else if (key == u"--seconds")
            o.seconds = value.toInt();
        else if (key == u"--think") {
            o.thinkMinMs = value.section(u'-', 0, 0).toInt();
            o.thinkMaxMs = value.section(u'-', 1, 1).toInt();
        } else if (key == u"--outbox-dir")
            o.outboxDir = value;
        else if (key == u"--label")
            o.label = value;
        else if (key == u"--server-pid")
            o.serverPid = value.toInt();
        else if (key == u"--pooler-pid")
            o.poolerPid = value.toInt();
        else if (key == u"--actions-file")
            o.actionsFile = value;
        else if (key == u"--login-database")
            o.loginDatabase = value;
        else
            die(QStringLiteral("unknown argument ") + key);
    }
    if (o.database.isEmpty() || o.pupils < 1 || o.outboxDir.isEmpty())
        die(QStringLiteral("--database, --pupils and --outbox-dir are needed"));
    return o;
}

// Each process drives at most this many pupils: a socket, an event dispatcher and
// an outbox file with its journal and index each, within the open-file limit.
constexpr int PupilsPerProcess = 2000;

// A process's tally as lines of text: "s ACTION MS AT", "f ACTION COUNT",
// "e TEXT", "m TEXT", "n MESSAGES NEVER_CONNECTED".
void writeTally(const QString& file, const Tally& t, int messages, const QStringList& texts,
                int neverConnected)
{
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        die(QStringLiteral("cannot write ") + file);
    QByteArray out;
    for (int a = 0; a < ActionCount; ++a) {
        for (size_t i = 0; i < t.ms[a].size(); ++i)
            out += "s " + QByteArray::number(a) + ' ' + QByteArray::number(t.ms[a][i], 'f', 3) +
                   ' ' + QByteArray::number(t.doneAt[a][i]) + '\n';
        out += "f " + QByteArray::number(a) + ' ' + QByteArray::number(t.failures[a]) + '\n';
    }
    for (const QString& e : t.errors)
        out += "e " + QString(e).replace(u'\n', u' ').toUtf8() + '\n';
    for (const QString& m : texts)
        out += "m " + QString(m).replace(u'\n', u' ').toUtf8() + '\n';
    out += "n " + QByteArray::number(messages) + ' ' + QByteArray::number(neverConnected) + '\n';
    f.write(out);
}

void readTally(const QString& file, Tally& t, int& messages, QStringList& texts,
               int& neverConnected)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        die(QStringLiteral("a pupils' process left no tally: ") + file);
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> w = line.split(' ');
        if (line.startsWith("s ") && w.size() == 4) {
            t.ms[w[1].toInt()].push_back(w[2].toDouble());
            t.doneAt[w[1].toInt()].push_back(w[3].toLongLong());
        } else if (line.startsWith("f ") && w.size() == 3) {
            t.failures[w[1].toInt()] += w[2].toInt();
        } else if (line.startsWith("e ")) {
            const QString e = QString::fromUtf8(line.mid(2));
            if (t.errors.size() < 8 && !t.errors.contains(e))
                t.errors.append(e);
        } else if (line.startsWith("m ")) {
            const QString m = QString::fromUtf8(line.mid(2));
            if (texts.size() < 5 && !texts.contains(m))
                texts.append(m);
        } else if (line.startsWith("n ") && w.size() == 3) {
            messages += w[1].toInt();
            neverConnected += w[2].toInt();
        }
    }
}

// One process of pupils: those whose index leaves `part` divided by `parts`.
int runPupils(int argc, char** argv, const Options& o, const Clock& clock, int part, int parts,
              const QString& tallyFile)
{
    QCoreApplication app(argc, argv);
    CountingMessages shown;
    setMessageService(&shown);
    Run run(o);
    run.m_clock = clock;
    run.m_windowStartMs = qint64(o.rampSeconds) * 1000;
    run.m_windowEndMs = run.m_windowStartMs + qint64(o.seconds) * 1000;
    ConnectionParams& p = run.m_params;
    p.host = qEnvironmentVariable("LT_PGHOST", QStringLiteral("127.0.0.1"));
    p.port = qEnvironmentVariable("LT_PGPORT", QStringLiteral("5432")).toInt();
    p.user = qEnvironmentVariable("LT_PGUSER");
    p.password = qEnvironmentVariable("LT_PGPASSWORD");
    p.database = o.database;
    p.loginDatabase = o.loginDatabase;
    if (o.unnamed && !setUnnamed(p, 0))
        die(QStringLiteral("this store cannot run its statements unnamed"));

    // Small stacks: thousands of pupils, each waiting most of the time.
    std::vector<QThread*> threads;
    for (int i = part; i < o.pupils; i += parts) {
        QThread* t = QThread::create([&run, i] { run.pupil(i); });
        t->setStackSize(512 * 1024);
        t->start();
        threads.push_back(t);
    }
    for (QThread* t : threads) {
        t->wait();
        delete t;
    }
    writeTally(tallyFile, run.m_all, shown.count(), shown.texts(), run.m_neverConnected.load());
    setMessageService(nullptr);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    if (args.contains(QStringLiteral("--can-run-unnamed"))) {
        ConnectionParams probe;
        return setUnnamed(probe, 0) ? 0 : 1;
    }
    const Options o = parse(args);
    QDir().mkpath(o.outboxDir);
    char tallyDir[] = "/tmp/lingotak-load-tally.XXXXXX";
    if (!mkdtemp(tallyDir))
        die(QStringLiteral("cannot make a folder for the tallies"));
    const QString tallies = QString::fromLocal8Bit(tallyDir);

    const QString loadBefore = loadAverage();
    // The processes of pupils are made before any thread exists.
    const Clock clock;
    const int parts = (o.pupils + PupilsPerProcess - 1) / PupilsPerProcess;
    std::vector<pid_t> children;
    for (int part = 0; part < parts; ++part) {
        const pid_t pid = fork();
        if (pid < 0)
            die(QStringLiteral("fork failed"));
        if (pid == 0) {
            const int code = runPupils(argc, argv, o, clock, part, parts,
                                       tallies + QStringLiteral("/%1").arg(part));
            std::fflush(nullptr);
            _exit(code);
        }
        children.push_back(pid);
    }
    QCoreApplication app(argc, argv);

    // The server's use over the window: CPU from its start to its end, memory at
    // its middle and end (the larger).
    const qint64 windowStart = qint64(o.rampSeconds) * 1000;
    const qint64 windowEnd = windowStart + qint64(o.seconds) * 1000;
    auto pupilsUse = [&] {
        ProcessUse all;
        for (pid_t pid : children) {
            const ProcessUse one = processUse(int(pid), false);
            all.cpuSeconds += one.cpuSeconds;
            all.pssMb += one.pssMb;
            all.privateMb += one.privateMb;
            all.processes += one.processes;
        }
        return all;
    };
    // Memory at the window's middle and end (the larger counts); CPU sampled each
    // second, so that backends that come and go within the window count too.
    CpuWatch serverCpu(o.serverPid, true), poolerCpu(o.poolerPid, false);
    clock.sleepUntil(windowStart);
    serverCpu.start();
    poolerCpu.start();
    const ProcessUse pupilsStart = pupilsUse();
    const double machineStart = machineBusySeconds();
    const QString loadInWindowStart = loadAverage();
    ProcessUse serverMiddle, poolerMiddle, pupilsMiddle;
    for (qint64 at = windowStart + 1000; at <= windowEnd; at += 1000) {
        clock.sleepUntil(at);
        serverCpu.sample();
        poolerCpu.sample();
        if (at - windowStart == qint64(o.seconds) * 500 / 1000 * 1000) {
            serverMiddle = processUse(o.serverPid, true);
            poolerMiddle = processUse(o.poolerPid, false);
            pupilsMiddle = pupilsUse();
        }
    }
    clock.sleepUntil(windowEnd);
    const ProcessUse serverEnd = processUse(o.serverPid, true);
    const ProcessUse poolerEnd = processUse(o.poolerPid, false);
    const ProcessUse pupilsEnd = pupilsUse();
    const double machineEnd = machineBusySeconds();
    const QString loadAtEnd = loadAverage();

    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            die(QStringLiteral("a pupils' process failed (status %1)").arg(status));
    }
    const double finishedAfter = double(clock.elapsed()) / 1000.0;
    Tally all;
    int messages = 0, neverConnected = 0;
    QStringList texts;
    for (int part = 0; part < parts; ++part)
        readTally(tallies + QStringLiteral("/%1").arg(part), all, messages, texts, neverConnected);
    QDir(tallies).removeRecursively();

    const double window = double(o.seconds);
    int inWindow = 0, failures = 0, connectedByEnd = 0;
    std::array<int, ActionCount> inWindowBy{};
    for (int a = 0; a < ActionCount; ++a) {
        for (qint64 at : all.doneAt[a])
            if (at >= windowStart && at < windowEnd)
                ++inWindowBy[a];
        inWindow += inWindowBy[a];
        failures += all.failures[a];
    }
    for (qint64 at : all.doneAt[Login])
        if (at < windowEnd)
            ++connectedByEnd;

    put(QString());
    put(QStringLiteral("### %1").arg(o.label.isEmpty() ? QStringLiteral("Run") : o.label));
    put(QString());
    put(QStringLiteral("%1 pupils (%2 to %3) in %4 processes, logins spread over %5 s, then a "
                       "window of %6 s; pauses %7–%8 ms; statements %9. Load average before %10, "
                       "at the window's start %11, at its end %12.")
            .arg(o.pupils)
            .arg(o.firstPupil)
            .arg(o.firstPupil + o.pupils - 1)
            .arg(parts)
            .arg(o.rampSeconds)
            .arg(o.seconds)
            .arg(o.thinkMinMs)
            .arg(o.thinkMaxMs)
            .arg(o.unnamed ? QStringLiteral("unnamed") : QStringLiteral("named (prepared)"))
            .arg(loadBefore, loadInWindowStart, loadAtEnd));
    put(QString());
    // The whole run, the logins' wave included, and the window alone, where the
    // pupils only work.
    std::array<std::vector<double>, ActionCount> windowMs, waveMs;
    for (int a = 0; a < ActionCount; ++a)
        for (size_t i = 0; i < all.ms[a].size(); ++i) {
            if (all.doneAt[a][i] >= windowStart && all.doneAt[a][i] < windowEnd)
                windowMs[a].push_back(all.ms[a][i]);
            else if (all.doneAt[a][i] < windowStart)
                waveMs[a].push_back(all.ms[a][i]);
        }
    put(QStringLiteral("| action | done | failed | p50 ms | p99 ms | max ms | in the logins' wave: "
                       "done, p50 / p99 ms | in the window: done, p50 / p99 ms |"));
    put(QStringLiteral("|---|---:|---:|---:|---:|---:|---:|---:|"));
    for (int a = 0; a < ActionCount; ++a) {
        const std::vector<double>& v = all.ms[a];
        const std::vector<double>& w = windowMs[a];
        const std::vector<double>& r = waveMs[a];
        put(QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 | %7, %8 / %9 | %10, %11 / %12 |")
                .arg(QString::fromLatin1(ActionNames[a]))
                .arg(v.size())
                .arg(all.failures[a])
                .arg(ms(percentile(v, 0.5)), ms(percentile(v, 0.99)), ms(percentile(v, 1.0)))
                .arg(r.size())
                .arg(ms(percentile(r, 0.5)), ms(percentile(r, 0.99)))
                .arg(w.size())
                .arg(ms(percentile(w, 0.5)), ms(percentile(w, 0.99))));
    }
    put(QString());
    const auto cores = [&](double seconds) { return QString::number(seconds / window, 'f', 2); };
    const auto mb = [](double v) { return QString::number(v, 'f', 0); };
    put(QStringLiteral("| figure | value |"));
    put(QStringLiteral("|---|---:|"));
    put(QStringLiteral("| pupils logged in by the window's end | %1 of %2 |")
            .arg(connectedByEnd)
            .arg(o.pupils));
    put(QStringLiteral("| pupils never logged in | %1 |").arg(neverConnected));
    put(QStringLiteral("| actions per second in the window | %1 |")
            .arg(QString::number(double(inWindow) / window, 'f', 1)));
    put(QStringLiteral("| failures (all actions, whole run) | %1 |").arg(failures));
    put(QStringLiteral("| messages the program would have shown | %1 |").arg(messages));
    put(QStringLiteral("| server CPU in the window (PostgreSQL) | %1 cores |")
            .arg(cores(serverCpu.seconds())));
    if (o.poolerPid > 0)
        put(QStringLiteral("| pooler CPU in the window | %1 cores |")
                .arg(cores(poolerCpu.seconds())));
    put(QStringLiteral("| the pupils' programs (this bench) CPU in the window | %1 cores |")
            .arg(cores(pupilsEnd.cpuSeconds - pupilsStart.cpuSeconds)));
    put(QStringLiteral("| whole machine busy in the window | %1 of %2 cores |")
            .arg(cores(machineEnd - machineStart))
            .arg(QThread::idealThreadCount()));
    put(QStringLiteral("| server processes; memory (PSS: shared buffers split among them) | %1; "
                       "%2 MB |")
            .arg(std::max(serverMiddle.processes, serverEnd.processes))
            .arg(mb(std::max(serverMiddle.pssMb, serverEnd.pssMb))));
    put(QStringLiteral("| server memory private to its processes | %1 MB |")
            .arg(mb(std::max(serverMiddle.privateMb, serverEnd.privateMb))));
    if (o.poolerPid > 0)
        put(QStringLiteral("| pooler memory | %1 MB |")
                .arg(QString::number(std::max(poolerMiddle.pssMb, poolerEnd.pssMb), 'f', 1)));
    put(QStringLiteral("| the pupils' programs memory (PSS) | %1 MB |")
            .arg(mb(std::max(pupilsMiddle.pssMb, pupilsEnd.pssMb))));
    put(QStringLiteral("| finished (logouts included) after | %1 s |")
            .arg(QString::number(finishedAfter, 'f', 1)));
    if (!all.errors.isEmpty() || messages > 0) {
        put(QString());
        for (const QString& e : all.errors)
            put(QStringLiteral("- error: ") + e);
        for (const QString& t : texts)
            put(QStringLiteral("- message: ") + t);
    }

    if (!o.actionsFile.isEmpty()) {
        QFile f(o.actionsFile);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            die(QStringLiteral("cannot write ") + o.actionsFile);
        for (int a = 0; a < ActionCount; ++a)
            f.write(QByteArray(ActionKeys[a]) + ' ' + QByteArray::number(all.ms[a].size()) + ' ' +
                    QByteArray::number(inWindowBy[a]) + ' ' +
                    QByteArray::number(percentile(all.ms[a], 0.5), 'f', 3) + ' ' +
                    QByteArray::number(percentile(all.ms[a], 0.99), 'f', 3) + ' ' +
                    QByteArray::number(percentile(windowMs[a], 0.5), 'f', 3) + ' ' +
                    QByteArray::number(percentile(windowMs[a], 0.99), 'f', 3) + ' ' +
                    QByteArray::number(waveMs[a].size()) + ' ' +
                    QByteArray::number(percentile(waveMs[a], 0.5), 'f', 3) + ' ' +
                    QByteArray::number(percentile(waveMs[a], 0.99), 'f', 3) + '\n');
        f.write("window " + QByteArray::number(inWindow) + ' ' + QByteArray::number(o.seconds) +
                '\n');
        f.write("wave " + QByteArray::number(o.rampSeconds) + '\n');
    }
    return 0;
}
