#pragma once

#include <QHash>
#include <QList>
#include <QString>

// CPU time and memory of a group of processes read from /proc: a PostgreSQL server
// (the postmaster and its children) or a single process such as the pooler.
struct ProcessUse
{
    double cpuSeconds = 0; // user and system time of the processes alive now
    double pssMb = 0;      // their proportional set size: shared pages split between them
    double privateMb = 0;  // pages that belong to one process alone
    int processes = 0;
};

// The process pid and, with children, every process whose parent it is.
ProcessUse processUse(int pid, bool withChildren);

// CPU seconds (all cores, busy time) of the whole machine since boot.
double machineBusySeconds();

// The CPU a group of processes used between start() and the last sample(), also of
// processes that began or ended meanwhile (up to their last sample): sample often.
class CpuWatch
{
public:
    CpuWatch(int pid, bool withChildren) : m_pid(pid), m_children(withChildren) {}
    void start();
    void sample();
    double seconds() const;

private:
    struct Seen
    {
        double first = 0;
        double last = 0;
    };
    int m_pid;
    bool m_children;
    QHash<int, Seen> m_seen;
};
