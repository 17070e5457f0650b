#pragma once

#include <QDialog>

struct AppContext;

namespace Ui {
class TfrmChangePassword;
}

class TfrmChangePassword : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmChangePassword(AppContext& ctx, QWidget* parent = nullptr);
    ~TfrmChangePassword() override;

private:
    AppContext& m_ctx;
    Ui::TfrmChangePassword* ui;
};

extern TfrmChangePassword* frmChangePassword;
