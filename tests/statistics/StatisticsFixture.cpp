/*
 * Rebuilds the database state that the statistics tests compare against. load() clears the tables,
 * writes accounts and words, then adds practice through progress() and wrong(). The login number
 * joins the two kinds of row: progress() gives a login its day and word count, and wrong() rows
 * carry no date of their own.
 */
#include "StatisticsFixture.h"

#include "support/TestDatabase.h"

namespace Fixture {

namespace {

// The word count is a QVariant so that a row can hold NULL as well as a number. The words_wrong
// column stays 0, so expected wrong counts have to come from the wrong() rows.
void progress(TestDatabase& db, int login, int user, int exercise, QDate day, const QVariant& words,
              bool done)
{
    db.query(QStringLiteral("INSERT INTO usr_running_exercise (usr_login_id, usr_data_id, "
                            "type_exercise_id, time_in, date_in, edit_words, words_wrong, "
                            "time_out, exercise_done) VALUES (?, ?, ?, ?, ?, ?, 0, ?, ?)"),
             {login, user, exercise, QDateTime(day, QTime(10, 0)), day, words,
              QDateTime(day, QTime(10, 20)), done});
}

// Repeats the same row `times` times: two "hause" and one "gardn" give login 10 a stage 1 count of
// 3, but only two distinct lines.
void wrong(TestDatabase& db, int login, int user, int stage, int word, const QString& input,
           int times = 1)
{
    for (int i = 0; i < times; ++i)
        db.query(QStringLiteral("INSERT INTO usr_running_login (usr_login_id, usr_data_id, "
                                "word_exercise_id, exercise_level, type_exercise_id, usr_input) "
                                "VALUES (?, ?, ?, ?, 1, ?)"),
                 {login, user, word, stage, input});
}

} // namespace

void load(TestDatabase& db)
{
    db.clear();
    db.run(QStringLiteral(
        "INSERT INTO usr_data (usr_data_id, usr_username, usr_password, usr_firstname, "
        "usr_lastname) "
        "VALUES (1, 'lena', 'x', 'Lena', 'Fischer'), (2, 'tom', 'x', 'Tom', 'Berg'), "
        "       (3, 'Demo', 'Kuvo', 'Demo', 'Schüler');"
        "INSERT INTO word_exercise (word_exercise_id, lesson, word_english) "
        "VALUES (1, 1, 'house'), (2, 1, 'garden'), (3, 1, 'mouse');"));

    const QVariant null{};
    progress(db, 10, Pupil, 1, Day1, 10, true);
    wrong(db, 10, Pupil, 1, 1, QStringLiteral("hause"), 2);
    wrong(db, 10, Pupil, 1, 2, QStringLiteral("gardn"));
    wrong(db, 10, Pupil, 2, 4, QStringLiteral("xyz"));

    progress(db, 11, Pupil, 1, Day2, 10, true);
    // Shares login 11 with the row before it, so the day has 10 + 4 = 14 words. A join that
    // repeats wrong answers per exercise would double the stage counts.
    progress(db, 11, Pupil, 2, Day2, 4, true);
    wrong(db, 11, Pupil, 1, 1, QStringLiteral("hause"));
    wrong(db, 11, Pupil, 1, 3, QStringLiteral("mose"));
    wrong(db, 11, Pupil, 3, 3, QStringLiteral("mose"));
    wrong(db, 11, Pupil, 3, 1, QStringLiteral("hous"));
    wrong(db, 11, Pupil, 3, 3, QStringLiteral("hous"));
    wrong(db, 11, Pupil, 3, 2, QString::fromUtf8(Markup));

    progress(db, 12, Pupil, 1, Day3, 0, true);
    progress(db, 13, Pupil, 1, Day4, null, true);
    progress(db, 14, Pupil, 1, Day5, 10, false);
    wrong(db, 14, Pupil, 2, 2, QStringLiteral("gardenn"));
    progress(db, 15, Pupil, 1, Day6, 6, true);
    progress(db, 16, Pupil, 1, Day7, 8, true);
    wrong(db, 16, Pupil, 2, 1, QStringLiteral("housse"));
    progress(db, 17, Pupil, 1, QDate::currentDate(), 5, true);
    wrong(db, 17, Pupil, 1, 1, QStringLiteral("hause"));

    progress(db, 20, OtherPupil, 1, Day1, 99, true);
    wrong(db, 20, OtherPupil, 1, 1, QStringLiteral("other"), 5);
    // Uses the first pupil's login number with the other pupil's id, so filtering by login alone
    // would count 4 wrong answers in stage 1 instead of 3.
    wrong(db, 10, OtherPupil, 1, 1, QStringLiteral("fremd"));
    progress(db, 21, OtherPupil, 1, Late, 7, true);

    progress(db, 0, Demo, 2, DemoDay, 4, true);
    wrong(db, 0, Demo, 1, 1, QStringLiteral("hose"));
    wrong(db, 0, Demo, 2, 2, QStringLiteral("gaden"), 2);
    wrong(db, 0, Demo, 3, 3, QStringLiteral("mause"));
}

} // namespace Fixture
