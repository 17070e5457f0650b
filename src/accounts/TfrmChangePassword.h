#pragma once

#include "common/OnFirstUse.h"

#include <QDialog>

class Database;
class QTimer;
struct Session;

namespace Ui {
class TfrmChangePassword;
}

// The account set-up form: a pupil whose account awaits set-up chooses the user
// name and password to log in with from now on. The account is the one logged in to
// session; the new name and password are stored through conn.
class TfrmChangePassword : public QDialog
{
    Q_OBJECT
public:
    TfrmChangePassword(Database& conn, const Session& session, QWidget* parent = nullptr);
    ~TfrmChangePassword() override;

    void FormShow();
    void txtNickChange();
    void txtPasswordChange();
    void BBtnGespeichertClick();
    void BbtnCancelClick();
    void Timer1Timer();

    // Ticks of Timer1 since the "Gespeichert" indication was shown.
    int secTimer = 0;

public slots:
    // Closing is put off while the indication is shown; the save closes the form itself.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    Database& m_conn;
    const Session& m_session;
    Ui::TfrmChangePassword* ui;
    QTimer* Timer1;
    bool m_showingSaved = false;
};

// Made on first use, as a dialog of the main window.
extern OnFirstUse<TfrmChangePassword> frmChangePassword;
