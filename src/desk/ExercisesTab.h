#pragma once

#include "admin/WordList.h"
#include "desk/DeskActions.h"
#include "desk/RowProblems.h"

#include <QWidget>

class BackgroundJob;
class DeskLogin;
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
    CodeDialog* codeDialog() const { return m_codeDialog; }

public slots:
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
    void setTableRows(const QList<QStringList>& rows);
    void showProblems(const RowProblems& problems);
    void showMessage(const QString& text, bool error);
    void chooseList();
    void chooseSoundRoot();
    void play(int row);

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

    QList<DeskActions::PreviewSound> m_sounds;
    std::unique_ptr<QTemporaryDir> m_soundDir;
    QMediaPlayer* m_player = nullptr;
    QAudioOutput* m_audio = nullptr;
};
