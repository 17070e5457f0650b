#pragma once

#include <QGroupBox>

namespace Ui {
class LoginBox;
}

class QLineEdit;
class QPushButton;

// The login box of the main window as designed: user name, password, Login.
class LoginBox : public QGroupBox
{
    Q_OBJECT
public:
    explicit LoginBox(QWidget* parent = nullptr);
    ~LoginBox() override;

    QLineEdit* txtUserFirstName() const; // the user name
    QLineEdit* txtUserLastName() const;  // the password
    QPushButton* btnLogin() const;

private:
    Ui::LoginBox* ui;
};
