#pragma once

#include "common/AppSettings.h"
#include "common/Session.h"
#include "store/Database.h"

class Mp3Player;

// What the main window owns and every subsystem works with: the session fields,
// the settings, the one connection and the one sound player.
struct AppContext
{
    Session session;
    AppSettings settings;
    Database ZConn;
    Mp3Player* mp3player = nullptr;
};
