#pragma once

#include "core/AppSettings.h"
#include "errors/LtError.h"

#include <QString>

// A required setting is missing, empty or not plain text.
class ConfigInvalid : public LtError
{
public:
    using LtError::LtError;
    QString className() const override { return QStringLiteral("ConfigInvalid"); }
};

// Reads config.xml: each setting is a child element directly below the root whose
// text is taken unchanged; the first of several equal names counts. Throws XmlError
// when the file cannot be read or is not well-formed XML, and ConfigInvalid when
// DBHost, DBPort, DBMode or AppPath fail. Optional settings keep their defaults
// when missing or empty.
AppSettings readConfig(const QString& path);

// The port as a plain decimal number; throws ConvertError otherwise.
int parsePort(const QString& text);

// DBMode must be "local", blanks and control characters around it aside.
bool isLocalMode(const QString& mode);
