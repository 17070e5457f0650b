-- Exercise selection: the code, the selection on the login-history row, whether
-- it was done before, the words.
\set pupil :client_id + :first
\set exercise random(1, 2000)
\set login 1900000000 + :pupil
\startpipeline
SELECT set_config('lingotak.claim', lt_issue_claim(:pupil), true);
SELECT lesson_to_code_id FROM lesson_to_code WHERE code = 'B' || lpad(:exercise::text, 4, '0') AND withdrawn_at IS NULL LIMIT 1;
\endpipeline
\startpipeline
SELECT set_config('lingotak.claim', lt_issue_claim(:pupil), true);
UPDATE usr_login_history SET lesson_to_code_id = :exercise WHERE usr_login_id = :login;
\endpipeline
\startpipeline
SELECT set_config('lingotak.claim', lt_issue_claim(:pupil), true);
SELECT EXISTS (SELECT 1 FROM usr_running_exercise WHERE usr_data_id = :pupil AND type_exercise_id = :exercise AND exercise_done) AS exercise_done;
\endpipeline
\startpipeline
SELECT set_config('lingotak.claim', lt_issue_claim(:pupil), true);
SELECT word_exercise_id, word_german, word_english, lupe_points_english, additive_before_german, additive_before_english, additive_next_german, additive_next_english FROM word_exercise WHERE lesson = :exercise ORDER BY word_exercise_id LIMIT 10;
\endpipeline
