#pragma once

#include "admin/AccountCare.h"
#include "admin/ClassList.h"
#include "admin/Csv.h"

#include <QWidget>

class BackgroundJob;
class DeskLogin;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;

// The "Klassen" tab: a class list file is checked as the tool checks it and shown
// name by name before any account is made; making the accounts keeps their cards
// (HTML and CSV, readable by the teacher only) before anything is committed, and the
// cards can then be printed.
class ClassesTab : public QWidget
{
    Q_OBJECT
public:
    ClassesTab(const DeskLogin& login, BackgroundJob& job, QWidget* parent = nullptr);

    void setCardFolder(const QString& folder);
    // The cards of the last import or password reset, empty before one.
    QStringList cardFiles() const { return m_cardFiles; }
    QTableView* previewView() const { return m_previewView; }
    QTableView* memberView() const { return m_memberView; }
    QComboBox* classBox() const { return m_classes; }

    // Selects the pupils with these user names in the list of the class.
    void selectPupils(const QStringList& userNames);

public slots:
    // Reads the class names again and shows the pupils of the chosen class.
    void refresh();
    void showClass(const QString& className);
    // On the selected pupils: a new password each (with its card), or (de)activation.
    void resetPasswords();
    void setSelectedActive(bool active);
    // Moves the shown class to a new name (the next school year).
    void moveClass(const QString& newName);

    // Reads and checks a class list; returns whether it can be imported.
    bool loadClassList(const QString& path);
    void createAccounts();
    void printCards();
    // The cards of the last import as a PDF file; throws LtError when it cannot be written.
    void saveCardsPdf(const QString& path);

signals:
    void imported(const QString& className, int newAccounts);

private:
    void showMessage(const QString& text, bool error);
    void chooseList();
    void askMoveClass();
    QList<AccountInfo> selectedAccounts() const;
    void afterCards(const QStringList& files);

    const DeskLogin& m_login;
    BackgroundJob& m_job;
    QLineEdit* m_className = nullptr;
    QLineEdit* m_cardFolder = nullptr;
    QStandardItemModel* m_preview = nullptr;
    QTableView* m_previewView = nullptr;
    QLabel* m_message = nullptr;
    QPushButton* m_create = nullptr;
    QPushButton* m_print = nullptr;
    QComboBox* m_classes = nullptr;
    QStandardItemModel* m_members = nullptr;
    QTableView* m_memberView = nullptr;
    QLabel* m_careMessage = nullptr;

    QList<Pupil> m_pupils;
    QList<AccountInfo> m_accounts; // of the shown class, by the model's rows
    QStringList m_cardFiles;
};
