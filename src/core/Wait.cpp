#include "core/Wait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <exception>
#include <memory>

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

namespace {

void exitOnceBackInMessageLoop()
{
    const int level = QThread::currentThread()->loopLevel();
    if (level == 0)
        return;
    if (level > 1) {
        // A modal box runs its own loop; ending now would take it away unanswered.
        QTimer::singleShot(50, QCoreApplication::instance(), &exitOnceBackInMessageLoop);
        return;
    }
    // exit(), not quit(): quit() first asks every window to close.
    QCoreApplication::exit(0);
}

} // namespace

void terminateApplication()
{
    QTimer::singleShot(0, QCoreApplication::instance(), &exitOnceBackInMessageLoop);
}

void runAside(const std::function<void()>& work)
{
    std::exception_ptr error;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
    }));
    QEventLoop loop;
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The loop also ends when the application is told to end; work still finishes.
    thread->wait();
    if (error)
        std::rethrow_exception(error);
}
