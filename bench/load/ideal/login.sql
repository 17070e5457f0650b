-- The login: the password test (an Argon2id hash), then its outcome and the claim.
\set pupil :client_id + :first
SELECT lt_login_check('pupil' || :pupil, 'pw' || :pupil) AS ticket \gset
SELECT outcome, usr_data_id, usr_firstname, usr_lastname, change_pw, claim FROM lt_login_answer(:ticket::uuid);
