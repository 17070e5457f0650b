#pragma once

#include "admin/ClassList.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The printable login sheet of new accounts: one cut-out card per pupil with name,
// class, provisional user name and password, and what to do at the first login.
QByteArray loginSheetHtml(const QList<PupilAccount>& accounts, const QString& className);

// The same data for a spreadsheet: UTF-8 with BOM, semicolons, a header line.
QByteArray loginSheetCsv(const QList<PupilAccount>& accounts, const QString& className);

// A CSV field, quoted when it holds a separator, quote or line break.
QString csvField(const QString& text, QChar separator = u';');
