/*
 * Shows the result of a save and turns its word list into paper. The constructor builds the
 * handout HTML once and keeps it beside the code, so the printer and the PDF file get the same
 * page however often they are used. Printing goes through a printer dialog, while the PDF path
 * renders into memory and hands the finished bytes to writeOutputFile.
 */
#include "desk/CodeDialog.h"

#include "admin/OutputFiles.h"
#include "desk/DeskActions.h"
#include "desk/DeskUi.h"
#include "errors/LtError.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

using DeskUi::named;

void printHtmlToPdf(const QString& html, const QString& path)
{
    // The PDF is rendered into memory first, so path is not touched until the whole document
    // exists.
    QBuffer bytes;
    bytes.open(QIODevice::WriteOnly);
    {
        // The inner block ends the writer and the document before the buffer is read, so nothing
        // can still write to bytes when its data is passed on.
        QPdfWriter pdf(&bytes);
        pdf.setResolution(300);
        QTextDocument doc;
        doc.setHtml(html);
        doc.print(&pdf);
    }
    writeOutputFile(path, bytes.data(), Readers::OwnerOnly);
}

CodeDialog::CodeDialog(const QString& code, const QString& title, const QList<NewWord>& words,
                       const QString& soundFolder, QWidget* parent)
    : QDialog(parent), m_code(code), m_html(DeskActions::handoutHtml(code, title, words))
{
    setWindowTitle(QStringLiteral("Übung gespeichert"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Der Code der neuen Übung:"), this));
    auto* codeLabel = named(new QLabel(code, this), QStringLiteral("Code der Übung"));
    QFont big = codeLabel->font();
    big.setPointSize(40);
    big.setBold(true);
    big.setFamily(QStringLiteral("monospace"));
    codeLabel->setFont(big);
    codeLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    codeLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(codeLabel);
    auto* where =
        new QLabel(QStringLiteral("%1 Wörter. Die Schülerrechner holen die Klänge aus der "
                                  "Datenbank; eine Sicherung liegt in %2.")
                       .arg(words.size())
                       .arg(QDir::toNativeSeparators(soundFolder)),
                   this);
    where->setWordWrap(true);
    layout->addWidget(where);

    auto* buttons = new QDialogButtonBox(this);
    auto* copy =
        named(buttons->addButton(QStringLiteral("&Kopieren"), QDialogButtonBox::ActionRole),
              QStringLiteral("Kopieren"));
    auto* print = named(
        buttons->addButton(QStringLiteral("Handzettel &drucken …"), QDialogButtonBox::ActionRole),
        QStringLiteral("Handzettel drucken"));
    auto* close = named(buttons->addButton(QDialogButtonBox::Close), QStringLiteral("Schließen"));
    // Enter therefore closes the dialog instead of copying or printing.
    close->setDefault(true);
    connect(copy, &QPushButton::clicked, this, &CodeDialog::copyCode);
    connect(print, &QPushButton::clicked, this, &CodeDialog::printHandout);
    // The Close button has the reject role and arrives here. The two ActionRole buttons trigger
    // neither accepted nor rejected, which is why each has its own clicked connection.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void CodeDialog::copyCode()
{
    QApplication::clipboard()->setText(m_code);
}

void CodeDialog::printHandout()
{
    // The printer is created before the dialog because the dialog stores the chosen settings in
    // it. Cancelling returns before anything is rendered.
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("Handzettel drucken"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    QTextDocument doc;
    doc.setHtml(m_html);
    doc.print(&printer);
}

void CodeDialog::saveHandoutPdf(const QString& path)
{
    printHtmlToPdf(m_html, path);
}
