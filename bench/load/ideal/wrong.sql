-- A run's end: its three wrong answers with their receipts, in one statement.
\set pupil :client_id + :first
\set exercise random(1, 2000)
\set login 1900000000 + :pupil
\set word (:exercise - 1) * 10 + 1
\startpipeline
SELECT set_config('lingotak.claim', lt_issue_claim(:pupil), true);
WITH lt_input (receipt, word_id, stage, typed, ord) AS (VALUES (gen_random_uuid(), :word::integer, 3, 'falsch' || :pupil, 0), (gen_random_uuid(), :word::integer + 1, 3, 'falsch' || :pupil, 1), (gen_random_uuid(), :word::integer + 2, 3, 'falsch' || :pupil, 2)), lt_new AS MATERIALIZED (SELECT i.* FROM lt_input i WHERE NOT EXISTS (SELECT 1 FROM write_receipt w WHERE w.receipt = i.receipt)), lt_row AS (INSERT INTO usr_running_login (usr_login_id, word_exercise_id, exercise_level, type_exercise_id, usr_input, usr_data_id) SELECT :login, n.word_id, n.stage, :exercise, n.typed, :pupil FROM lt_new n ORDER BY n.ord RETURNING usr_running_login_id), lt_receipt AS (INSERT INTO write_receipt (receipt, row_id) SELECT n.receipt, r.id FROM (SELECT receipt, row_number() OVER (ORDER BY ord) AS rn FROM lt_new) n JOIN (SELECT usr_running_login_id AS id, row_number() OVER (ORDER BY usr_running_login_id) AS rn FROM lt_row) r USING (rn) RETURNING 1) SELECT count(*) AS written FROM lt_receipt;
\endpipeline
