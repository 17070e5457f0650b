#include "shell/Startup.h"

#include "accounts/TfrmChangePassword.h"
#include "exercise/TfrmZorvUserLettro.h"
#include "shell/TfrmZorvUserMain.h"
#include "shell/TfrmZorvUserSplash.h"
#include "statistics/TfrmZorvUserStatistic.h"

Windows::Windows(const QString& localFolder)
{
    m_main = std::make_unique<TfrmZorvUserMain>(nullptr, localFolder);
    frmZorvUserMain = m_main.get();
    AppContext& ctx = m_main->ctx;
    // The dialogs belong to the main window, so they close and go with it. They take
    // the player and the outbox the main window has made by now.
    frmZorvUserLettro =
        new TfrmZorvUserLettro(ctx.ZConn, ctx.session, ctx.records, ctx.mp3player, m_main.get());
    frmZorvUserSplash = new TfrmZorvUserSplash(m_main.get());
    frmZorvUserStatistic = new TfrmZorvUserStatistic(ctx.ZConn, ctx.session, m_main.get());
    frmChangePassword = new TfrmChangePassword(ctx.ZConn, ctx.session, m_main.get());
}

Windows::~Windows()
{
    frmZorvUserLettro = nullptr;
    frmZorvUserSplash = nullptr;
    frmZorvUserStatistic = nullptr;
    frmChangePassword = nullptr;
    frmZorvUserMain = nullptr;
    m_main.reset();
}
