/*
 * Turns pasted text into table rows and runs them through the word list parser, with row numbers
 * carried along so that each refusal finds its row again.
 */
#include "desk/WordDraft.h"

#include "admin/AdminError.h"
#include "admin/Csv.h"

namespace WordDraft {

QStringList columns()
{
    return wordListColumnLabels();
}

QList<QStringList> rowsFromClipboard(const QString& text)
{
    QList<QStringList> rows;
    QString normalised = text;
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (const QString& line : normalised.split(u'\n')) {
        if (line.trimmed().isEmpty())
            continue;
        rows.append(line.split(u'\t'));
    }
    return rows;
}

Checked check(const QList<QStringList>& rows)
{
    QList<CsvRecord> records{{0, columns()}};
    for (int r = 0; r < rows.size(); ++r) {
        QStringList cells = rows.at(r);
        // Only trailing blanks go; an empty cell in the middle stays, or later cells would shift a
        // column.
        while (!cells.isEmpty() && cells.last().trimmed().isEmpty())
            cells.removeLast();
        if (cells.isEmpty())
            continue;
        records.append({lineOfRow(r), cells});
    }
    Checked result;
    try {
        result.words = parseWordList(records);
    } catch (const InputRejected& e) {
        result.problems = sortProblems(e.problems());
    }
    return result;
}

} // namespace WordDraft
