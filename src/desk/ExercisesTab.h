#pragma once

#include "admin/ExerciseCatalogue.h"
#include "admin/WordList.h"
#include "desk/DeskActions.h"
#include "desk/RowProblems.h"

#include <QWidget>

class BackgroundJob;
class DeskLogin;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;
class QTableWidget;
class QMediaPlayer;
class QAudioOutput;
class QTemporaryDir;
class CodeDialog;

// The "Übungen" tab: the teacher types or pastes the words of a new exercise into a
// table (or loads a list file), checks them with the tool's rules, hears the sounds
// and saves; the new code then shows large. Refusals stand next to their rows and
// nothing is written while any is left.
class ExercisesTab : public QWidget
{
    Q_OBJECT
public:
    ExercisesTab(const DeskLogin& login, BackgroundJob& job, QWidget* parent = nullptr);
    ~ExercisesTab() override;

    // The folder below which the sounds of new exercises are kept.
    void setSoundRoot(const QString& folder);
    QString soundRoot() const;

    QTableWidget* wordTable() const { return m_words; }
    QTableView* codeView() const { return m_codeView; }
    CodeDialog* codeDialog() const { return m_codeDialog; }
    // The code being changed, empty while a new exercise is made.
    QString editedCode() const { return m_edited.code; }

    // Selects the row of the code in the list.
    void selectCode(const QString& code);

public slots:
    // Reads the list of exercises again.
    void refresh();
    // Loads the selected exercise into the table for a correction.
    void editSelected();
    // Withdraws the selected exercise from use; its history stays.
    void withdrawSelected();
    // Leaves a correction and starts an empty new exercise.
    void startNew();

    // Puts tab-separated text (as a spreadsheet copies it) into the table from the
    // current row on.
    void pasteRows(const QString& text);
    // Loads a word list file into the table, checked as the tool checks it.
    void loadList(const QString& path);
    // Checks the table; returns whether nothing was refused.
    bool checkWords();
    void previewSounds();
    void save();

signals:
    void saved(const QString& code);

private:
    QList<QStringList> tableRows() const;
    QList<QStringList> draftRows() const;
    void setTableRows(const QList<QStringList>& rows);
    void showProblems(const RowProblems& problems);
    void showMessage(const QString& text, bool error);
    void chooseList();
    void chooseSoundRoot();
    void play(int row);
    void saveChange();
    ExerciseSummary selectedExercise() const;

    const DeskLogin& m_login;
    BackgroundJob& m_job;
    QLineEdit* m_title = nullptr;
    QTableWidget* m_words = nullptr;
    QLabel* m_message = nullptr;
    QLineEdit* m_soundRoot = nullptr;
    QPushButton* m_listen = nullptr;
    QPushButton* m_save = nullptr;
    QStandardItemModel* m_codes = nullptr;
    QTableView* m_codeView = nullptr;
    CodeDialog* m_codeDialog = nullptr;
    QCheckBox* m_withdrawn = nullptr;
    QLabel* m_mode = nullptr;
    QList<ExerciseSummary> m_list;
    ExerciseSummary m_edited;        // the exercise being changed (code empty: none)
    QList<StoredWord> m_editedWords; // its words as read

    QList<DeskActions::PreviewSound> m_sounds;
    std::unique_ptr<QTemporaryDir> m_soundDir;
    QMediaPlayer* m_player = nullptr;
    QAudioOutput* m_audio = nullptr;
};
