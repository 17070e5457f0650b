-- Fills a benchmark database (schema already loaded) for the error report of
-- lingotak-admin: 500 exercises of ten words, 20,000 pupils, :progress progress
-- rows (five attempts per login) and :wrong wrong-answer rows (three per
-- attempt), spread over five years. Every wrong answer names a word of its own
-- exercise, so each exercise's report reads about 1/500 of the rows.
\set ON_ERROR_STOP on
SET synchronous_commit = off;

INSERT INTO lesson_to_code (lesson_to_code_id, code, title)
SELECT i, 'R' || lpad(i::text, 4, '0'), 'Liste ' || i FROM generate_series(1, 500) AS i;

INSERT INTO word_exercise (word_exercise_id, lesson, word_german, word_english, lupe_points_english)
SELECT i, 1 + (i - 1) / 10, 'Wort' || i, 'word' || i, 'w#rd' || i FROM generate_series(1, 5000) AS i;

-- Attempt i: login 1 + (i - 1) / 5, pupil 1 + login % 20000, exercise 1 + i % 500.
INSERT INTO usr_running_exercise (usr_login_id, usr_data_id, type_exercise_id, time_in, date_in,
                                  edit_words, words_wrong, time_out, exercise_done)
SELECT 1 + (i - 1) / 5, 1 + (1 + (i - 1) / 5) % 20000, 1 + i % 500,
       timestamp '2021-01-01 08:00' + (i * interval '15.7 seconds'),
       (timestamp '2021-01-01 08:00' + (i * interval '15.7 seconds'))::date,
       10, i % 7, timestamp '2021-01-01 08:10' + (i * interval '15.7 seconds'), true
FROM generate_series(1, :progress) AS i;

-- Wrong answer j belongs to attempt a = 1 + (j - 1) / 3; a tenth of the forms repeat.
INSERT INTO usr_running_login (usr_login_id, usr_data_id, word_exercise_id, exercise_level,
                               type_exercise_id, usr_input)
SELECT 1 + (a - 1) / 5, 1 + (1 + (a - 1) / 5) % 20000, (a % 500) * 10 + 1 + j % 10, 1 + j % 3,
       1 + a % 500, 'wort' || (j % 10) || CASE WHEN j % 10 = 0 THEN '' ELSE 'x' || (j % 37) END
FROM (SELECT j, 1 + (j - 1) / 3 AS a FROM generate_series(1, :wrong) AS j) AS s;

VACUUM ANALYZE;
