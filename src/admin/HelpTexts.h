#pragma once

#include <QString>

// The German help texts of lingotak-admin.

QString mainHelp();

// The help of one command ("uebung", "uebungen", "klasse", "konto", "fehler"), or an
// empty text for an unknown one.
QString commandHelp(const QString& command);
