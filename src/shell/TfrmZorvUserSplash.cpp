#include "shell/TfrmZorvUserSplash.h"

#include "ui_TfrmZorvUserSplash.h"

TfrmZorvUserSplash* frmZorvUserSplash = nullptr;

TfrmZorvUserSplash::TfrmZorvUserSplash(QWidget* parent)
    : QDialog(parent), ui(new Ui::TfrmZorvUserSplash)
{
    ui->setupUi(this);
    setFixedSize(242, 258);
    setModal(true);
}

TfrmZorvUserSplash::~TfrmZorvUserSplash()
{
    delete ui;
}

void TfrmZorvUserSplash::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    ui->OKButton->setFocus();
}
