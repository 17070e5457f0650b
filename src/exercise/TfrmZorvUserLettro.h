#pragma once

#include <QDialog>

struct AppContext;

namespace Ui {
class TfrmZorvUserLettro;
}

class TfrmZorvUserLettro : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmZorvUserLettro(AppContext& ctx, QWidget* parent = nullptr);
    ~TfrmZorvUserLettro() override;

private:
    AppContext& m_ctx;
    Ui::TfrmZorvUserLettro* ui;
};

extern TfrmZorvUserLettro* frmZorvUserLettro;
