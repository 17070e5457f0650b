#pragma once

#include "core/AppSettings.h"
#include "core/Session.h"
#include "store/Database.h"

class Mp3Player;
class PracticeRecords;

// What the main window's parts share: the session fields, the settings, the one
// connection (the start-up's) and the one sound player. Its windows receive only the
// parts they use.
struct AppContext
{
    explicit AppContext(Database& db) : ZConn(db) {}

    Session session;
    AppSettings settings;
    Database& ZConn;
    Mp3Player* mp3player = nullptr;
    // This account's local data folder on this computer (the login note, the outbox);
    // empty unless this run holds the single-instance marker, which keeps the folder
    // to one run at a time.
    QString localData;
    // Sends the progress records through the local outbox, or from memory without one;
    // null only when another run holds the single-instance marker.
    PracticeRecords* records = nullptr;
};
