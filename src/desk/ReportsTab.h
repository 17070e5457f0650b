#pragma once

#include "admin/ClassReport.h"
#include "admin/MistakeReport.h"

#include <QWidget>

class BackgroundJob;
class BarChart;
class DeskLogin;
class QCheckBox;
class QComboBox;
class QTabWidget;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;

// The "Auswertung" tab: the misspellings of one or more exercises in a date range,
// read by the tool's report off the interface thread, shown per word and form with
// the letter comparison and the error type, a chart of the wrong answers per stage,
// and the tool's HTML and CSV exports.
class ReportsTab : public QWidget
{
    Q_OBJECT
public:
    ReportsTab(const DeskLogin& login, BackgroundJob& job, QWidget* parent = nullptr);

    void setCodes(const QString& codes);
    // Reads the class names for the class report.
    void refreshClasses();
    void setClass(const QString& className);
    void setRange(const QDate& from, const QDate& to); // invalid: open
    const QList<ExerciseMistakes>& reports() const { return m_reports; }
    QStandardItemModel* wordModel() const { return m_words; }
    QStandardItemModel* pupilModel() const { return m_pupils; }
    const ClassProgress& classReport() const { return m_class; }
    BarChart* chart() const { return m_chart; }

    // The numbers of the chart, in full, beside it.
    QString chartNumbers() const;

public slots:
    // The misspellings of the codes.
    void run();
    // The misspellings of the chosen class alone: in the codes given, or in every
    // exercise the class practised in the range.
    void runClassMistakes();
    // The words one pupil of the class report missed, per stage with the letter
    // comparison, in the exercise of the row (row of the per-pupil view).
    void runPupilMistakes(int row);
    // Per pupil and exercise of the chosen class.
    void runClass();
    // Writes the report on show as the tool does (the class report, or the misspellings:
    // several codes give one file each, with the code added to the name). Throws
    // LtError when a file cannot be written.
    void exportHtml(const QString& path);
    void exportCsv(const QString& path);

signals:
    void reportReady();

private:
    void show(const QList<ExerciseMistakes>& reports);
    void showClass(const ClassProgress& report);
    void drawStages(const QList<int>& stages, const QString& title);
    bool range(QDate* from, QDate* to);
    void loadMistakes(const QStringList& codes, const MistakeScope& scope);
    void showMessage(const QString& text, bool error);
    void exportAs(const QString& path, bool html);
    void chooseExport(bool html);

    const DeskLogin& m_login;
    BackgroundJob& m_job;
    QLineEdit* m_codes = nullptr;
    QCheckBox* m_useFrom = nullptr;
    QCheckBox* m_useTo = nullptr;
    QDateEdit* m_from = nullptr;
    QDateEdit* m_to = nullptr;
    QStandardItemModel* m_words = nullptr;
    QTableView* m_view = nullptr;
    BarChart* m_chart = nullptr;
    QLabel* m_message = nullptr;
    QPushButton* m_html = nullptr;
    QPushButton* m_csv = nullptr;
    QList<ExerciseMistakes> m_reports;
    ClassProgress m_class;
    QComboBox* m_classes = nullptr;
    QStandardItemModel* m_pupils = nullptr;
    QTableView* m_pupilView = nullptr;
    QTabWidget* m_results = nullptr;
    QLabel* m_numbers = nullptr;
};
