#pragma once

#include "errors/LtError.h"

// The contact mail could not be built or sent (settings, server, login, time-out).
class MailError : public LtError
{
public:
    using LtError::LtError;
    QString className() const override { return QStringLiteral("MailError"); }
};

// A setting or address as a failure message quotes it: at most 100 characters,
// control characters shown as "?".
inline QString shownInMessage(const QString& value)
{
    QString shown = value.left(100);
    for (QChar& c : shown)
        if (c.unicode() < 0x20)
            c = u'?';
    return shown;
}
