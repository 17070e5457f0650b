#include "exercise/TfrmZorvUserLettro.h"

#include "ui_TfrmZorvUserLettro.h"

#include "common/AppContext.h"

TfrmZorvUserLettro* frmZorvUserLettro = nullptr;

TfrmZorvUserLettro::TfrmZorvUserLettro(AppContext& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx), ui(new Ui::TfrmZorvUserLettro)
{
    ui->setupUi(this);
}

TfrmZorvUserLettro::~TfrmZorvUserLettro()
{
    delete ui;
}
