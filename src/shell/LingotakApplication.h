#pragma once

#include <QApplication>

// The application object. Its notify is the last-chance handler: an error that no
// handler caught ends that event's handling and is shown as the standard error report.
class LingotakApplication : public QApplication
{
    Q_OBJECT
public:
    LingotakApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
