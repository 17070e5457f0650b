#pragma once

#include <QString>

// The kinds of message box the program shows: plain (title and OK), information,
// warning, error (the standard error report) and a Yes/No confirmation.
enum class MessageKind
{
    Plain,
    Information,
    Warning,
    Error,
    Confirmation
};

// The one way the program shows a message box. Tests install their own service to
// read the messages and answer confirmations.
class MessageService
{
public:
    virtual ~MessageService() = default;
    // Shows the box and returns true for OK or Yes, false for No.
    virtual bool show(MessageKind kind, const QString& text) = 0;
};

// Message boxes titled with the application title.
class DialogMessageService : public MessageService
{
public:
    bool show(MessageKind kind, const QString& text) override;
};

MessageService& messages();
// Replaces the service; nullptr restores the dialog boxes. The caller keeps ownership.
void setMessageService(MessageService* service);

inline void showMessage(const QString& text)
{
    messages().show(MessageKind::Plain, text);
}
inline void showInfo(const QString& text)
{
    messages().show(MessageKind::Information, text);
}
inline void showWarning(const QString& text)
{
    messages().show(MessageKind::Warning, text);
}
inline void showError(const QString& text)
{
    messages().show(MessageKind::Error, text);
}
inline bool askYesNo(const QString& text)
{
    return messages().show(MessageKind::Confirmation, text);
}
