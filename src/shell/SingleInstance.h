#pragma once

#include <QString>

// A marker that a named program instance runs on this computer: an exclusive lock
// on a file in /tmp, which the system drops when the process ends, even when it is
// killed. The file is world-writable so that a second user is refused as well.
class SingleInstanceMarker
{
public:
    explicit SingleInstanceMarker(const QString& name, const QString& folder = QStringLiteral("/tmp"));
    ~SingleInstanceMarker();
    SingleInstanceMarker(const SingleInstanceMarker&) = delete;
    SingleInstanceMarker& operator=(const SingleInstanceMarker&) = delete;

    // True when another process holds the marker. When the marker cannot be made at
    // all, this instance counts as the first one.
    bool alreadyExists() const { return m_alreadyExists; }

private:
    int m_fd = -1;
    bool m_alreadyExists = false;
};
