#pragma once

#include "admin/ClassList.h"
#include "admin/Csv.h"

#include <QWidget>

class BackgroundJob;
class DeskLogin;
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
    // The cards of the last import, empty before one.
    QString cardsHtmlPath() const { return m_cardsHtml; }
    QTableView* previewView() const { return m_previewView; }

public slots:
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

    const DeskLogin& m_login;
    BackgroundJob& m_job;
    QLineEdit* m_className = nullptr;
    QLineEdit* m_cardFolder = nullptr;
    QStandardItemModel* m_preview = nullptr;
    QTableView* m_previewView = nullptr;
    QLabel* m_message = nullptr;
    QPushButton* m_create = nullptr;
    QPushButton* m_print = nullptr;

    QList<Pupil> m_pupils;
    QString m_cardsHtml;
};
