#include "accounts/LoginBox.h"

#include "ui_LoginBox.h"

#include "common/PixelFont.h"

LoginBox::LoginBox(QWidget* parent) : QGroupBox(parent), ui(new Ui::LoginBox)
{
    ui->setupUi(this);
    setPixelFont(this, 11, true);
    for (QWidget* label : {ui->lblUsername, ui->lblPassword}) {
        setPixelFont(label, 13, true);
        label->adjustSize(); // placed by their left and top only
    }
    for (QWidget* field : {ui->txtUserFirstName, ui->txtUserLastName})
        setPixelFont(field, 13);
    setPixelFont(ui->btnLogin, 11);
    // Enter on the focused Login button presses it, as on a dialog.
    ui->btnLogin->setAutoDefault(true);
}

LoginBox::~LoginBox()
{
    delete ui;
}

QLineEdit* LoginBox::txtUserFirstName() const
{
    return ui->txtUserFirstName;
}

QLineEdit* LoginBox::txtUserLastName() const
{
    return ui->txtUserLastName;
}

QPushButton* LoginBox::btnLogin() const
{
    return ui->btnLogin;
}
