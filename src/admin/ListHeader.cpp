/*
 * Turns the header record of a list into a map from column id to field index. Accepted names and
 * cells are both reduced with headerKey() and compared by that key, not by their exact text. The
 * constructor does all the work and stores its findings as finished German messages instead of
 * throwing; expected() supplies the column list for them.
 */
#include "admin/ListHeader.h"

namespace {

QString quoted(const QString& text)
{
    return QStringLiteral("„%1“").arg(text);
}

} // namespace

QString ListHeader::expected(const QList<ListColumn>& columns)
{
    QStringList required, optional;
    for (const ListColumn& c : columns)
        (c.required ? required : optional).append(c.label);
    QString text = required.join(QStringLiteral(", "));
    if (!optional.isEmpty())
        text +=
            QStringLiteral(" (Pflicht); dazu nach Wunsch ") + optional.join(QStringLiteral(", "));
    return text;
}

ListHeader::ListHeader(const CsvRecord& head, const QList<ListColumn>& columns)
    : m_line(head.line), m_width(int(head.fields.size()))
{
    // The pointers refer to elements of columns and are used only within this constructor. If two
    // columns shared a key, the later one would win, because insert() replaces.
    QHash<QString, const ListColumn*> byKey;
    for (const ListColumn& c : columns)
        for (const QString& name : c.names)
            byKey.insert(headerKey(name), &c);

    QHash<int, QString> cellOf;
    int known = 0;
    // Blank cells are skipped but still counted by i, so the stored index fits the data rows.
    for (int i = 0; i < head.fields.size(); ++i) {
        const QString cell = head.fields.at(i).trimmed();
        if (cell.isEmpty())
            continue;
        const ListColumn* column = byKey.value(headerKey(cell));
        if (!column) {
            m_unknown.append(cell);
            continue;
        }
        ++known;
        // The first cell that names a column keeps it. A second one adds a problem but leaves
        // m_recognised alone, so a recognised header can still have problems().
        if (m_field.contains(column->id)) {
            m_problems.append(
                QStringLiteral("Zeile %1: Die Spalten %2 und %3 meinen beide %4; "
                               "bitte eine davon umbenennen oder löschen.")
                    .arg(m_line)
                    .arg(quoted(cellOf.value(column->id)), quoted(cell), quoted(column->label)));
            continue;
        }
        m_field.insert(column->id, i);
        cellOf.insert(column->id, cell);
    }

    QStringList missing;
    for (const ListColumn& c : columns)
        if (c.required && !m_field.contains(c.id))
            missing.append(quoted(c.label));
    m_recognised = known > 0 && missing.isEmpty();
    // With no known cell at all, this one message stands in for the list of missing columns.
    if (known == 0) {
        m_problems.append(
            QStringLiteral("Zeile %1: Die erste Zeile ist keine Kopfzeile. Bitte eine Zeile mit "
                           "den Spaltennamen voranstellen, getrennt wie die Daten (Spalten: %2).")
                .arg(m_line)
                .arg(expected(columns)));
    } else if (!missing.isEmpty()) {
        m_problems.append(QStringLiteral("Zeile %1: Der Kopfzeile fehlt die Spalte %2 (erwartet: "
                                         "%3).")
                              .arg(m_line)
                              .arg(missing.join(QStringLiteral(" und ")), expected(columns)));
    }
}
