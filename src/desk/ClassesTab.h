#pragma once

#include "admin/AccountCare.h"
#include "admin/ClassList.h"
#include "admin/Csv.h"

#include <QWidget>
#include <functional>
#include <optional>

class BackgroundJob;
class ChangeHistory;
class Database;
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
    ClassesTab(const DeskLogin& login, BackgroundJob& job, ChangeHistory& history,
               QWidget* parent = nullptr);

    void setCardFolder(const QString& folder);
    // The cards of the last import or password reset, empty before one.
    QStringList cardFiles() const { return m_cardFiles; }
    // The accounts of those cards, with their passwords, for printing.
    const QList<PupilAccount>& cards() const { return m_cards; }
    // The school's name on the cards, and 8 or 10 cards to a page.
    void setSchool(const QString& school);
    void setCardsPerPage(int perPage);
    QTableView* previewView() const { return m_previewView; }
    QTableView* memberView() const { return m_memberView; }
    QComboBox* classBox() const { return m_classes; }

    // Selects the pupils with these user names in the list of the class.
    void selectPupils(const QStringList& userNames);

public slots:
    // Reads the class names again and shows the pupils of the chosen class (or of
    // select, when given).
    void refresh(const QString& select = {});
    void showClass(const QString& className);
    // On the selected pupils, after asking: a new password each (with its card), or
    // (de)activation.
    void resetPasswords();
    void setSelectedActive(bool active);
    // Moves the shown class to a new name (the next school year), after asking.
    void moveClass(const QString& newName);

    // On the one selected pupil: another class, a corrected name, everything stored
    // about them as a file (for the owner only), or deletion with all their rows after
    // asking.
    void movePupil(const QString& className);
    void renamePupil(const QString& firstName, const QString& lastName);
    void exportPupil(const QString& path);
    void deletePupil();

    // Reads and checks a class list; returns whether it can be imported.
    bool loadClassList(const QString& path);
    void createAccounts();
    void printCards();
    // The cards of the last import or reset as a PDF file, a grid with cut lines;
    // throws LtError when it cannot be written.
    void saveCardsPdf(const QString& path);

signals:
    void imported(const QString& className, int newAccounts);
    // Class names may have changed (an import, a move).
    void classesChanged();

private:
    void showMessage(const QString& text, bool error);
    void chooseList();
    void askMoveClass();
    QList<AccountInfo> selectedAccounts() const;
    // The one selected pupil, or none (then the message says why).
    std::optional<AccountInfo> selectedPupil();
    void askPupilDetails(int what);
    void changePupil(const AccountInfo& pupil, const QString& title, const QString& done,
                     std::function<AccountInfo(Database&, const AccountInfo&)> change);
    void afterCards(const QStringList& files, const QList<PupilAccount>& cards);
    void showMembers(const QList<AccountInfo>& members);
    void chooseCardFolder();

    const DeskLogin& m_login;
    BackgroundJob& m_job;
    ChangeHistory& m_history;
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
    QList<PupilAccount> m_cards;
    QLineEdit* m_school = nullptr;
    QComboBox* m_perPage = nullptr;
};
