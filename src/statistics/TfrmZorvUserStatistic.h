#pragma once

#include <QDialog>

struct AppContext;

namespace Ui {
class TfrmZorvUserStatistic;
}

class TfrmZorvUserStatistic : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmZorvUserStatistic(AppContext& ctx, QWidget* parent = nullptr);
    ~TfrmZorvUserStatistic() override;

private:
    AppContext& m_ctx;
    Ui::TfrmZorvUserStatistic* ui;
};

extern TfrmZorvUserStatistic* frmZorvUserStatistic;
