#pragma once

#include <QString>
#include <memory>

class TfrmZorvUserMain;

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
