-- Fills a benchmark database (schema already loaded) with a school's worth of
-- history: 20,000 pupils, 500 exercises of ten words, 2 million logins,
-- 10 million progress rows and 30 million wrong-answer rows over five years.
-- Pupil 1 ("bench" / "bench") is the one whose actions are timed.
\set ON_ERROR_STOP on
SET synchronous_commit = off;

INSERT INTO usr_data (usr_data_id, usr_username, usr_password, usr_firstname, usr_lastname, active, change_pw)
SELECT i, 'pupil' || i, 'pw' || i, 'Vorname' || i, 'Nachname' || i, true, false
FROM generate_series(1, 20000) AS i;
UPDATE usr_data SET usr_username = 'bench', usr_password = 'bench' WHERE usr_data_id = 1;

INSERT INTO lesson_to_code (lesson_to_code_id, code)
SELECT i, 'B' || lpad(i::text, 4, '0') FROM generate_series(1, 500) AS i;

INSERT INTO word_exercise (word_exercise_id, lesson, word_german, word_english, lupe_points_english,
                           additive_before_german, additive_before_english,
                           additive_next_german, additive_next_english)
SELECT i, 1 + (i - 1) / 10, 'Haus' || i, 'house' || i, 'h#u#e' || i, 'das', 'the', ', groß', ', big'
FROM generate_series(1, 5000) AS i;

INSERT INTO version (version_id, prg_name, active, version, necessary, download)
SELECT i, CASE WHEN i % 3 = 0 THEN 'Trainer' ELSE 'Verwaltung' END, i % 5 <> 0, (1 + i % 3)::text,
       false, 'https://example.invalid/v' || i
FROM generate_series(1, 200) AS i;

-- Logins: login l belongs to pupil 1 + l % 20000, spread evenly over five years.
INSERT INTO usr_login_history (usr_login_id, usr_data_id, login_time, login_date, logout_time,
                               active, ip_adress, login_attempt, lesson_to_code_id)
SELECT l, 1 + l % 20000,
       timestamp '2021-01-01 08:00' + (l * interval '78.9 seconds'),
       timestamp '2021-01-01 08:00' + (l * interval '78.9 seconds'),
       timestamp '2021-01-01 08:30' + (l * interval '78.9 seconds'),
       false, '127.0.0.1', 1, 1 + l % 500
FROM generate_series(1, 2000000) AS l;

-- Five attempts per login.
INSERT INTO usr_running_exercise (usr_running_exercise_id, usr_login_id, usr_data_id, type_exercise_id,
                                  time_in, date_in, edit_words, words_wrong, time_out, exercise_done)
SELECT i, 1 + (i - 1) / 5, 1 + (1 + (i - 1) / 5) % 20000, 1 + i % 500,
       timestamp '2021-01-01 08:00' + ((1 + (i - 1) / 5) * interval '78.9 seconds'),
       (timestamp '2021-01-01 08:00' + ((1 + (i - 1) / 5) * interval '78.9 seconds'))::date,
       CASE WHEN i % 17 = 0 THEN 0 ELSE 10 END, i % 7,
       timestamp '2021-01-01 08:10' + ((1 + (i - 1) / 5) * interval '78.9 seconds'),
       i % 11 <> 0
FROM generate_series(1, 10000000) AS i;

-- Fifteen wrong answers per login.
INSERT INTO usr_running_login (usr_login_id, usr_data_id, word_exercise_id, exercise_level,
                               type_exercise_id, usr_input)
SELECT 1 + (j - 1) / 15, 1 + (1 + (j - 1) / 15) % 20000, 1 + j % 5000, 1 + j % 3, 1 + j % 500,
       'falsch' || (j % 1000)
FROM generate_series(1, 30000000) AS j;

SELECT setval(pg_get_serial_sequence('usr_login_history', 'usr_login_id'), 2000000);
SELECT setval(pg_get_serial_sequence('usr_running_exercise', 'usr_running_exercise_id'), 10000000);
VACUUM ANALYZE;
