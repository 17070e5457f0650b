#pragma once

#include <QDialog>

namespace Ui {
class TfrmZorvUserSplash;
}

// The about box.
class TfrmZorvUserSplash : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmZorvUserSplash(QWidget* parent = nullptr);
    ~TfrmZorvUserSplash() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    Ui::TfrmZorvUserSplash* ui;
};

extern TfrmZorvUserSplash* frmZorvUserSplash;
