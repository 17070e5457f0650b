-- Lingotak demonstration data.
--
-- Loads on top of schema.sql. Every row has a fixed id and is skipped when
-- that id is already there, so loading twice changes nothing. Afterwards the
-- key sequences are moved past the fixed ids.
--
-- Contents:
--   accounts   Demo / Kuvo   the demonstration account
--              lena / Sonne7 a pupil who has set up the account
--              neu01 / start1 a pupil whose set-up is still pending
--   exercises  7K3QD  ten words, not yet done by the demonstration account
--              4HB9W  four words, done by the demonstration account on
--                     2015-01-01 with wrong answers in all three stages
--   version    "Trainer" version 3, which is not newer than the program

SET client_min_messages = warning;

-- Passwords are stored in clear, as the administration writes them.
INSERT INTO usr_data
    (usr_data_id, usr_username, usr_password, usr_firstname, usr_lastname,
     active, change_pw, last_change)
VALUES
    (1, 'Demo',  'Kuvo',   'Demo', 'Benutzer', true, false, NULL),
    (2, 'lena',  'Sonne7', 'Lena', 'Fischer',  true, false, '2015-01-01 08:00:00'),
    (3, 'neu01', 'start1', 'Max',  'Neumann',  true, true,  NULL)
ON CONFLICT (usr_data_id) DO NOTHING;

INSERT INTO version (version_id, prg_name, active, version, necessary, download)
VALUES
    (1, 'Trainer', true, '3', false, 'https://example.org/lingotak/')
ON CONFLICT (version_id) DO NOTHING;

INSERT INTO lesson_to_code (lesson_to_code_id, code)
VALUES
    (1, '7K3QD'),
    (2, '4HB9W')
ON CONFLICT (lesson_to_code_id) DO NOTHING;

-- After-fragments: a leading ", " puts the comma right after the word and the
-- rest on the line below; a lone punctuation mark stands on its own.
INSERT INTO word_exercise
    (word_exercise_id, lesson, word_german, word_english, lupe_points_english,
     additive_before_german, additive_before_english,
     additive_next_german, additive_next_english)
VALUES
    (1, 1, 'Haus', 'house', 'h#u#e',
     'Wir wohnen in einem kleinen', 'We live in a small',
     '.', '.'),
    (2, 1, 'Hund', 'dog', 'd#g',
     'Unser', 'Our',
     ', Bello, bellt sehr laut.', ', Bello, barks very loudly.'),
    (3, 1, 'Apfel', 'apple', 'a#p#e',
     'Zum Frühstück esse ich einen roten', 'For breakfast I eat a red',
     '.', '.'),
    (4, 1, 'Schule', 'school', 'sc#o#l',
     'Morgen gehen wir wieder in die', 'Tomorrow we go back to',
     '!', '!'),
    (5, 1, 'Freund', 'friend', 'fr#e#d',
     'Tom ist mein bester', 'Tom is my best',
     ', und wir spielen jeden Tag zusammen.', ', and we play together every day.'),
    (6, 1, 'Wasser', 'water', 'w#t#r',
     'Kann ich bitte ein Glas', 'Can I have a glass of',
     'haben?', ', please?'),
    (7, 1, 'Lehrer', 'teacher', 't#a#h#r',
     'Unser', 'Our',
     'heißt Herr Braun.', 'is called Mr Brown.'),
    (8, 1, 'Geburtstag', 'birthday', 'bi#th#ay',
     'Heute ist mein', 'Today is my',
     '!', '!'),
    (9, 1, 'gelb', 'yellow', 'y#l#o#',
     'Die Sonne ist', 'The sun is',
     '.', '.'),
    (10, 1, 'Küche', 'kitchen', 'k#tc#en',
     'Mama kocht in der', 'Mum is cooking in the',
     ', weil wir Hunger haben.', ', because we are hungry.'),
    (11, 2, 'Katze', 'cat', 'c#t',
     'Die', 'The',
     'schläft auf dem Sofa.', 'is sleeping on the sofa.'),
    (12, 2, 'Buch', 'book', 'b##k',
     'Ich lese ein spannendes', 'I am reading an exciting',
     '.', '.'),
    (13, 2, 'grün', 'green', 'g#e#n',
     'Das Gras ist', 'The grass is',
     '.', '.'),
    (14, 2, 'Mutter', 'mother', 'm#t#er',
     'Meine', 'My',
     ', Anna, arbeitet im Krankenhaus.', ', Anna, works in a hospital.')
ON CONFLICT (word_exercise_id) DO NOTHING;

-- The demonstration account did 4HB9W on 2015-01-01, the day its statistics
-- always show. It has no login-history row, so its usr_login_id is 0.
INSERT INTO usr_running_exercise
    (usr_running_exercise_id, usr_login_id, usr_data_id, type_exercise_id,
     time_in, date_in, edit_words, words_wrong, time_out, exercise_done)
VALUES
    (1, 0, 1, 2, '2015-01-01 10:00:00', '2015-01-01', 4, 6,
     '2015-01-01 10:12:00', true)
ON CONFLICT (usr_running_exercise_id) DO NOTHING;

INSERT INTO usr_running_login
    (usr_running_login_id, usr_login_id, usr_data_id, word_exercise_id,
     exercise_level, type_exercise_id, usr_input)
VALUES
    (1, 0, 1, 12, 1, 2, 'bok'),
    (2, 0, 1, 11, 2, 2, 'kat'),
    (3, 0, 1, 13, 2, 2, 'grean'),
    (4, 0, 1, 14, 3, 2, 'mather'),
    (5, 0, 1, 12, 3, 2, 'buk'),
    (6, 0, 1, 13, 3, 2, 'grien')
ON CONFLICT (usr_running_login_id) DO NOTHING;

-- Keys generated later start after the fixed ids above.
DO $$
BEGIN
    PERFORM setval(pg_get_serial_sequence('usr_data', 'usr_data_id'),
                   (SELECT max(usr_data_id) FROM usr_data));
    PERFORM setval(pg_get_serial_sequence('version', 'version_id'),
                   (SELECT max(version_id) FROM version));
    PERFORM setval(pg_get_serial_sequence('lesson_to_code', 'lesson_to_code_id'),
                   (SELECT max(lesson_to_code_id) FROM lesson_to_code));
    PERFORM setval(pg_get_serial_sequence('word_exercise', 'word_exercise_id'),
                   (SELECT max(word_exercise_id) FROM word_exercise));
    PERFORM setval(pg_get_serial_sequence('usr_running_exercise', 'usr_running_exercise_id'),
                   (SELECT max(usr_running_exercise_id) FROM usr_running_exercise));
    PERFORM setval(pg_get_serial_sequence('usr_running_login', 'usr_running_login_id'),
                   (SELECT max(usr_running_login_id) FROM usr_running_login));
END
$$;
