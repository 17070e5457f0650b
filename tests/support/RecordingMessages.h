#pragma once

#include "common/MessageService.h"

#include <QList>
#include <QString>

// Stands in for the message boxes while it lives: records every message and answers
// confirmations from a queue (Yes when the queue is empty).
class RecordingMessages : public MessageService
{
public:
    struct Shown
    {
        MessageKind kind;
        QString text;
    };

    RecordingMessages();
    ~RecordingMessages() override;

    bool show(MessageKind kind, const QString& text) override;

    QList<Shown> shown;
    QList<bool> answers;

    QStringList texts() const;
    void clear() { shown.clear(); }

private:
    MessageService* m_previous = nullptr;
};
