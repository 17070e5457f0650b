/*
 * Renders the accounts of a class as a page of login cards or as a CSV table. Both leave out
 * accounts marked as existed, and both take the class from the className argument, not from the
 * account. They return UTF-8 bytes and leave the writing to the caller. csvField() holds the
 * quoting rule for this table and for the CSV of the mistake report.
 */
#include "admin/LoginSheet.h"

QString csvField(const QString& text, QChar separator)
{
    if (!text.contains(separator) && !text.contains(u'"') && !text.contains(u'\n') &&
        !text.contains(u'\r'))
        return text;
    QString quoted = text;
    // Inner quotes are doubled before the outer ones are added, or the outer ones would be doubled
    // too. With the separator ";" the text a;b"c becomes "a;b""c".
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QByteArray loginSheetHtml(const QList<PupilAccount>& accounts, const QString& className)
{
    // Escaped once here, because the same text goes into the title, the heading and each card.
    const QString cls = className.toHtmlEscaped();
    QString html =
        QStringLiteral(
            "<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n"
            "<title>Lingotak – Zugangsdaten %1</title>\n<style>\n"
            "body { font-family: sans-serif; margin: 1cm; }\n"
            "h1 { font-size: 14pt; }\n"
            ".cards { display: grid; grid-template-columns: 1fr 1fr; gap: 0; }\n"
            ".card { border: 1px dashed #888; padding: 0.5cm; break-inside: avoid; "
            "page-break-inside: avoid; }\n"
            ".name { font-size: 13pt; font-weight: bold; }\n"
            "table { border-collapse: collapse; margin: 0.3cm 0; }\n"
            "td { padding: 2px 8px 2px 0; }\n"
            ".secret { font-family: monospace; font-size: 15pt; letter-spacing: 1px; }\n"
            ".hint { font-size: 9pt; color: #333; }\n"
            "@media print { h1, .intro { display: none; } body { margin: 0; } }\n"
            "</style>\n</head>\n<body>\n"
            "<h1>Lingotak – Zugangsdaten der Klasse %1</h1>\n"
            "<p class=\"intro\">Ausdrucken und entlang der gestrichelten Linien ausschneiden. "
            "Die Passwörter gelten nur für die erste Anmeldung.</p>\n"
            "<div class=\"cards\">\n")
            .arg(cls);
    for (const PupilAccount& a : accounts) {
        if (a.existed)
            continue;
        // One arg() call with all five texts fills the markers in a single pass, so a password
        // that contains "%1" is printed as it is.
        html += QStringLiteral(
                    "<div class=\"card\">\n<div class=\"name\">%1 %2</div>\n<div>Klasse %3</div>\n"
                    "<table>\n<tr><td>Anmeldename:</td><td class=\"secret\">%4</td></tr>\n"
                    "<tr><td>Passwort:</td><td class=\"secret\">%5</td></tr>\n</table>\n"
                    "<div class=\"hint\">Melde Dich in Lingotak mit diesen Daten an. Danach wählst "
                    "Du Deinen eigenen Anmeldenamen und ein eigenes Passwort. Bewahre diese Karte "
                    "nicht auf.</div>\n</div>\n")
                    .arg(a.pupil.firstName.toHtmlEscaped(), a.pupil.lastName.toHtmlEscaped(), cls,
                         a.userName.toHtmlEscaped(), a.password.toHtmlEscaped());
    }
    html += QStringLiteral("</div>\n</body>\n</html>\n");
    return html.toUtf8();
}

QByteArray loginSheetCsv(const QList<PupilAccount>& accounts, const QString& className)
{
    // The BOM lets spreadsheet programs recognise UTF-8 and show umlauts correctly. The header
    // order must match the field order in the loop below.
    QString csv = QStringLiteral("\uFEFFVorname;Nachname;Klasse;Anmeldename;Passwort\r\n");
    for (const PupilAccount& a : accounts) {
        if (a.existed)
            continue;
        csv += QStringList{csvField(a.pupil.firstName), csvField(a.pupil.lastName),
                           csvField(className), csvField(a.userName), csvField(a.password)}
                   .join(u';') +
               QStringLiteral("\r\n");
    }
    return csv.toUtf8();
}
