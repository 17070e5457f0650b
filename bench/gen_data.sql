-- Fills a benchmark database (db/schema.sql already loaded) with a school's
-- history, generated on the server. psql variable:
--   progress  number of progress rows (default 10,000,000); everything else
--             scales with it: one pupil per 500 progress rows, five attempts
--             per login on average, about three wrong answers per attempt.
-- The data is the same for the same size (fixed random seed) and spans five
-- years, 2021-12-01 to 2026-11-30.
--
-- What makes it realistic rather than regular:
--   - pupils have a long tail: their amount of history is log-normal, so a few
--     pupils have thirty times the average and many have little;
--   - each pupil is at school for a part of the five years only;
--   - attempts walk through a pupil's own course of 2,000 exercises;
--   - wrong answers are misspellings of the word asked (a letter dropped,
--     doubled, changed or two swapped), so inputs differ between pupils;
--   - the later stages get more wrong answers than the first.
-- Every account's password is "pw" followed by its id; the user name is
-- "pupil" followed by its id.
\set ON_ERROR_STOP on
\if :{?progress}
\else
\set progress 10000000
\endif
SET client_min_messages = warning;
SET synchronous_commit = off;          -- loading only; the timed runs commit durably
SET max_parallel_workers_per_gather = 0; -- keep rows in generation order
SET work_mem = '256MB';
SET temp_buffers = '2GB';
SET maintenance_work_mem = '1GB';
SELECT setseed(0.4242) \gset

SELECT greatest(1, :progress / 500) AS pupils, greatest(1, :progress / 5) AS logins \gset

-- The English word of a word id: 3 to 10 letters, different for every id.
CREATE OR REPLACE FUNCTION pg_temp.word_of(id integer) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
    SELECT translate(substr(md5('w' || id), 1, 3 + id % 8), '0123456789abcdef', 'aeioustrnlmbdkgh')
$$;

-- The big tables get their secondary indexes after loading: db/schema.sql is
-- run again at the end and builds them in one pass each.
SELECT format('DROP INDEX %I', indexname) FROM pg_indexes
WHERE tablename IN ('usr_running_exercise', 'usr_running_login', 'usr_login_history')
  AND indexname NOT LIKE '%pkey' \gexec

-- 2,000 exercises of 4 to 10 words.
INSERT INTO lesson_to_code (lesson_to_code_id, code)
SELECT e, 'B' || lpad(e::text, 4, '0') FROM generate_series(1, 2000) AS e;

INSERT INTO word_exercise (word_exercise_id, lesson, word_german, word_english, lupe_points_english,
                           additive_before_german, additive_before_english,
                           additive_next_german, additive_next_english)
SELECT w, e, initcap(pg_temp.word_of(w + 500000)), pg_temp.word_of(w),
       regexp_replace(pg_temp.word_of(w), '[aeiou]', '#', 'g'),
       'das', 'the', CASE WHEN w % 3 = 0 THEN ', sagte er' ELSE '' END,
       CASE WHEN w % 3 = 0 THEN ', he said' ELSE '' END
FROM generate_series(1, 2000) AS e,
     generate_series(1, 4 + e % 7) AS n,
     LATERAL (SELECT (e - 1) * 10 + n AS w) AS ids;

INSERT INTO version (version_id, prg_name, active, version, necessary, download)
SELECT i, CASE WHEN i % 3 = 0 THEN 'Trainer' ELSE 'Verwaltung' END, i % 5 <> 0, (1 + i % 3)::text,
       false, 'https://example.invalid/v' || i
FROM generate_series(1, 200) AS i;

-- Pupils: a log-normal weight (sigma 1) for the amount of history, a first
-- day within the first four years and a time at school of half a year or more.
CREATE TEMP TABLE gen_pupil AS
SELECT p AS id,
       exp(sqrt(-2 * ln(1 - random())) * cos(2 * pi() * random()) - 0.5) AS weight,
       s AS start_days,
       180 + random() * (1825 - 180 - s) AS span_days,
       (random() * 2000)::int AS course
FROM generate_series(1, :pupils) AS p,
     LATERAL (SELECT random() * 1460 + 0 * p AS s OFFSET 0) AS st;

INSERT INTO usr_data (usr_data_id, usr_username, usr_password, usr_firstname, usr_lastname,
                      active, change_pw, last_change)
SELECT id, 'pupil' || id, 'pw' || id, 'Vorname' || id, 'Nachname' || id, true, false,
       timestamp '2021-12-01'
FROM gen_pupil;

-- Logins, numbered in time order as the database would have numbered them.
CREATE TEMP TABLE gen_login AS
SELECT row_number() OVER (ORDER BY t) AS id, pupil, t, course_pos
FROM (SELECT p.id AS pupil,
             timestamp '2021-12-01 07:30' + (p.start_days + f * p.span_days) * interval '1 day'
                 + (random() * 9 * 60) * interval '1 minute' AS t,
             (p.course + f * p.span_days / 3)::int AS course_pos
      FROM (SELECT id, start_days, span_days, course,
                   greatest(1, round(:logins * weight / sum(weight) OVER ()))::int AS n
            FROM gen_pupil) AS p,
           generate_series(1, p.n) AS k,
           LATERAL (SELECT random() + 0 * k AS f OFFSET 0) AS fr) AS l;

INSERT INTO usr_login_history (usr_login_id, usr_data_id, login_time, login_date, logout_time,
                               active, ip_adress, login_attempt, lesson_to_code_id)
SELECT id, pupil, t, t, t + interval '40 minutes', false,
       '10.' || (pupil % 250) || '.' || (pupil / 250 % 250) || '.7', 1, 1 + course_pos % 2000
FROM gen_login ORDER BY id;

-- Attempts: one to nine per login, each at an exercise near the pupil's place in
-- the course; most are done, a few were left in stage 1.
CREATE TEMP TABLE gen_attempt AS
SELECT row_number() OVER (ORDER BY l.id, a) AS id, l.id AS login, l.pupil, l.t + a * interval '4 minutes' AS t,
       1 + (l.course_pos + (random() * 12)::int) % 2000 AS exercise,
       random() < 0.92 AS done, (random() * 6.5)::int AS wrong
FROM gen_login AS l,
     LATERAL generate_series(1, 1 + (random() * 8)::int + 0 * l.id) AS a
ORDER BY l.id, a;

INSERT INTO usr_running_exercise (usr_running_exercise_id, usr_login_id, usr_data_id, type_exercise_id,
                                  time_in, date_in, edit_words, words_wrong, time_out, exercise_done)
SELECT id, login, pupil, exercise, t, t,
       CASE WHEN NOT done THEN NULL WHEN id % 31 = 0 THEN 0 ELSE 4 + exercise % 7 END,
       CASE WHEN done THEN wrong END,
       CASE WHEN done THEN t + interval '3 minutes' END, done
FROM gen_attempt ORDER BY id;

-- Wrong answers of done attempts; stage 3 gets the most. Each is a
-- misspelling of the word asked, chosen by r2: one letter dropped, doubled or
-- changed, two neighbours swapped, or a capital first letter.
INSERT INTO usr_running_login (usr_running_login_id, usr_login_id, usr_data_id, word_exercise_id,
                               exercise_level, type_exercise_id, usr_input)
SELECT row_number() OVER (), login, pupil, word,
       CASE WHEN r1 < 0.2 THEN 1 WHEN r1 < 0.5 THEN 2 ELSE 3 END, exercise,
       CASE
           WHEN r2 < 0.25 THEN overlay(w PLACING '' FROM p FOR 1)
           WHEN r2 < 0.45 THEN overlay(w PLACING repeat(substr(w, p, 1), 2) FROM p FOR 1)
           WHEN r2 < 0.75 THEN overlay(w PLACING chr(97 + (r2 * 1000)::int % 26) FROM p FOR 1)
           WHEN r2 < 0.95 THEN overlay(w PLACING substr(w, q + 1, 1) || substr(w, q, 1) FROM q FOR 2)
           ELSE initcap(w)
       END
FROM (SELECT login, pupil, exercise, word, r1, r2, we.word_english AS w,
             1 + (r2 * 7919)::int % length(we.word_english) AS p,
             1 + (r2 * 7919)::int % (length(we.word_english) - 1) AS q
      FROM (SELECT a.login, a.pupil, a.exercise,
                   (a.exercise - 1) * 10 + 1 + (random() * (3 + a.exercise % 7))::int AS word,
                   random() AS r1, random() AS r2
            FROM gen_attempt AS a,
                 LATERAL generate_series(1, a.wrong + 0 * a.id) AS k
            WHERE a.done) AS d
      JOIN word_exercise AS we ON we.word_exercise_id = d.word) AS x;

DROP TABLE gen_attempt, gen_login, gen_pupil;

-- Sequences continue after the generated ids.
\o /dev/null
SELECT format('SELECT setval(pg_get_serial_sequence(%L, %L), max(%I)) FROM %I', t, c, c, t)
FROM (VALUES ('usr_data', 'usr_data_id'), ('usr_login_history', 'usr_login_id'),
             ('usr_running_exercise', 'usr_running_exercise_id'),
             ('usr_running_login', 'usr_running_login_id'), ('lesson_to_code', 'lesson_to_code_id'),
             ('word_exercise', 'word_exercise_id'), ('version', 'version_id')) AS s(t, c) \gexec
\o
