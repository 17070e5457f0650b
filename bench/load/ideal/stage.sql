-- Stage end: the counts onto the attempt's progress row.
\set pupil :client_id + :first
\set exercise random(1, 2000)
\set login 1900000000 + :pupil
\startpipeline
SELECT set_config('lingotak.claim', lt_issue_claim(:pupil), true);
UPDATE usr_running_exercise SET usr_login_id = :login, usr_data_id = :pupil, type_exercise_id = :exercise, edit_words = 10, words_wrong = 2, time_out = localtimestamp, exercise_done = true WHERE usr_running_exercise_id = :login RETURNING usr_running_exercise_id;
\endpipeline
