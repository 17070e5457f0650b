// The yardstick for the program's start-up and memory: a bare Qt Widgets window
// with a login box's controls, linked against the same modules as the program
// (see bench/CMakeLists.txt), that plays one sound after it is shown.
#include "ChildReport.h"

#include <QApplication>
#include <QAudioOutput>
#include <QDeadlineTimer>
#include <QFormLayout>
#include <QLineEdit>
#include <QMediaPlayer>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    auto* form = new QFormLayout(&window);
    form->addRow(QStringLiteral("Benutzer:"), new QLineEdit);
    auto* password = new QLineEdit;
    password->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Passwort:"), password);
    form->addRow(new QPushButton(QStringLiteral("Login")));
    window.showMaximized();
    QTimer::singleShot(0, &window, [&] {
        QCoreApplication::processEvents();
        report("ready");
        QMediaPlayer player;
        QAudioOutput output;
        player.setAudioOutput(&output);
        player.setSource(QUrl::fromLocalFile(qEnvironmentVariable("LT_BENCH_SOUND")));
        player.play();
        const QDeadlineTimer deadline(10000);
        while (player.mediaStatus() != QMediaPlayer::EndOfMedia &&
               player.mediaStatus() != QMediaPlayer::InvalidMedia && !player.error() &&
               !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        report("done", peakResidentKb());
        QCoreApplication::quit();
    });
    return app.exec();
}
