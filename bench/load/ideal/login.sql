-- The login: the password test (an Argon2id hash) and the claim.
\set pupil :client_id + :first
SELECT outcome, usr_data_id, usr_firstname, usr_lastname, change_pw, claim FROM lt_login('pupil' || :pupil, 'pw' || :pupil);
