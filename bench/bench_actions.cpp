// Times the database work behind each user action for many random pupils, on each
// data set that bench/run prepared, next to the bench's own ideal statements sent
// straight through libpq; then start-up and peak memory of the program against a
// bare Qt window. Prints the tables and writes them to the results file.
//
//   bench_actions --set NAME=DATABASE ... --sample NAME=FILE ... [--pupils N]
//                 [--warm-rounds R] [--cold-note TEXT] [--only TEXT]
//                 [--startup BUILD_DIR --sound-dir DIR [--startup-runs N]] [--results FILE]
//
// A sample file (made by bench/run before the server restart, so the sampling warms
// nothing) has one pupil per line: id, user name, password, one of the pupil's
// practice days, all separated by tabs.
//
// The program's path is the shipped one: the progress records go through
// PracticeRecords and an outbox file on disk (two synced SQLite commits each), as the
// trainer writes them.
//
// Cold: the first time an action runs for a pupil, right after the server started
// with empty buffers (bench/run empties the operating system's page cache too, and
// says so with --cold-note). Half of the pupils run the program first, the other half
// the ideal, so each gets its cold times from pupils the other has not touched. Warm:
// the same action repeated at once, R rounds per pupil, program and ideal taking
// turns at going first. A p99 is shown only over at least 1,000 samples; the 1-minute
// load average is taken with every sample and shown next to each figure.
#include "accounts/AccountStore.h"
#include "accounts/SessionStart.h"
#include "common/MessageService.h"
#include "common/libZorv.h"
#include "exercise/ExerciseStore.h"
#include "exercise/Outbox.h"
#include "exercise/PracticeRecords.h"
#include "exercise/libZorvUser.h"
#include "passwords/Passwords.h"
#include "shell/AppContext.h"
#include "statistics/StatisticsStore.h"
#include "store/Database.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QHostInfo>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <libpq-fe.h>
#include <map>
#include <random>

namespace {

// ---------------------------------------------------------------------------
// Percentiles and the report
// ---------------------------------------------------------------------------

struct Stats
{
    double median = 0, p25 = 0, p75 = 0, p95 = 0, p99 = 0, max = 0;
    int n = 0;
};

// A p99 needs this many samples; below it the largest few samples decide it.
constexpr int SamplesForP99 = 1000;

Stats stats(std::vector<double> ms)
{
    Stats s;
    if (ms.empty())
        return s;
    std::sort(ms.begin(), ms.end());
    auto at = [&](double q) { return ms[std::min(ms.size() - 1, size_t(q * double(ms.size())))]; };
    s.median = at(0.5);
    s.p25 = at(0.25);
    s.p75 = at(0.75);
    s.p95 = at(0.95);
    s.p99 = at(0.99);
    s.max = ms.back();
    s.n = int(ms.size());
    return s;
}

QString out; // the results file's body, in Markdown

void put(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
    out += line + u'\n';
}

QString ms3(double v)
{
    return QString::number(v, 'f', v < 10 ? 2 : 1);
}

QString ratio(double a, double b)
{
    return b > 0 ? QString::number(a / b, 'f', 2) : QStringLiteral("–");
}

[[noreturn]] void die(const QString& what)
{
    std::fprintf(stderr, "bench_actions: %s\n", qPrintable(what));
    std::exit(1);
}

// ---------------------------------------------------------------------------
// Ideal statements: prepared once per connection, run through libpq
// ---------------------------------------------------------------------------

class Ideal
{
public:
    explicit Ideal(const ConnectionParams& p)
    {
        const QByteArray port = QByteArray::number(p.port);
        const QByteArray host = p.host.toUtf8(), user = p.user.toUtf8(), db = p.database.toUtf8(),
                         pw = p.password.toUtf8();
        const char* keys[] = {"host", "port", "user", "dbname", "password", "client_encoding",
                              nullptr};
        const char* values[] = {host.constData(), port.constData(), user.constData(),
                                db.constData(),   pw.constData(),   "UTF8",
                                nullptr};
        m_conn = PQconnectdbParams(keys, values, 0);
        if (PQstatus(m_conn) != CONNECTION_OK)
            die(QStringLiteral("ideal connection: ") + QString::fromUtf8(PQerrorMessage(m_conn)));
    }
    ~Ideal() { PQfinish(m_conn); }

    // Runs the statement named name (prepared from sql on first use); returns the rows.
    int run(const char* name, const char* sql, std::initializer_list<QByteArray> params)
    {
        if (!m_prepared.count(name)) {
            PGresult* r = PQprepare(m_conn, name, sql, 0, nullptr);
            check(r, name);
            PQclear(r);
            m_prepared[name] = true;
        }
        std::vector<const char*> values;
        for (const QByteArray& v : params)
            values.push_back(v.isNull() ? nullptr : v.constData());
        PGresult* r =
            PQexecPrepared(m_conn, name, int(values.size()), values.data(), nullptr, nullptr, 0);
        check(r, name);
        const int rows = PQntuples(r);
        PQclear(r);
        return rows;
    }

    QString value(const char* sql)
    {
        PGresult* r = PQexec(m_conn, sql);
        check(r, sql);
        const QString v = QString::fromUtf8(PQgetvalue(r, 0, 0));
        PQclear(r);
        return v;
    }

private:
    void check(PGresult* r, const char* what)
    {
        const ExecStatusType s = PQresultStatus(r);
        if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK)
            die(QStringLiteral("ideal %1: %2")
                    .arg(QString::fromUtf8(what), QString::fromUtf8(PQresultErrorMessage(r))));
    }

    PGconn* m_conn = nullptr;
    std::map<std::string, bool> m_prepared;
};

QByteArray num(qint64 v)
{
    return QByteArray::number(v);
}

QByteArray day(QDate d)
{
    return d.toString(Qt::ISODate).toUtf8();
}

QByteArray now()
{
    return QDateTime::currentDateTime()
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
        .toUtf8();
}

// ---------------------------------------------------------------------------
// The actions
// ---------------------------------------------------------------------------

struct Pupil
{
    int id = 0;
    QString name;
    QString password;
    QDate day; // one of the pupil's practice days
};

// Three wrong answers in stage 3, as a typical run ends. Every insert, the program's
// and the ideal's, writes its receipt with it (exactly-once writes).
constexpr int WrongAnswersPerRun = 3;

struct Action
{
    QString name;
    std::function<void(const Pupil&)> program;
    std::function<void(const Pupil&)> ideal;
    std::function<void()> beforeProgram = [] {}; // untimed
};

// Times in milliseconds per action: program/ideal, cold/warm.
struct Times
{
    std::vector<double> programCold, programWarm, idealCold, idealWarm;
    std::vector<double> load; // the 1-minute load average at each sample
    // Warm rounds: of each pair of program and ideal for the same pupil, taken one
    // right after the other, how many times the program was the slower.
    int pairs = 0, programSlower = 0;
};

double loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return f.readAll().split(' ').value(0).toDouble();
}

class Silent : public MessageService
{
public:
    bool show(MessageKind, const QString& text) override
    {
        shown.append(text);
        return true;
    }
    QStringList shown;
};

double timed(const std::function<void()>& work)
{
    QElapsedTimer t;
    t.start();
    work();
    return double(t.nsecsElapsed()) / 1e6;
}

std::vector<Pupil> readSample(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        die(QStringLiteral("cannot read the sample ") + file);
    std::vector<Pupil> pupils;
    QTextStream in(&f);
    for (QString line; in.readLineInto(&line);) {
        const QStringList cols = line.split(u'\t');
        if (cols.size() != 4)
            continue;
        pupils.push_back(
            {cols[0].toInt(), cols[1], cols[2], QDate::fromString(cols[3], Qt::ISODate)});
    }
    return pupils;
}

// The program's statements run as programLogin when it is set (the pupils' login,
// bound by the server's row-level rules), else as the owner, whom they do not bind.
// only: when not empty, the actions whose names contain it, and the login, which
// gives the pupil's claim.
std::map<QString, Times> timeSet(const ConnectionParams& params, const std::vector<Pupil>& pupils,
                                 int warmRounds, QStringList& order, QString& settings,
                                 const std::pair<QString, QString>& programLogin,
                                 const QString& only)
{
    Database connection;
    AppContext ctx(connection);
    ConnectionParams programParams = params;
    if (!programLogin.first.isEmpty()) {
        programParams.user = programLogin.first;
        programParams.password = programLogin.second;
    }
    ctx.ZConn.setParams(programParams);
    ctx.ZConn.open();
    Ideal ideal(params);
    settings =
        QStringLiteral("fsync=%1, synchronous_commit=%2, full_page_writes=%3, shared_buffers=%4")
            .arg(ideal.value("SHOW fsync"), ideal.value("SHOW synchronous_commit"),
                 ideal.value("SHOW full_page_writes"), ideal.value("SHOW shared_buffers"));
    if (ideal.value("SHOW fsync") != u"on" || ideal.value("SHOW synchronous_commit") != u"on" ||
        ideal.value("SHOW full_page_writes") != u"on")
        die(QStringLiteral("the server does not commit durably: ") + settings);

    AccountStore accounts(ctx.ZConn);
    ExerciseStore exercises(ctx.ZConn);
    StatisticsStore statistics(ctx.ZConn);
    SessionStart session(ctx.ZConn, ctx.session, ctx.settings, ctx.localData);
    session.setVerifyTimeout(50);
    // The shipped path: every record queued in an outbox file on disk, then sent.
    QTemporaryDir outboxDir;
    if (!outboxDir.isValid())
        die(QStringLiteral("cannot make a folder for the outbox"));
    PracticeRecords records(ctx.ZConn, std::make_unique<Outbox>(Outbox::fileIn(outboxDir.path())));
    const RecordRoute recorder{ctx.session, ctx.ZConn, &records};
    // A record that waits in the outbox was not written: the timing would be wrong.
    auto sent = [&](const char* what) {
        if (records.hasPending())
            die(QStringLiteral("a %1 record was left in the outbox")
                    .arg(QString::fromLatin1(what)));
    };
    int idealLogin = 0;    // the ideal's own login-history row
    int idealProgress = 0; // and progress row
    int exercise = 0;      // exercise of the current pupil's run

    auto codeOf = [](int e) { return QStringLiteral("B%1").arg(e, 4, 10, QLatin1Char('0')); };

    std::vector<Action> actions = {
        {QStringLiteral("login: the server's password test and claim"),
         [&](const Pupil& p) {
             const AccountStore::Login login = accounts.login(p.name, p.password);
             if (login.outcome != AccountStore::Login::Outcome::Admitted)
                 die(QStringLiteral("login of ") + p.name + QStringLiteral(" failed"));
             ctx.session.claim = login.claim;
             ctx.ZConn.setClaim(login.claim);
         },
         [&](const Pupil& p) {
             // The hash check and the signature the program's login cannot do without.
             ideal.run("login",
                       "SELECT usr_data_id, usr_firstname, usr_lastname, change_pw, "
                       "lt_issue_claim(usr_data_id) FROM usr_data WHERE usr_username = $1 "
                       "AND lt_argon2_verify(usr_password, $2)",
                       {p.name.toUtf8(), p.password.toUtf8()});
         }},
        {QStringLiteral("session start: version, guard, history row"),
         [&](const Pupil& p) {
             ctx.session.usr_data_id = p.id;
             ctx.session.usr_login_id = 0;
             ctx.session.boolLoginSuccess = true;
             if (session.newerVersion().kind != SessionStart::Update::Kind::None ||
                 session.open() != SessionStart::Outcome::Completed)
                 die(QStringLiteral("session start refused"));
         },
         [&](const Pupil& p) {
             // Every newer listing: the newest decides whether an update is compulsory,
             // the oldest is the one offered. A version text that is no number is
             // skipped, not an error.
             ideal.run(
                 "version",
                 "SELECT version_id, necessary, download FROM version WHERE prg_name = "
                 "'Trainer' AND active AND (CASE WHEN version::text ~ '^\\s*[+-]?[0-9]+\\s*$' "
                 "THEN version::text::numeric END) > 3 ORDER BY version_id DESC",
                 {});
             ideal.run(
                 "guard",
                 "SELECT login_time, logout_time FROM usr_login_history WHERE usr_data_id = $1 "
                 "AND login_date = current_date ORDER BY usr_login_id DESC LIMIT 1",
                 {num(p.id)});
             ideal.run(
                 "history",
                 // Closed at once: the program's guard must not see it.
                 "WITH r AS (INSERT INTO usr_login_history (usr_data_id, login_time, login_date, "
                 "active, ip_adress, logout_time) VALUES ($1, $2::timestamp, $2::timestamp, false, "
                 "'0.0.0.0', $2::timestamp) RETURNING usr_login_id) "
                 "INSERT INTO write_receipt (receipt, row_id) "
                 "SELECT gen_random_uuid(), usr_login_id FROM r RETURNING row_id",

                 {num(p.id), now()});
             idealLogin = 1; // the row's id is not needed below: the ideal updates by pupil
         },
         // The guard refuses a second open login of the day: close the first one.
         [&] { session.recordLogout(); }},
        {QStringLiteral("exercise selection: code, history, done, words"),
         [&](const Pupil& p) {
             const int id = exercises.findExercise(codeOf(exercise)).value();
             exercises.recordSelection(ctx.session.usr_login_id, id);
             ctx.session.exercise_done = exercises.exerciseDone(p.id, id);
             exercises.loadWords(id, 10);
             ctx.session.intCode = id;
         },
         [&](const Pupil& p) {
             // One round trip: the code, the selection on the newest login, whether it was
             // done before, and the words.
             ideal.run("select",
                       "WITH ex AS (SELECT lesson_to_code_id FROM lesson_to_code WHERE code = $1 "
                       "AND withdrawn_at IS NULL LIMIT 1), "
                       "upd AS (UPDATE usr_login_history SET lesson_to_code_id = (SELECT "
                       "lesson_to_code_id FROM ex) "
                       "        WHERE usr_login_id = $3) "
                       "SELECT w.*, EXISTS (SELECT FROM usr_running_exercise "
                       "             WHERE usr_data_id = $2 AND type_exercise_id = "
                       "ex.lesson_to_code_id AND exercise_done) "
                       "FROM ex LEFT JOIN LATERAL (SELECT * FROM word_exercise "
                       "     WHERE lesson = ex.lesson_to_code_id ORDER BY word_exercise_id LIMIT "
                       "10) w ON true",
                       {codeOf(exercise).toUtf8(), num(p.id), num(ctx.session.usr_login_id)});
         }},
        {QStringLiteral("trainer start: progress row"),
         [&](const Pupil&) {
             QorWorkStart(recorder, ctx.session.intCode);
             sent("start");
         },
         [&](const Pupil& p) {
             ideal.run("start",
                       "WITH r AS (INSERT INTO usr_running_exercise (usr_login_id, usr_data_id, "
                       "type_exercise_id, time_in, date_in) VALUES ($1, $2, $3, $4::timestamp, "
                       "$4::timestamp) RETURNING usr_running_exercise_id) "
                       "INSERT INTO write_receipt (receipt, row_id) "
                       "SELECT gen_random_uuid(), usr_running_exercise_id FROM r RETURNING row_id",
                       {num(ctx.session.usr_login_id), num(p.id), num(exercise), now()});
             idealProgress = 1;
         }},
        {QStringLiteral("stage end: progress row update"),
         [&](const Pupil&) {
             QorWorkEnd(recorder, 10, 2);
             sent("stage end");
         },
         [&](const Pupil& p) {
             ideal.run("end",
                       "UPDATE usr_running_exercise SET usr_login_id = $1, usr_data_id = $2, "
                       "type_exercise_id = $3, edit_words = 10, words_wrong = 2, time_out = $4, "
                       "exercise_done = true WHERE usr_running_exercise_id = $5",
                       {num(ctx.session.usr_login_id), num(p.id), num(exercise), now(),
                        num(ctx.session.usr_running_exercise_id)});
         }},
        {QStringLiteral("exercise end: three wrong answers"),
         [&](const Pupil& p) {
             QList<WrongAnswer> answers;
             for (int i = 0; i < WrongAnswersPerRun; ++i)
                 answers.append(
                     {QStringLiteral("falsch%1").arg(p.id), (exercise - 1) * 10 + 1 + i, 3});
             QorWorkResults(recorder, exercise, answers);
             sent("wrong answer");
         },
         [&](const Pupil& p) {
             ideal.run("wrong",
                       "WITH r AS (INSERT INTO usr_running_login (usr_login_id, word_exercise_id, "
                       "exercise_level, type_exercise_id, usr_input, usr_data_id) "
                       "SELECT $1, w, 3, $2, $3, $4 FROM unnest($5::int[]) AS w "
                       "RETURNING usr_running_login_id) "
                       "INSERT INTO write_receipt (receipt, row_id) "
                       "SELECT gen_random_uuid(), usr_running_login_id FROM r",
                       {num(ctx.session.usr_login_id), num(exercise),
                        QByteArray("falsch") + num(p.id), num(p.id),
                        QStringLiteral("{%1,%2,%3}")
                            .arg((exercise - 1) * 10 + 1)
                            .arg((exercise - 1) * 10 + 2)
                            .arg((exercise - 1) * 10 + 3)
                            .toUtf8()});
         }},
        {QStringLiteral("daily statistics: a practice day"),
         [&](const Pupil& p) { statistics.dayValues(p.id, p.day); },
         [&](const Pupil& p) {
             ideal.run("day",
                       "SELECT (SELECT COALESCE(sum(edit_words), 0) FROM usr_running_exercise "
                       "        WHERE usr_data_id = $1 AND exercise_done AND date_in = $2), "
                       "       count(*) FILTER (WHERE exercise_level = 1), "
                       "       count(*) FILTER (WHERE exercise_level = 2), "
                       "       count(*) FILTER (WHERE exercise_level = 3) "
                       "FROM usr_running_login WHERE usr_data_id = $1 AND usr_login_id IN "
                       "  (SELECT usr_login_id FROM usr_running_exercise "
                       "   WHERE usr_data_id = $1 AND exercise_done AND date_in = $2)",
                       {num(p.id), day(p.day)});
         }},
        {QStringLiteral("daily statistics: one arrow"),
         [&](const Pupil& p) { statistics.previousPracticeDay(p.id, p.day); },
         [&](const Pupil& p) {
             ideal.run("arrow",
                       "SELECT date_in FROM usr_running_exercise WHERE usr_data_id = $1 "
                       "AND exercise_done AND edit_words > 0 AND date_in < $2 "
                       "ORDER BY date_in DESC LIMIT 1",
                       {num(p.id), day(p.day)});
         }},
    };
    auto words = [&](const char* name, int months) {
        actions.push_back(
            {QString::fromLatin1(name),
             [&, months](const Pupil& p) {
                 statistics.wrongWords(p.id, p.day.addMonths(-months), p.day);
             },
             [&, months](const Pupil& p) {
                 ideal.run(
                     "words",
                     "SELECT d.exercise_level, d.usr_input, w.word_english "
                     "FROM (SELECT DISTINCT exercise_level, usr_input, word_exercise_id "
                     "      FROM usr_running_login WHERE usr_data_id = $1 AND usr_login_id IN "
                     "        (SELECT usr_login_id FROM usr_running_exercise "
                     "         WHERE usr_data_id = $1 AND date_in BETWEEN $2 AND $3)) d "
                     "LEFT JOIN word_exercise w USING (word_exercise_id) "
                     // The order the window's lists show.
                     "ORDER BY d.exercise_level, d.usr_input, d.word_exercise_id",
                     {num(p.id), day(p.day.addMonths(-months)), day(p.day)});
             }});
    };
    words("word statistics: three stages, one month", 1);
    words("word statistics: three stages, five years", 60);
    actions.push_back(
        {QStringLiteral("account set-up: check and write on the server"),
         [&](const Pupil& p) {
             // The pupil keeps name and password: the next run logs in as before.
             if (accounts.setUp(p.name, p.password, QDateTime::currentDateTime()) !=
                 AccountStore::SetUp::Saved)
                 die(QStringLiteral("set-up of ") + p.name + QStringLiteral(" refused"));
         },
         [&](const Pupil& p) {
             ideal.run("setup",
                       "WITH lock AS (SELECT pg_advisory_xact_lock(hashtextextended("
                       "'lingotak.usr_username:' || $1, 0))) "
                       "UPDATE usr_data SET usr_username = $1, usr_password = "
                       "lt_argon2_hash($2), active = true, change_pw = false, last_change = "
                       "now() FROM lock WHERE usr_data_id = $3 AND active AND NOT EXISTS "
                       "(SELECT FROM usr_data o WHERE o.usr_username = $1 AND o.usr_data_id <> $3)",
                       {p.name.toUtf8(), p.password.toUtf8(), num(p.id)});
         }});
    actions.push_back(
        {QStringLiteral("error log row"),
         [&](const Pupil& p) {
             SaveQORErrors(ctx.ZConn, QStringLiteral("Sounddatei fehlt: %1_2").arg(p.id), 100, 1,
                           true);
         },
         [&](const Pupil& p) {
             ideal.run("error",
                       "WITH r AS (INSERT INTO error_report (error_number, "
                       "error_description, is_user, user_id, error_time) "
                       "VALUES (100, $1, true, 1, $2::timestamp) RETURNING error_report_id) "
                       "INSERT INTO write_receipt (receipt, row_id) "
                       "SELECT gen_random_uuid(), error_report_id FROM r",
                       {QByteArray("Sounddatei fehlt: ") + num(p.id) + "_2", now()});
         }});
    actions.push_back(
        {QStringLiteral("logout record"), [&](const Pupil&) { session.recordLogout(); },
         [&](const Pupil&) {
             ideal.run("logout",
                       "UPDATE usr_login_history SET login_attempt = 1, logout_time = $1, "
                       "active = false WHERE usr_login_id = $2",
                       {now(), num(ctx.session.usr_login_id)});
         }});
    Q_UNUSED(idealLogin);
    Q_UNUSED(idealProgress);
    if (!only.isEmpty())
        actions.erase(std::remove_if(actions.begin() + 1, actions.end(),
                                     [&](const Action& a) { return !a.name.contains(only); }),
                      actions.end());

    std::map<QString, Times> times;
    order.clear();
    for (const Action& a : actions)
        order.append(a.name);
    for (size_t i = 0; i < pupils.size(); ++i) {
        const Pupil& p = pupils[i];
        exercise = 1 + int((p.id * 7919L + 13) % 2000);
        const bool programFirst = i % 2 == 0;
        for (const Action& a : actions) {
            Times& t = times[a.name];
            auto program = [&](std::vector<double>& into) {
                a.beforeProgram();
                into.push_back(timed([&] { a.program(p); }));
                t.load.push_back(loadAverage());
            };
            auto idealRun = [&](std::vector<double>& into) {
                into.push_back(timed([&] { a.ideal(p); }));
                t.load.push_back(loadAverage());
            };
            // First run of each kind for this pupil, then warm rounds in which program
            // and ideal take turns at going first.
            if (programFirst) {
                program(t.programCold);
                idealRun(t.idealWarm);
            } else {
                idealRun(t.idealCold);
                program(t.programWarm);
            }
            for (int round = 0; round < warmRounds; ++round) {
                if ((round + int(i)) % 2 == 0) {
                    program(t.programWarm);
                    idealRun(t.idealWarm);
                } else {
                    idealRun(t.idealWarm);
                    program(t.programWarm);
                }
                ++t.pairs;
                if (t.programWarm.back() > t.idealWarm.back())
                    ++t.programSlower;
            }
        }
    }
    return times;
}

// ---------------------------------------------------------------------------
// Start-up and memory: the program against a bare window, alternately
// ---------------------------------------------------------------------------

struct ChildRun
{
    double readyMs = 0; // process start to the connected, painted login box
    double peakMb = 0;  // peak resident memory at the end of the child's run
    double loginMb = 0; // peak resident memory after the login (program only)
};

ChildRun runChild(const QString& program, const QProcessEnvironment& env)
{
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer t;
    t.start();
    child.start(program, {});
    ChildRun run;
    QByteArray buffer;
    const QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
        if (!child.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
            break;
        const double at = double(t.nsecsElapsed()) / 1e6;
        buffer += child.readAll();
        if (run.readyMs == 0 && buffer.contains("ready\n"))
            run.readyMs = at;
        if (buffer.contains("done "))
            break;
    }
    child.waitForFinished(30000);
    buffer += child.readAll();
    for (const QByteArray& line : buffer.split('\n')) {
        if (line.startsWith("done "))
            run.peakMb = line.mid(5).toDouble() / 1024.0;
        if (line.startsWith("login "))
            run.loginMb = line.mid(6).toDouble() / 1024.0;
    }
    if (run.readyMs == 0 || run.peakMb == 0 || child.exitCode() != 0)
        die(QStringLiteral("%1 did not run through: %2").arg(program, QString::fromUtf8(buffer)));
    return run;
}

void startupAndMemory(const QString& buildDir, const ConnectionParams& params,
                      const QString& soundDir, int runs)
{
    QTemporaryDir programDir;
    QFile config(programDir.filePath(QStringLiteral("config.xml")));
    if (!config.open(QIODevice::WriteOnly))
        die(QStringLiteral("cannot write config.xml"));
    config.write(
        QStringLiteral("<config><DBHost>%1</DBHost><DBPort>%2</DBPort><DBMode>local</DBMode>"
                       "<AppPath>x</AppPath><DBUser>%3</DBUser><DBName>%4</DBName>"
                       "<DBPass>%5</DBPass></config>")
            .arg(params.host)
            .arg(params.port)
            .arg(params.user.toHtmlEscaped(), params.database.toHtmlEscaped(),
                 params.password.toHtmlEscaped())
            .toUtf8());
    config.close();

    // The pupil who logs in: an account whose password is stored as a new hash.
    Ideal(params).run("hashed",
                      "UPDATE usr_data SET usr_username = 'bench_hash', usr_password = $1, "
                      "change_pw = false, active = true WHERE usr_data_id = 1",
                      {hashPassword(QStringLiteral("bench_pw")).toLatin1()});

    // The sound folder: <data>/Zorvik-LT/Sound holds the sounds that bench/run made.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LT_BENCH_PROGRAM_DIR"), programDir.path());
    env.insert(QStringLiteral("LT_BENCH_SOUND"),
               soundDir + QStringLiteral("/Zorvik-LT/Sound/1_1.mp3"));
    env.insert(QStringLiteral("XDG_DATA_DIRS"), soundDir);

    // The local data (marker, outbox) stays in the program's folder; an untimed first
    // start makes it, so every timed start opens an existing outbox, as every start on
    // a pupil's computer but the first does.
    runChild(buildDir + QStringLiteral("/bench_startup_lingotak"), env);

    std::vector<double> appReady, bareReady, appPeak, barePeak, appLogin, load;
    for (int i = 0; i < runs; ++i) {
        load.push_back(loadAverage());
        const ChildRun app = runChild(buildDir + QStringLiteral("/bench_startup_lingotak"), env);
        const ChildRun bare = runChild(buildDir + QStringLiteral("/bench_startup_bare"), env);
        appReady.push_back(app.readyMs);
        bareReady.push_back(bare.readyMs);
        appPeak.push_back(app.peakMb);
        barePeak.push_back(bare.peakMb);
        appLogin.push_back(app.loginMb);
    }
    const Stats ar = stats(appReady), br = stats(bareReady), ap = stats(appPeak),
                bp = stats(barePeak), al = stats(appLogin);
    put(QString());
    put(QStringLiteral("## Start-up and memory (%1 runs each, alternating; load %2–%3)")
            .arg(runs)
            .arg(*std::min_element(load.begin(), load.end()), 0, 'f', 1)
            .arg(*std::max_element(load.begin(), load.end()), 0, 'f', 1));
    put(QString());
    put(QStringLiteral("| figure | Lingotak | bare window | ratio | goal |"));
    put(QStringLiteral("|---|---:|---:|---:|---:|"));
    put(QStringLiteral(
            "| start-up to the connected, shown login box, median ms | %1 | %2 | %3 | ≤ 1.30 |")
            .arg(ms3(ar.median), ms3(br.median), ratio(ar.median, br.median)));
    put(QStringLiteral("| start-up, p95 ms | %1 | %2 | %3 | |")
            .arg(ms3(ar.p95), ms3(br.p95), ratio(ar.p95, br.p95)));
    put(QStringLiteral("| peak memory through login (Argon2id account), MB | %1 | | | |")
            .arg(ms3(al.median)));
    put(QStringLiteral(
            "| peak memory through an exercise with sound, median MB | %1 | %2 | %3 | ≤ 1.50 |")
            .arg(ms3(ap.median), ms3(bp.median), ratio(ap.median, bp.median)));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Silent silent; // no box may wait for a click during a timing
    setMessageService(&silent);

    std::vector<std::pair<QString, QString>> sets; // name, database
    std::map<QString, QString> samples;            // name -> sample file
    QString buildDir, soundDir, results;
    std::pair<QString, QString> programLogin; // user, password; empty: the owner
    int maxPupils = 300;
    int warmRounds = 3;
    int startupRuns = 40;
    QString coldNote, only;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const QString& key = args[i];
        const QString& value = args[i + 1];
        if (key == u"--set")
            sets.emplace_back(value.section(u'=', 0, 0), value.section(u'=', 1));
        else if (key == u"--sample")
            samples[value.section(u'=', 0, 0)] = value.section(u'=', 1);
        else if (key == u"--pupils")
            maxPupils = value.toInt();
        else if (key == u"--warm-rounds")
            warmRounds = value.toInt();
        else if (key == u"--cold-note")
            coldNote = value;
        else if (key == u"--startup")
            buildDir = value;
        else if (key == u"--startup-runs")
            startupRuns = value.toInt();
        else if (key == u"--only")
            only = value;
        else if (key == u"--sound-dir")
            soundDir = value;
        else if (key == u"--results")
            results = value;
        else if (key == u"--as-pupils")
            programLogin = {value.section(u':', 0, 0), value.section(u':', 1)};
        else
            die(QStringLiteral("unknown argument ") + key);
    }

    ConnectionParams base;
    base.host = qEnvironmentVariable("LT_PGHOST", QStringLiteral("127.0.0.1"));
    base.port = qEnvironmentVariable("LT_PGPORT", QStringLiteral("5432")).toInt();
    base.user = qEnvironmentVariable("LT_PGUSER", QStringLiteral("postgres"));
    base.password = qEnvironmentVariable("LT_PGPASSWORD");

    put(QStringLiteral("# Lingotak benchmark results"));
    put(QString());
    put(QStringLiteral("Written by `bench/run` on %1.")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
    put(programLogin.first.isEmpty()
            ? QStringLiteral("The program's statements run as the tables' owner, whom the "
                             "row-level rules do not bind (the rules off).")
            : QStringLiteral("The program's statements run as the pupils' login `%1`, each "
                             "with its pupil's claim, bound by the row-level rules (the rules "
                             "on).")
                  .arg(programLogin.first));
    QString cpu;
    QFile cpuinfo(QStringLiteral("/proc/cpuinfo"));
    if (cpuinfo.open(QIODevice::ReadOnly))
        for (const QByteArray& line : cpuinfo.readAll().split('\n'))
            if (line.startsWith("model name")) {
                cpu = QString::fromUtf8(line).section(u':', 1).trimmed();
                break;
            }
    QFile loadavg(QStringLiteral("/proc/loadavg"));
    QString load;
    if (loadavg.open(QIODevice::ReadOnly))
        load = QString::fromUtf8(loadavg.readAll().trimmed()).section(u' ', 0, 2);
    put(QStringLiteral("Machine: %1, %2 × %3, %4; load average at the start %5.")
            .arg(QHostInfo::localHostName(), QString::number(QThread::idealThreadCount()), cpu,
                 QSysInfo::prettyProductName(), load));

    std::map<QString, std::map<QString, Times>> bySet;
    QStringList order;
    for (const auto& [name, database] : sets) {
        ConnectionParams p = base;
        p.database = database;
        std::vector<Pupil> pupils = readSample(samples[name]);
        if (int(pupils.size()) > maxPupils)
            pupils.resize(size_t(maxPupils));
        QString settings;
        Ideal counts(p);
        const QString rows = QStringLiteral("%1 pupils, %2 progress rows, %3 wrong-answer rows")
                                 .arg(counts.value("SELECT count(*) FROM usr_data"),
                                      counts.value("SELECT count(*) FROM usr_running_exercise"),
                                      counts.value("SELECT count(*) FROM usr_running_login"));
        std::printf("timing set %s (%s) for %zu pupils\n", qPrintable(name), qPrintable(rows),
                    pupils.size());
        std::fflush(stdout);
        bySet[name] = timeSet(p, pupils, warmRounds, order, settings, programLogin, only);
        put(QStringLiteral("Set %1: %2; %3 random pupils; server %4.")
                .arg(name, rows, QString::number(pupils.size()), settings));
    }
    if (!silent.shown.isEmpty())
        put(QStringLiteral("Messages shown during the timing: ") +
            silent.shown.join(QStringLiteral(" | ")));

    const QString small = sets.empty() ? QString() : sets.front().first;
    const QString large = sets.empty() ? QString() : sets.back().first;
    const int cores = QThread::idealThreadCount();
    put(QString());
    put(QStringLiteral(
            "How to read the tables: n is the number of samples of program and ideal; a p99 "
            "is shown only over at least %1 samples. \"load\" is the 1-minute load average "
            "while the row's samples were taken (lowest–highest); the bench itself keeps "
            "about one process running, so above %2 (the cores and one) the machine was busy "
            "with other work and the row's times and ratios are not the "
            "program's. Warm, program and ideal ran one right after the other for the same "
            "pupil; \"noise\" means that the program was the slower in about half of these "
            "pairs (within what chance gives at 95 %), so the row shows no difference "
            "between them; otherwise the share of pairs in which the program was the "
            "slower is given.")
            .arg(SamplesForP99)
            .arg(cores + 1));
    for (const bool warm : {true, false}) {
        put(QString());
        put(warm ? QStringLiteral("## Warm: the action repeated at once (ms)")
                 : QStringLiteral(
                       "## Cold: the first run for a pupil after the server started (ms)"));
        if (!warm && !coldNote.isEmpty()) {
            put(QString());
            put(coldNote);
        }
        put(QString());
        put(QStringLiteral(
            "| action | set | n | program median / p95 / p99 | ideal median / p95 / p99 | "
            "program/ideal median | p99 | load | verdict | large/small |"));
        put(QStringLiteral("|---|---|---:|---:|---:|---:|---:|---:|---|---:|"));
        for (const QString& action : order) {
            for (const auto& [name, database] : sets) {
                const Times& t = bySet[name][action];
                const Stats pr = stats(warm ? t.programWarm : t.programCold);
                const Stats id = stats(warm ? t.idealWarm : t.idealCold);
                QString scale;
                if (name == large && large != small) {
                    const Times& s = bySet[small][action];
                    scale = ratio(pr.median, stats(warm ? s.programWarm : s.programCold).median);
                }
                const bool p99 = pr.n >= SamplesForP99 && id.n >= SamplesForP99;
                const auto p99Of = [&](const Stats& st) {
                    return p99 ? ms3(st.p99) : QStringLiteral("–");
                };
                const double lowLoad =
                    t.load.empty() ? 0 : *std::min_element(t.load.begin(), t.load.end());
                const double highLoad =
                    t.load.empty() ? 0 : *std::max_element(t.load.begin(), t.load.end());
                QStringList verdict;
                // A sign test over the warm pairs: with no true difference the
                // program is the slower in half of them, give or take 1.96 standard
                // deviations (5 % chance of calling noise a difference).
                if (warm && t.pairs > 0) {
                    const double share = double(t.programSlower) / t.pairs;
                    if (std::abs(share - 0.5) <= 1.96 * 0.5 / std::sqrt(double(t.pairs)))
                        verdict << QStringLiteral("noise");
                    else
                        verdict << QStringLiteral("program slower in %1 % of pairs")
                                       .arg(qRound(share * 100));
                }
                if (highLoad > cores + 1)
                    verdict << QStringLiteral("busy");
                put(QStringLiteral("| %1 | %2 | %3 | %4 / %5 / %6 | %7 / %8 / %9 | %10 | %11 | "
                                   "%12–%13 | %14 | %15 |")
                        .arg(action, name, QStringLiteral("%1/%2").arg(pr.n).arg(id.n),
                             ms3(pr.median), ms3(pr.p95), p99Of(pr), ms3(id.median), ms3(id.p95),
                             p99Of(id), ratio(pr.median, id.median))
                        .arg(p99 ? ratio(pr.p99, id.p99) : QStringLiteral("–"),
                             QString::number(lowLoad, 'f', 1), QString::number(highLoad, 'f', 1),
                             verdict.join(QStringLiteral(", ")), scale));
            }
        }
    }

    if (!buildDir.isEmpty() && !sets.empty() && startupRuns > 0) {
        ConnectionParams p = base;
        p.database = sets.front().second;
        startupAndMemory(buildDir, p, soundDir, startupRuns);
    }

    if (!results.isEmpty()) {
        QFile f(results);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            die(QStringLiteral("cannot write ") + results);
        f.write(out.toUtf8());
    }
    return 0;
}
