/*
 * Shows a fixed-size modal about box: the constructor sets its font and logo once, and each
 * showing moves the keyboard focus to the OK button.
 */
#include "shell/TfrmZorvUserSplash.h"

#include "ui_TfrmZorvUserSplash.h"

#include "common/Pictures.h"

OnFirstUse<TfrmZorvUserSplash> frmZorvUserSplash;

TfrmZorvUserSplash::TfrmZorvUserSplash(QWidget* parent)
    : QDialog(parent), ui(new Ui::TfrmZorvUserSplash)
{
    ui->setupUi(this);
    setFixedSize(242, 258);
    QFont boxFont(QStringLiteral("MS Sans Serif"));
    boxFont.setPixelSize(11);
    setFont(boxFont);
    showPicture(ui->ProgramIcon, QStringLiteral("logo"));
    setModal(true);
}

TfrmZorvUserSplash::~TfrmZorvUserSplash()
{
    delete ui;
}

void TfrmZorvUserSplash::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Repeated at each showing because the focus may have moved since the last one.
    ui->OKButton->setFocus();
}
