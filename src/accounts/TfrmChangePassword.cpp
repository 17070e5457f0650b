#include "accounts/TfrmChangePassword.h"

#include "ui_TfrmChangePassword.h"

#include "common/AppContext.h"

TfrmChangePassword* frmChangePassword = nullptr;

TfrmChangePassword::TfrmChangePassword(AppContext& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx), ui(new Ui::TfrmChangePassword)
{
    ui->setupUi(this);
}

TfrmChangePassword::~TfrmChangePassword()
{
    delete ui;
}
