#pragma once

#include "common/OnFirstUse.h"

#include "statistics/StatisticsStore.h"

#include <QDate>
#include <QDialog>
#include <array>
#include <optional>

class Database;
class QTableWidget;
struct Session;

namespace Ui {
class TfrmZorvUserStatistic;
}

// The statistics window: the chart of one practice day per stage ("Tagesstatistik")
// and the wrongly written words per stage over a range of days ("Wörter"). It reads
// the rows of the pupil logged in to session through conn, and never writes.
class TfrmZorvUserStatistic : public QDialog
{
    Q_OBJECT
public:
    TfrmZorvUserStatistic(Database& conn, const Session& session, QWidget* parent = nullptr);
    ~TfrmZorvUserStatistic() override;

    // The day the demonstration account always sees.
    static inline const QDate DemoDay{2015, 1, 1};

    // Runs at every opening: the pupil's name, today's date in all pickers, empty word
    // lists, the first tab, and today's evaluation.
    void FormShow();
    // The chart of the day in the day picker.
    void btnGetTagesStatClick();
    // To the nearest earlier practice day, then its evaluation.
    void Image1Click();
    // To the latest practice day after the shown one, then its evaluation.
    void Image3Click();
    // The three word lists for the range in the range pickers.
    void btnGetWordsStatClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QTableWidget* wordList(int stage) const;
    // The day arrows: shows the day found, or says there is none, then that day's values.
    void showPracticeDay(const std::optional<QDate>& day, const QString& noneMessage);

    const Session& m_session;
    Ui::TfrmZorvUserStatistic* ui;
    StatisticsStore m_store;
    // The chart's series for stages 1, 2 and 3.
    std::array<int, 3> m_chartSeries{};
};

// Made on first use, as a dialog of the main window.
extern OnFirstUse<TfrmZorvUserStatistic> frmZorvUserStatistic;
