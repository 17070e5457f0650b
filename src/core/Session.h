#pragma once

#include <QByteArray>
#include <QString>
#include <array>

// One word of an exercise as loaded from word_exercise; slot numbers are fixed:
// 0 id, 1 German word, 2 English word, 3 gap pattern, 4 German before, 5 English
// before, 6 German after, 7 English after.
using WordEntry = std::array<QString, 8>;

// The session fields the main window keeps for the whole run.
struct Session
{
    QString
        strDataPath; // folder of the executable, with a trailing separator (a backslash on Windows)
    int Programmversion = 3; // the program's own version number
    QString SoundPfad;       // sound folder with a trailing "/", empty until known
    bool boolLoginSuccess = false;
    int usr_data_id = 0;
    QString strCurrentUser;     // first name
    QString strCurrentUserName; // last name
    bool DemoUser = false;
    // The server's signed word that the pupil's password was checked; every statement
    // on the pupil's rows carries it, and each practice record keeps the one it was
    // made under. Empty before a login.
    QByteArray claim;
    // The narrow claim of this run's practice records and its login row: it adds the
    // pupil's practice rows and closes this run's login, nothing else. Kept with each
    // record and in the login note; empty without a login row.
    QByteArray recordClaim;
    int usr_login_id = 0; // this run's login-history row, 0 when none
    QString UserIP;
    int intCode = 0; // lesson_to_code_id of the exercise selected last
    bool exercise_done = false;
    int WorteGesamt = 0;
    std::array<WordEntry, 11> STRActiveWord{}; // entries 1..10; 0 unused
    int usr_running_exercise_id = 0;
    int word_visible_time = 0; // seconds stage 3 shows the word; never assigned
};
