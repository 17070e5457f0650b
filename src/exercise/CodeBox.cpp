/*
 * Shows the group box for entering a code and turns typed letters into capitals; its accessors
 * lend out the field and button, which the box keeps owning.
 */
#include "exercise/CodeBox.h"

#include "ui_CodeBox.h"

#include "common/PixelFont.h"

CodeBox::CodeBox(QWidget* parent) : QGroupBox(parent), ui(new Ui::CodeBox)
{
    ui->setupUi(this);
    setPixelFont(this, 11, true);
    setPixelFont(ui->Label1, 13, true);
    ui->Label1->adjustSize(); // placed by its left and top only
    setPixelFont(ui->txtCode, 13);
    setPixelFont(ui->bBtnStart, 11);
    ui->txtCode->setValidator(nullptr);
    // Enter on the focused Start button presses it, as on a dialog.
    ui->bBtnStart->setAutoDefault(true);

    // textEdited fires for user edits only, so the setText below does not call this again.
    connect(ui->txtCode, &QLineEdit::textEdited, this, [this] {
        const QString text = ui->txtCode->text();
        const QString upper = text.toUpper();
        if (upper != text) {
            // setText moves the cursor to the end, which would disturb typing mid-text.
            const int cursor = ui->txtCode->cursorPosition();
            ui->txtCode->setText(upper);
            ui->txtCode->setCursorPosition(cursor);
        }
    });
}

CodeBox::~CodeBox()
{
    delete ui;
}

QLineEdit* CodeBox::txtCode() const
{
    return ui->txtCode;
}

QPushButton* CodeBox::bBtnStart() const
{
    return ui->bBtnStart;
}
