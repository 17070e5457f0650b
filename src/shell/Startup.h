#pragma once

#include <QString>
#include <memory>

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

// The five windows of the program, created hidden in their fixed order (main window,
// trainer, about box, statistics, account set-up); each global instance points at
// its window while this object lives.
class Windows
{
public:
    // localFolder: see TfrmZorvUserMain.
    explicit Windows(const QString& localFolder = {});
    ~Windows();
    Windows(const Windows&) = delete;
    Windows& operator=(const Windows&) = delete;

    TfrmZorvUserMain& main() { return *m_main; }

private:
    std::unique_ptr<TfrmZorvUserMain> m_main;
};
