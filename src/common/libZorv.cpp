#include "common/libZorv.h"

#include "audio/Mp3Player.h"
#include "audio/SoundSupply.h"
#include "common/MessageService.h"
#include "core/Wait.h"
#include "errors/ErrorText.h"
#include "platform/Folders.h"
#include "store/Database.h"

#include <QDateTime>
#include <QFileInfo>
#include <QUuid>

QString GetSpecialFolder(int folder)
{
    if (folder != CSIDL_COMMON_APPDATA)
        return {};
    return commonAppDataFolder();
}

bool SaveQORErrors(Database& conn, const QString& description, int errorNumber, int userId,
                   bool isUser)
{
    try {
        // Through the server's function, which keeps a flood in bounds; its receipt
        // makes a resend after a lost answer find the first row.
        conn.execRepeatable(QStringLiteral("SELECT lt_log_error(?::uuid, ?, ?, ?, ?, ?) AS id"),
                            {QUuid::createUuid(), errorNumber, description, isUser, userId,
                             QDateTime::currentDateTime()});
        return true;
    } catch (const std::exception& e) {
        showMessage(QStringLiteral("Exception class name = ") + errorClassName(e) +
                    QStringLiteral("\r\n700 Exception message = ") + errorMessage(e));
        return false;
    }
}

void PlayMP3(Mp3Player* player, const QString& soundFolder, Database& errorLog, QString& name,
             SoundSupply* supply)
{
    if (!player)
        return; // no player: silence
    QString file = soundFolder + name + QStringLiteral(".mp3");
    bool supplied = false;
    if (supply && !QFileInfo::exists(file)) {
        const QString fetched = supply->fileFor(name);
        supplied = !fetched.isEmpty();
        if (supplied)
            file = fetched;
    }
    try {
        if (player->playing()) {
            player->stop();
            processMessages();
            player->eject();
            processMessages();
        }
        player->close();
        player->setFileName(file);
        player->open();
        player->play();
    } catch (const SoundClosed&) {
        return; // its window closed while the file loaded: no log row, no fallback
    } catch (const std::exception&) {
        if (supplied)
            supply->discard(name);
        SaveQORErrors(errorLog, QStringLiteral("Sounddatei fehlt: ") + name, 100, 1, true);
        try {
            name = soundFolder + QStringLiteral("Standard.mp3");
            player->close();
            player->setFileName(name);
            player->open();
            player->play();
        } catch (const std::exception&) {
            // Silence: the caller's wait ends at once because nothing plays.
        }
    }
}
