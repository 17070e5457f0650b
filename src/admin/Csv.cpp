/*
 * Reads a list from a file, bytes or decoded text into records that remember their starting line.
 * Control runs from the file through decoding to the separator guess and then to one pass over the
 * characters, and each stage can also be entered directly. Only the path through the bytes fills
 * in the notice about the encoding. headerKey stands apart and makes column names comparable.
 */
#include "admin/Csv.h"

#include "admin/AdminError.h"
#include "admin/TextEncoding.h"

#include <QFile>

namespace {

bool blank(const QStringList& fields)
{
    for (const QString& f : fields)
        if (!f.trimmed().isEmpty())
            return false;
    return true;
}

QString firstLineWithText(const QString& text)
{
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        const QString line = text.mid(start, end - start);
        if (!line.trimmed().isEmpty())
            return line;
        start = end + 1;
    }
    return {};
}

// One pass with two states, inside and outside quotes. For a;"b ""c"";d" and the separator ";" it
// gives the fields a and b "c";d, because a separator within quotes is plain text.
QList<CsvRecord> parseRecords(const QString& text, QChar sep)
{
    QList<CsvRecord> records;
    CsvRecord record;
    QString field;
    bool quoted = false;
    bool wasQuoted = false;
    int line = 1;
    int quoteLine = 0;
    record.line = 1;
    auto endField = [&] {
        record.fields.append(field);
        field.clear();
        wasQuoted = false;
    };
    auto endRecord = [&] {
        endField();
        // A row of separators alone, such as ;;, counts as blank too. Skipped rows still advance
        // line, so later records keep their true line numbers.
        if (!blank(record.fields))
            records.append(record);
        record = CsvRecord();
        record.line = line;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < text.size() && text.at(i + 1) == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                if (c == u'\n')
                    ++line;
                field += c;
            }
            continue;
        }
        // A quote opens a field only at its start; in 5" it stays a character. wasQuoted stops a
        // second opening, which would clear the text already read.
        if (c == u'"' && field.trimmed().isEmpty() && !wasQuoted) {
            field.clear(); // blanks before an opening quote belong to no field
            quoted = true;
            wasQuoted = true;
            quoteLine = line;
        } else if (c == sep) {
            endField();
        } else if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') {
            continue;
        } else if (c == u'\n') {
            // The count must rise before endRecord, which stamps the next record with it.
            ++line;
            endRecord();
        } else {
            field += c;
        }
    }
    if (quoted)
        throw InputRejected(
            QStringLiteral("Zeile %1: Ein Anführungszeichen wird nicht geschlossen; bitte das "
                           "fehlende \" ergänzen.")
                .arg(quoteLine));
    // Stores a last line without a line end; after a final line end it makes one blank record,
    // which is dropped.
    endRecord();
    return records;
}

} // namespace

QChar separatorOf(const QString& line)
{
    bool quoted = false;
    int tabs = 0, semicolons = 0, commas = 0;
    // A doubled quote flips the state twice and so changes nothing. The line "Meier, Anna";3b
    // counts one semicolon and no comma.
    for (const QChar c : line) {
        if (c == u'"')
            quoted = !quoted;
        else if (!quoted && c == u'\t')
            ++tabs;
        else if (!quoted && c == u';')
            ++semicolons;
        else if (!quoted && c == u',')
            ++commas;
    }
    if (tabs > 0 && tabs >= semicolons && tabs >= commas)
        return u'\t';
    if (semicolons > 0 && semicolons >= commas)
        return u';';
    return u',';
}

CsvTable readCsvText(const QString& text, QChar separator)
{
    CsvTable table;
    table.separator = separator.isNull() ? separatorOf(firstLineWithText(text)) : separator;
    table.records = parseRecords(text, table.separator);
    return table;
}

CsvTable readCsvTable(const QByteArray& bytes)
{
    const DecodedText decoded = decodeListText(bytes);
    CsvTable table = readCsvText(decoded.text);
    table.notice = encodingNotice(decoded.encoding);
    return table;
}

QList<CsvRecord> readCsv(const QByteArray& bytes)
{
    return readCsvTable(bytes).records;
}

CsvTable readCsvFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw InputRejected(QStringLiteral("Die Datei %1 kann nicht gelesen werden: %2")
                                .arg(path, file.errorString()));
    // A list is a few lines; a huge file is the wrong file.
    if (file.size() > 4 * 1024 * 1024)
        throw InputRejected(QStringLiteral("Die Datei %1 ist zu groß für eine Liste.").arg(path));
    return readCsvTable(file.readAll());
}

QString headerKey(const QString& cell)
{
    // Lower case comes first, so the replacements need only the small umlauts: "Schüler-Name:"
    // becomes "schuelername".
    QString key = cell.trimmed().toLower();
    key.replace(u'ä', QStringLiteral("ae")).replace(u'ö', QStringLiteral("oe"));
    key.replace(u'ü', QStringLiteral("ue")).replace(u'ß', QStringLiteral("ss"));
    for (const QChar c : {u' ', u'_', u'-', u'.', u'(', u')', u'/', u':', u'*'})
        key.remove(c);
    return key;
}
