/*
 * Installs itself as the message service while it lives and logs messages in place of showing
 * them.
 */
#include "support/RecordingMessages.h"

RecordingMessages::RecordingMessages()
{
    m_previous = &messages();
    setMessageService(this);
}

RecordingMessages::~RecordingMessages()
{
    setMessageService(nullptr);
}

bool RecordingMessages::show(MessageKind kind, const QString& text)
{
    shown.append({kind, text});
    // Only a confirmation uses up a queued answer; other kinds return true.
    if (kind == MessageKind::Confirmation && !answers.isEmpty())
        return answers.takeFirst();
    return true;
}

QStringList RecordingMessages::texts() const
{
    QStringList result;
    for (const Shown& s : shown)
        result.append(s.text);
    return result;
}
