// Times lingotak-admin's error report of one exercise against the benchmark
// database that bench/admin/run loads (by default 10 million progress rows and 30
// million wrong-answer rows). Prints median, 95th percentile and maximum in
// milliseconds, for all days and for a three-month range.
#include "admin/MistakeReport.h"
#include "store/Database.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// At 60 samples the p95 is the third largest time, so one or two slow rounds move only the
// maximum.
constexpr int Rounds = 60;

// Takes its own copy of the times, since it sorts them. ms must not be empty: the indexes below
// and back() need at least one sample.
void report(const char* what, std::vector<double> ms, int rows)
{
    std::sort(ms.begin(), ms.end());
    // For an even count this is the upper of the two middle values: with 60 samples, index 30 of 0
    // to 59.
    const double median = ms[ms.size() / 2];
    // Integer arithmetic: 60 * 95 / 100 = 57.
    const double p95 = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
    std::printf("%-40s median %8.1f ms   p95 %8.1f ms   max %8.1f ms   (%d wrong forms in the last "
                "report)\n",
                what, median, p95, ms.back(), rows);
    std::fflush(stdout);
}

// work takes an exercise number and returns how many wrong forms its report held.
void time(const char* what, const std::function<int(int)>& work)
{
    work(1); // warm: statements prepared, index pages cached
    std::vector<double> ms;
    int forms = 0;
    for (int i = 0; i < Rounds; ++i) {
        // bounded(500) gives 0 to 499, so exercises run from 1 to 500. Repeats can occur, and each
        // run of the bench draws other numbers.
        const int exercise = 1 + QRandomGenerator::global()->bounded(500);
        QElapsedTimer t;
        t.start();
        // Overwritten each round, so the printed count belongs to the last exercise drawn, not to
        // the whole series.
        forms = work(exercise);
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    report(what, std::move(ms), forms);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ConnectionParams p;
    p.host = qEnvironmentVariable("LT_PGHOST", QStringLiteral("127.0.0.1"));
    p.port = qEnvironmentVariable("LT_PGPORT", QStringLiteral("5432")).toInt();
    p.user = qEnvironmentVariable("LT_PGUSER", QStringLiteral("postgres"));
    p.password = qEnvironmentVariable("LT_PGPASSWORD");
    p.database = qEnvironmentVariable("LT_BENCH_DB", QStringLiteral("lt_admin_bench"));
    Database db(QStringLiteral("bench"));
    db.setParams(p);
    const Rows size =
        db.exec(QStringLiteral("SELECT (SELECT count(*) FROM usr_running_exercise) AS progress, "
                               "(SELECT count(*) FROM usr_running_login) AS wrong"));
    std::printf("database: %s progress rows, %s wrong-answer rows\n",
                qPrintable(size.text(QStringLiteral("progress"))),
                qPrintable(size.text(QStringLiteral("wrong"))));

    MistakeReport reports(db);
    auto load = [&](int exercise, QDate from, QDate to) {
        // Codes are padded to four digits: exercise 7 becomes R0007.
        const ExerciseMistakes r =
            reports.load(QStringLiteral("R%1").arg(exercise, 4, 10, QLatin1Char('0')), from, to);
        // This count runs inside the timed call, so its small cost is part of each sample.
        int forms = 0;
        for (const WordMistakes& w : r.words)
            forms += int(w.forms.size());
        return forms;
    };
    // Null dates at both ends stand for no limit on the days.
    time("report of one exercise, all days", [&](int e) { return load(e, {}, {}); });
    time("report of one exercise, three months",
         [&](int e) { return load(e, QDate(2023, 1, 1), QDate(2023, 3, 31)); });
    return 0;
}
