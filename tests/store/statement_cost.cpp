// What running every statement unnamed costs next to preparing it once per
// connection: the program's own reads and writes through the store, both ways in the
// same run, interleaved round by round on two connections to the same server.
// Built on demand (target statement_cost) and run against the test server:
//   LT_PGHOST=... LT_PGPORT=... LT_PGUSER=... LT_PGPASSWORD=... statement_cost [rounds]
#include "exercise/ExerciseStore.h"
#include "statistics/StatisticsStore.h"
#include "store/Database.h"
#include "support/TestDatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QUuid>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

struct Action
{
    const char* name;
    std::function<void(Database&)> run;
};

double percentile(QList<qint64> v, double p)
{
    std::sort(v.begin(), v.end());
    return double(v.at(qMin(v.size() - 1, qsizetype(p * v.size()))));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? QByteArray(argv[1]).toInt() : 200;
    TestDatabase db(QStringLiteral("cost"));
    // One pupil with a school year of practice: 400 attempts, 2,000 wrong answers.
    db.run(QStringLiteral(
        "INSERT INTO word_exercise (word_exercise_id, lesson, word_english) "
        "SELECT g, 1 + g / 20, 'word' || g FROM generate_series(1, 400) g; "
        "INSERT INTO usr_login_history (usr_login_id, usr_data_id, login_date, login_time) "
        "SELECT g, 7, current_date - (g % 200), now() FROM generate_series(1, 400) g; "
        "INSERT INTO usr_running_exercise (usr_login_id, usr_data_id, type_exercise_id, time_in, "
        "date_in, edit_words, words_wrong, time_out, exercise_done) "
        "SELECT g, 7, 1 + g % 20, now(), current_date - (g % 200), 20, 5, now(), true "
        "FROM generate_series(1, 400) g; "
        "INSERT INTO usr_running_login (usr_login_id, word_exercise_id, exercise_level, "
        "type_exercise_id, usr_input, usr_data_id) "
        "SELECT 1 + g % 400, 1 + g % 400, 1 + g % 3, 1, 'falsch' || g, 7 "
        "FROM generate_series(1, 2000) g; ANALYZE"));
    const QByteArray claim = db.claimFor(7);
    const QDate today = QDate::currentDate();

    const QList<Action> actions{
        {"exercise done", [](Database& c) { ExerciseStore(c).exerciseDone(7, 3); }},
        {"word list", [](Database& c) { ExerciseStore(c).loadWords(3, 20); }},
        {"progress start",
         [](Database& c) {
             ExerciseStore(c).insertProgressStart(1, 7, 3, QDateTime::currentDateTime());
         }},
        {"day values", [&](Database& c) { StatisticsStore(c).dayValues(7, today); }},
        {"previous day", [&](Database& c) { StatisticsStore(c).previousPracticeDay(7, today); }},
        {"wrong words, 5 years",
         [&](Database& c) { StatisticsStore(c).wrongWords(7, today.addYears(-5), today); }},
    };

    Database named(QStringLiteral("named"));
    Database unnamed(QStringLiteral("unnamed"));
    ConnectionParams params = db.params();
    params.timeoutSeconds = 60;
    named.setParams(params);
    params.unnamedStatements = true;
    unnamed.setParams(params);
    for (Database* c : {&named, &unnamed}) {
        c->setClaim(claim);
        for (const Action& a : actions) // warm: connected, prepared, cached
            a.run(*c);
    }

    QList<QList<qint64>> times[2];
    times[0].resize(actions.size());
    times[1].resize(actions.size());
    QElapsedTimer clock;
    for (int round = 0; round < rounds; ++round) {
        for (int k = 0; k < actions.size(); ++k) {
            // The order of the two ways alternates, so neither always goes first.
            for (int turn = 0; turn < 2; ++turn) {
                const int way = (round + turn) % 2;
                Database& c = way == 0 ? named : unnamed;
                clock.start();
                actions[k].run(c);
                times[way][k].append(clock.nsecsElapsed() / 1000);
            }
        }
    }
    std::printf("%-22s %10s %10s %10s %10s %8s\n", "statement (µs)", "named p50", "unnamed p50",
                "named p90", "unnamed p90", "ratio");
    for (int k = 0; k < actions.size(); ++k) {
        const double n50 = percentile(times[0][k], 0.5), u50 = percentile(times[1][k], 0.5);
        std::printf("%-22s %10.0f %10.0f %10.0f %10.0f %8.2f\n", actions[k].name, n50, u50,
                    percentile(times[0][k], 0.9), percentile(times[1][k], 0.9), u50 / n50);
    }
    return 0;
}
