#pragma once

#include <QGroupBox>

namespace Ui {
class ContactBox;
}

class QLineEdit;
class QPushButton;

// The contact box of the main window as designed: name, e-mail, text, Absenden.
class ContactBox : public QGroupBox
{
    Q_OBJECT
public:
    explicit ContactBox(QWidget* parent = nullptr);
    ~ContactBox() override;

    QLineEdit* txtKunde() const;
    QLineEdit* txtEmail() const;
    QLineEdit* txtText() const;
    QPushButton* BBtnSend() const;

private:
    Ui::ContactBox* ui;
};
