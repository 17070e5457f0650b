#pragma once

#include <QString>
#include <memory>

class Connection;
class Database;
class Outbox;
class SingleInstanceMarker;
class TfrmZorvUserMain;

// What a run keeps on this computer, put together at its start: the single-instance
// marker, the local data folder (login note, outbox) and the practice records' outbox.
struct LocalStorage
{
    std::unique_ptr<SingleInstanceMarker> marker;
    // Empty: no private place was found; the login note is then not kept.
    QString folder;
    // Null: the practice records wait in memory only.
    std::unique_ptr<Outbox> outbox;
    // For the one start-up warning (German); empty when all is well.
    QString warning;
};

// markerFolder: the marker's folder and, below it in "data", the local data (tests);
// empty for the user's own places. When the marker is held but the data folder
// cannot be used, the marker's private folder keeps the data until the computer
// restarts, so that a crash still leaves a login note behind.
LocalStorage openLocalStorage(const QString& markerFolder);

// The program put together at its start and held for its run: what it keeps on this
// computer (the marker, the local data folder, the outbox), the one connection with
// its start-up, and the windows. The main window is made at once; the others (trainer,
// about box, statistics, account set-up) belong to it and each global instance points
// at its window while this object lives.
class Startup
{
public:
    // markerFolder: see openLocalStorage. programFolder: the folder of config.xml; when
    // given, the connection's start-up begins before any window is built, else when
    // the main window is first shown (tests give the folder only then).
    explicit Startup(const QString& markerFolder = {}, const QString& programFolder = {});
    ~Startup();
    Startup(const Startup&) = delete;
    Startup& operator=(const Startup&) = delete;

    TfrmZorvUserMain& mainWindow() { return *m_main; }

private:
    std::unique_ptr<Database> m_db;
    std::unique_ptr<Connection> m_connection;
    std::unique_ptr<TfrmZorvUserMain> m_main;
};
