-- Session start: the version check (blanks as \s: pgbench would take
-- "[:space:]" for a variable), the guard, the login-history row with its
-- receipt. bench/load/run closes the rows left open before each run, so that
-- the program's guard never finds one.
\set pupil :client_id + :first
\startpipeline
SELECT set_config('lingotak.claim', lt_issue_claim(:pupil), true);
SELECT version_id, necessary, download FROM version WHERE prg_name = 'Trainer' AND active = true AND (CASE WHEN version::text ~ '^\s*[+-]{0,1}[0-9]+\s*$' THEN substring(version::text from '[+-]{0,1}[0-9]+')::numeric END) > 3 ORDER BY version_id DESC;
\endpipeline
\startpipeline
SELECT set_config('lingotak.claim', lt_issue_claim(:pupil), true);
SELECT login_time, logout_time FROM usr_login_history WHERE usr_data_id = :pupil AND login_date = CURRENT_DATE ORDER BY usr_login_id DESC LIMIT 1;
\endpipeline
\startpipeline
SELECT set_config('lingotak.claim', lt_issue_claim(:pupil), true);
WITH lt_row AS (INSERT INTO usr_login_history (login_time, login_date, usr_data_id, active, ip_adress) VALUES (localtimestamp, current_date, :pupil, true, '0.0.0.0') RETURNING usr_login_id), lt_receipt AS (INSERT INTO write_receipt (receipt, row_id) SELECT gen_random_uuid(), lt_row.* FROM lt_row) SELECT lt_row.* FROM lt_row;
\endpipeline
