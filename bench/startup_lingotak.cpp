// The program as it starts, for bench_actions: config.xml read and the connection
// started, the windows built, the main window shown and the database connected;
// "ready" once the login box is painted. Then a pupil's way through it: login to an account with an
// Argon2id hash, the statistics window with its chart, an exercise's words and one sound.
#include "ChildReport.h"
#include "audio/Mp3Player.h"
#include "common/MessageService.h"
#include "common/libZorv.h"
#include "exercise/ExerciseStore.h"
#include "shell/LingotakApplication.h"
#include "shell/Startup.h"
#include "shell/TfrmZorvUserMain.h"
#include "statistics/TfrmZorvUserStatistic.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {

class Silent : public MessageService
{
public:
    bool show(MessageKind, const QString& text) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        return true;
    }
};

} // namespace

int main(int argc, char** argv)
{
    LingotakApplication app(argc, argv);
    Silent silent;
    setMessageService(&silent);
    // The connection starts before the windows are built, as in the program. The
    // marker and the local data (with the outbox) stay in the program's folder from
    // one run to the next, as on a pupil's computer.
    const QString programDir = qEnvironmentVariable("LT_BENCH_PROGRAM_DIR");
    const QString markers = programDir + QStringLiteral("/local");
    QDir().mkpath(markers);
    Startup startup(markers, programDir);
    TfrmZorvUserMain& main = startup.mainWindow();
    main.ctx.session.strDataPath = programDir + u'/';
    main.setRunFormShowOnFirstShow(false); // run below, as the first event would
    main.showMaximized();
    int status = 0;
    QTimer::singleShot(0, &main, [&] {
        main.FormShow();
        const QDeadlineTimer connecting(60000);
        while (main.connecting() && !connecting.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents,
                                            10);
        if (!main.ctx.ZConn.isOpen()) {
            status = 1;
            QCoreApplication::quit();
            return;
        }
        QCoreApplication::processEvents();
        report("ready");

        const auto field = [&main](const char* name) {
            return main.findChild<QLineEdit*>(QString::fromLatin1(name));
        };
        field("txtUserFirstName")->setText(QStringLiteral("bench_hash"));
        field("txtUserLastName")->setText(QStringLiteral("bench_pw"));
        main.findChild<QPushButton*>(QStringLiteral("btnLogin"))->click();
        const auto* codeBox = main.findChild<QWidget*>(QStringLiteral("grpBoxCode"));
        if (!codeBox->isVisible() && !codeBox->isVisibleTo(&main)) {
            status = 2;
            QCoreApplication::quit();
            return;
        }
        report("login", peakResidentKb());

        frmZorvUserStatistic->show();
        QCoreApplication::processEvents();
        frmZorvUserStatistic->hide();

        ExerciseStore(main.ctx.ZConn).loadWords(1, 10);
        QString sound = QStringLiteral("1_1");
        PlayMP3(main.ctx.mp3player, main.ctx.session.SoundPfad, main.ctx.ZConn, sound);
        const QDeadlineTimer deadline(10000);
        while (main.ctx.mp3player->playing() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        report("done", peakResidentKb());
        QCoreApplication::quit();
    });
    const int code = app.exec();
    setMessageService(nullptr);
    return status ? status : code;
}
