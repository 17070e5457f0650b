-- Statistics: today's values, and a month's wrong words of all three stages.
\set pupil :client_id + :first
\startpipeline
SELECT set_config('lingotak.claim', lt_issue_claim(:pupil), true);
SELECT (SELECT COALESCE(SUM(p.edit_words), 0) FROM usr_running_exercise p WHERE p.usr_data_id = :pupil AND p.exercise_done AND p.date_in = current_date) AS word_count, COUNT(*) FILTER (WHERE l.exercise_level = 1) AS stage1, COUNT(*) FILTER (WHERE l.exercise_level = 2) AS stage2, COUNT(*) FILTER (WHERE l.exercise_level = 3) AS stage3 FROM usr_running_login l WHERE l.usr_data_id = :pupil AND l.usr_login_id IN (SELECT p.usr_login_id FROM usr_running_exercise p WHERE p.usr_data_id = :pupil AND p.exercise_done AND p.date_in = current_date);
\endpipeline
\startpipeline
SELECT set_config('lingotak.claim', lt_issue_claim(:pupil), true);
SELECT pairs.exercise_level, pairs.usr_input, w.word_english FROM (SELECT DISTINCT l.exercise_level, l.usr_input, l.word_exercise_id FROM usr_running_login l WHERE l.usr_data_id = :pupil AND l.exercise_level BETWEEN 1 AND 3 AND l.usr_login_id IN (SELECT p.usr_login_id FROM usr_running_exercise p WHERE p.usr_data_id = :pupil AND p.date_in >= current_date - interval '1 month' AND p.date_in <= current_date)) pairs LEFT JOIN word_exercise w ON w.word_exercise_id = pairs.word_exercise_id ORDER BY pairs.exercise_level, pairs.usr_input, pairs.word_exercise_id;
\endpipeline
