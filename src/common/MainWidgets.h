#pragma once

class QGroupBox;
class QLineEdit;
class QPushButton;
class QAbstractButton;
class QWidget;
class QPlainTextEdit;

// The main window's controls that the login, exercise selection and contact code
// switch. The main window fills this from its design.
struct MainWidgets
{
    QWidget* window = nullptr;
    QGroupBox* grpBoxLogin = nullptr;
    QLineEdit* txtUserFirstName = nullptr; // the user name
    QLineEdit* txtUserLastName = nullptr;  // the password
    QPushButton* btnLogin = nullptr;
    QAbstractButton* ABtnDemo = nullptr;
    QAbstractButton* ABtnInfo = nullptr;
    QAbstractButton* ABtnBeenden = nullptr;
    QGroupBox* grpBoxCode = nullptr;
    QLineEdit* txtCode = nullptr;
    QPushButton* bBtnStart = nullptr;
    QGroupBox* GrpBoxStatistik = nullptr;
    QAbstractButton* AdvGDIPPicture1 = nullptr;
    QGroupBox* GrpBoxKontakt = nullptr;
    QLineEdit* txtKunde = nullptr;
    QLineEdit* txtEmail = nullptr;
    QLineEdit* txtText = nullptr;
    QPushButton* BBtnSend = nullptr;
    QPlainTextEdit* memotext = nullptr;
};
