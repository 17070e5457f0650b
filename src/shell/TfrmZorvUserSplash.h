#pragma once

#include "common/OnFirstUse.h"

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

// Made on first use, as a dialog of the main window.
extern OnFirstUse<TfrmZorvUserSplash> frmZorvUserSplash;
