#pragma once

#include <QDialog>

struct AppContext;
class QTimer;

namespace Ui {
class TfrmChangePassword;
}

// The account set-up form: a pupil whose account awaits set-up chooses the user
// name and password to log in with from now on.
class TfrmChangePassword : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmChangePassword(AppContext& ctx, QWidget* parent = nullptr);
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
    AppContext& m_ctx;
    Ui::TfrmChangePassword* ui;
    QTimer* Timer1;
    bool m_showingSaved = false;
};

extern TfrmChangePassword* frmChangePassword;
