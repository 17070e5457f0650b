#pragma once

#include "admin/WordList.h"

#include <QDialog>

class QLabel;

// Shows the code of a newly saved exercise large enough to read out to a class, with
// buttons to copy it and to print a handout with the code and the words.
class CodeDialog : public QDialog
{
    Q_OBJECT
public:
    CodeDialog(const QString& code, const QString& title, const QList<NewWord>& words,
               const QString& soundFolder, QWidget* parent = nullptr);

    QString code() const { return m_code; }

public slots:
    void copyCode();
    // Prints the handout through the printer dialog.
    void printHandout();
    // Writes the handout as a PDF file; throws LtError when it cannot be written.
    void saveHandoutPdf(const QString& path);

private:
    QString m_code;
    QString m_html;
};

// Prints an HTML page as a PDF file through the tool's writer (for the owner only);
// throws LtError when the file cannot be written.
void printHtmlToPdf(const QString& html, const QString& path);
