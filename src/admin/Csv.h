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

// A list file read whole: its records and, when it had to be converted, a German
// notice that says so (see TextEncoding).
struct CsvTable
{
    QList<CsvRecord> records;
    QString notice;
    QChar separator;
};

// Reads a spreadsheet export: UTF-8 with or without BOM, or Windows-1252 (converted);
// tab, semicolon or comma as the separator, whichever the first line that is not
// blank uses most outside quotes (a header line names its columns with none of
// them); fields in double quotes with "" for a quote, line ends CRLF or LF. Blank
// lines are skipped; fields are not trimmed. Throws InputRejected for a file in
// another encoding or a quote that never closes.
CsvTable readCsvTable(const QByteArray& bytes);

// The records of decoded text, split at separator, or when that is null at the
// separator its first line that is not blank uses most (separatorOf). Throws
// InputRejected for a quote that never closes.
CsvTable readCsvText(const QString& text, QChar separator = {});

// The records of readCsvTable.
QList<CsvRecord> readCsv(const QByteArray& bytes);

// Reads the file; throws InputRejected when it cannot be read.
CsvTable readCsvFile(const QString& path);

// The separator that the line uses most outside quotes: tab, then ";", then ","
// when equally often; "," when it holds none.
QChar separatorOf(const QString& line);

// Normalised header cell for comparing column names: lower case, without blanks,
// "_", "-", "." and brackets, umlauts spelled out.
QString headerKey(const QString& cell);
