/*
 * Handles pending events in slices of up to 10 ms and sleeps between checks, so waiting does not
 * spin.
 */
#include "common/Wait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

void processMessages()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void waitUntil(const std::function<bool()>& done)
{
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!done())
            QThread::msleep(5);
    }
}
