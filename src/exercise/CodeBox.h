#pragma once

#include <QGroupBox>

namespace Ui {
class CodeBox;
}

class QLineEdit;
class QPushButton;

// The code box of the main window as designed: the exercise code and Start. The
// field shows and sends every letter in upper case.
class CodeBox : public QGroupBox
{
    Q_OBJECT
public:
    explicit CodeBox(QWidget* parent = nullptr);
    ~CodeBox() override;

    QLineEdit* txtCode() const;
    QPushButton* bBtnStart() const;

private:
    Ui::CodeBox* ui;
};
