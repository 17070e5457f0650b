#pragma once

#include "core/AppSettings.h"
#include "core/Session.h"
#include "store/Database.h"

class Mp3Player;
class PracticeRecords;

// What the main window owns: the session fields, the settings, the one connection and
// the one sound player. Its windows receive only the parts they use.
struct AppContext
{
    Session session;
    AppSettings settings;
    Database ZConn;
    Mp3Player* mp3player = nullptr;
    // This account's local data folder on this computer (the login note, the outbox);
    // empty unless this run holds the single-instance marker, which keeps the folder
    // to one run at a time.
    QString localData;
    // Sends the progress records through the local outbox; null when there is none
    // (the records then go straight to the database).
    PracticeRecords* records = nullptr;
};
