#include "statistics/TfrmZorvUserStatistic.h"

#include "ui_TfrmZorvUserStatistic.h"

#include "common/AppContext.h"

TfrmZorvUserStatistic* frmZorvUserStatistic = nullptr;

TfrmZorvUserStatistic::TfrmZorvUserStatistic(AppContext& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx), ui(new Ui::TfrmZorvUserStatistic)
{
    ui->setupUi(this);
}

TfrmZorvUserStatistic::~TfrmZorvUserStatistic()
{
    delete ui;
}
