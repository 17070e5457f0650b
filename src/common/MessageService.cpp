/*
 * Shows the program's messages as modal boxes and holds the process-wide pointer that redirects
 * them. Callers reach a service through messages(), which reads that pointer on each call, so a
 * service installed later takes effect from the next message on.
 */
#include "common/MessageService.h"

#include <QApplication>
#include <QMessageBox>

namespace {

MessageService* g_service = nullptr;

} // namespace

bool DialogMessageService::show(MessageKind kind, const QString& text)
{
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(QStringLiteral("Lingotak"));
    box.setText(text);
    switch (kind) {
    case MessageKind::Plain:
        box.setIcon(QMessageBox::NoIcon);
        break;
    case MessageKind::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case MessageKind::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case MessageKind::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case MessageKind::Confirmation:
        box.setIcon(QMessageBox::Question);
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        // Escape also ends in false: No is the box's rejecting button, and only Yes compares
        // equal.
        return box.exec() == QMessageBox::Yes;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return true;
}

MessageService& messages()
{
    static DialogMessageService dialogs;
    return g_service ? *g_service : dialogs;
}

void setMessageService(MessageService* service)
{
    g_service = service;
}
