#pragma once

#include "admin/ExerciseCatalogue.h"
#include "admin/WordList.h"
#include "desk/DeskActions.h"
#include "desk/RowProblems.h"

#include <QPointer>
#include <QWidget>

class BackgroundJob;
class ChangeHistory;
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
class ImportDialog;
class ListImport;

// The "Übungen" tab: the teacher types or pastes the words of a new exercise into a
// table (or loads a list file), checks them with the tool's rules, hears the sounds
// and saves; the new code then shows large. Refusals stand next to their rows and
// nothing is written while any is left.
class ExercisesTab : public QWidget
{
    Q_OBJECT
public:
    ExercisesTab(const DeskLogin& login, BackgroundJob& job, ChangeHistory& history,
                 QWidget* parent = nullptr);
    ~ExercisesTab() override;

    // The folder below which the sounds of new exercises are kept.
    void setSoundRoot(const QString& folder);
    QString soundRoot() const;

    QTableWidget* wordTable() const { return m_words; }
    QTableView* codeView() const { return m_codeView; }
    CodeDialog* codeDialog() const { return m_codeDialog; }
    // The import of the last paste or list file, while it is open.
    ImportDialog* importDialog() const;
    // Shows the list in the import; what it accepts comes into the table (ten words at
    // most) or is saved as several exercises.
    void openImport(ListImport list);
    // The code being changed, empty while a new exercise is made.
    QString editedCode() const { return m_edited.code; }

    // Selects the row of the code in the list.
    void selectCode(const QString& code);

public slots:
    // Reads the list of exercises again.
    void refresh();
    // Loads the selected exercise into the table for a correction.
    void editSelected();
    // Withdraws the selected exercise from use, after asking; its history stays.
    void withdrawSelected();
    // Brings the selected withdrawn exercise back into use.
    void restoreSelected();
    // Leaves a correction and starts an empty new exercise.
    void startNew();

    // Puts tab-separated text (as a spreadsheet copies it) into the table from the
    // current row on.
    void pasteRows(const QString& text);
    // Opens a word list file in the import, where it is checked as the tool checks it.
    void loadList(const QString& path);
    // The clipboard's rows and columns through the import; a single cell into the table.
    void pasteClipboard();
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
    void takeImport(const QList<QList<NewWord>>& parts);
    // Each part of a long list becomes an exercise of its own.
    void saveParts(const QList<QList<NewWord>>& parts);
    void changeRows(bool insert);
    ExerciseSummary selectedExercise() const;
    void showList(const QList<ExerciseSummary>& list, const QString& select);
    void setInUse(const ExerciseSummary& exercise, bool inUse);

    const DeskLogin& m_login;
    BackgroundJob& m_job;
    ChangeHistory& m_history;
    QLineEdit* m_title = nullptr;
    QTableWidget* m_words = nullptr;
    QLabel* m_message = nullptr;
    QLineEdit* m_soundRoot = nullptr;
    QPushButton* m_listen = nullptr;
    QPushButton* m_save = nullptr;
    QStandardItemModel* m_codes = nullptr;
    QTableView* m_codeView = nullptr;
    CodeDialog* m_codeDialog = nullptr;
    QPointer<ImportDialog> m_import;
    QCheckBox* m_withdrawn = nullptr;
    QLabel* m_mode = nullptr;
    QList<ExerciseSummary> m_list;
    ExerciseSummary m_edited;        // the exercise being changed (code empty: none)
    QList<StoredWord> m_editedWords; // its words as read

    QList<DeskActions::PreviewSound> m_sounds;
    std::unique_ptr<QTemporaryDir> m_soundDir;
    QMediaPlayer* m_player = nullptr;
    QStringList m_playNext; // what plays when the current sound ends
    QAudioOutput* m_audio = nullptr;
};
