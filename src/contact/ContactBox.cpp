#include "contact/ContactBox.h"

#include "ui_ContactBox.h"

#include "common/PixelFont.h"

ContactBox::ContactBox(QWidget* parent) : QGroupBox(parent), ui(new Ui::ContactBox)
{
    ui->setupUi(this);
    setPixelFont(this, 11, true);
    for (QWidget* label : {ui->Label3, ui->Label2, ui->Label4, ui->Label5}) {
        setPixelFont(label, 13, true);
        label->adjustSize(); // placed by their left and top only
    }
    for (QWidget* field : {ui->txtKunde, ui->txtEmail, ui->txtText})
        setPixelFont(field, 13);
    setPixelFont(ui->BBtnSend, 11);
    // Enter on the focused Absenden button presses it, as on a dialog.
    ui->BBtnSend->setAutoDefault(true);
}

ContactBox::~ContactBox()
{
    delete ui;
}

QLineEdit* ContactBox::txtKunde() const
{
    return ui->txtKunde;
}

QLineEdit* ContactBox::txtEmail() const
{
    return ui->txtEmail;
}

QLineEdit* ContactBox::txtText() const
{
    return ui->txtText;
}

QPushButton* ContactBox::BBtnSend() const
{
    return ui->BBtnSend;
}
