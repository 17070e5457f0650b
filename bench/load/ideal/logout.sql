-- The logout record.
\set pupil :client_id + :first
\set login 1900000000 + :pupil
\startpipeline
SELECT set_config('lingotak.claim', lt_issue_claim(:pupil), true);
UPDATE usr_login_history SET login_attempt = 1, usr_data_id = :pupil, logout_time = localtimestamp, active = false WHERE usr_login_id = :login;
\endpipeline
