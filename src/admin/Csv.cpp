#include "admin/Csv.h"

#include "admin/AdminError.h"

#include <QFile>
#include <QStringDecoder>

namespace {

// Line (1-based) of the first byte that is not valid UTF-8, or 0 when all are.
int firstInvalidUtf8Line(const QByteArray& bytes)
{
    int line = 1;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c == '\n')
            ++line;
        int follow = 0;
        unsigned int min = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            follow = 1;
            min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            follow = 2;
            min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            follow = 3;
            min = 0x10000;
        } else {
            return line;
        }
        unsigned int code = c & (0x3F >> follow);
        for (int k = 1; k <= follow; ++k) {
            if (i + k >= n || (p[i + k] & 0xC0) != 0x80)
                return line;
            code = (code << 6) | (p[i + k] & 0x3F);
        }
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return line;
        i += follow + 1;
    }
    return 0;
}

QChar detectSeparator(const QString& text)
{
    bool quoted = false;
    int commas = 0;
    int semicolons = 0;
    for (const QChar c : text) {
        if (c == u'"')
            quoted = !quoted;
        else if (!quoted && c == u',')
            ++commas;
        else if (!quoted && c == u';')
            ++semicolons;
    }
    return semicolons > 0 && semicolons >= commas ? u';' : u',';
}

bool blank(const QStringList& fields)
{
    for (const QString& f : fields)
        if (!f.trimmed().isEmpty())
            return false;
    return true;
}

} // namespace

QList<CsvRecord> readCsv(const QByteArray& bytes)
{
    if (const int line = firstInvalidUtf8Line(bytes))
        throw InputRejected(QStringLiteral("Zeile %1: Die Datei ist nicht in UTF-8 gespeichert "
                                           "(vermutlich Latin-1/Windows-1252 "
                                           "aus einer Tabellenkalkulation). Bitte als „CSV UTF-8“ "
                                           "speichern und erneut versuchen.")
                                .arg(line));
    QString text = QString::fromUtf8(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    const QChar sep = detectSeparator(text);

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
            ++line;
            endRecord();
        } else {
            field += c;
        }
    }
    if (quoted)
        throw InputRejected(
            QStringLiteral("Zeile %1: Ein Anführungszeichen wird nicht geschlossen.")
                .arg(quoteLine));
    endRecord();
    return records;
}

QList<CsvRecord> readCsvFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw InputRejected(QStringLiteral("Die Datei %1 kann nicht gelesen werden: %2")
                                .arg(path, file.errorString()));
    // A word list is a few lines; a huge file is the wrong file.
    if (file.size() > 4 * 1024 * 1024)
        throw InputRejected(QStringLiteral("Die Datei %1 ist zu groß für eine Liste.").arg(path));
    return readCsv(file.readAll());
}

QString headerKey(const QString& cell)
{
    QString key = cell.trimmed().toLower();
    key.replace(u'ä', QStringLiteral("ae")).replace(u'ö', QStringLiteral("oe"));
    key.replace(u'ü', QStringLiteral("ue")).replace(u'ß', QStringLiteral("ss"));
    key.remove(u' ').remove(u'_').remove(u'-').remove(u'.');
    return key;
}
