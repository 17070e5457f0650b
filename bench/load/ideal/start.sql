-- Progress start: the row with its receipt.
\set pupil :client_id + :first
\set exercise random(1, 2000)
\set login 1900000000 + :pupil
\startpipeline
SELECT set_config('lingotak.claim', lt_issue_claim(:pupil), true);
WITH lt_row AS (INSERT INTO usr_running_exercise (usr_login_id, usr_data_id, type_exercise_id, time_in, date_in) VALUES (:login, :pupil, :exercise, localtimestamp, current_date) RETURNING usr_running_exercise_id), lt_receipt AS (INSERT INTO write_receipt (receipt, row_id) SELECT gen_random_uuid(), lt_row.* FROM lt_row) SELECT lt_row.* FROM lt_row;
\endpipeline
