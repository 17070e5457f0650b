#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

// One record of a CSV file with the line it starts on (1-based).
struct CsvRecord
{
    int line = 0;
    QStringList fields;
};

// Reads a spreadsheet export: UTF-8 with or without BOM, comma or semicolon as the
// separator (whichever the file uses more often outside quotes), fields in double
// quotes with "" for a quote, line ends CRLF or LF. Blank lines are skipped; fields
// are not trimmed. Throws InputRejected for a file that is not UTF-8 (naming the
// line and guessing Latin-1/Windows-1252) or a quote that never closes.
QList<CsvRecord> readCsv(const QByteArray& bytes);

// Reads the file; throws InputRejected when it cannot be read.
QList<CsvRecord> readCsvFile(const QString& path);

// Normalised header cell for comparing column names: lower case, without blanks,
// "_", "-" and ".", umlauts spelled out.
QString headerKey(const QString& cell);
