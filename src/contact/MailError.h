#pragma once

#include "store/LtError.h"

// The contact mail could not be built or sent (settings, server, login, time-out).
class MailError : public LtError
{
public:
    using LtError::LtError;
    QString className() const override { return QStringLiteral("MailError"); }
};
