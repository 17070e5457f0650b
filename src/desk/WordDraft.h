#pragma once

#include "admin/WordList.h"
#include "desk/RowProblems.h"

#include <QList>
#include <QStringList>

// The words a teacher types or pastes into the desk's table, checked by the same
// rules as a word list file: the table is handed to the checks as a list whose header
// line comes first as line 0, so row r is line r + 1, the row number the teacher sees.
namespace WordDraft {

// The table's columns, in the order of the header line the checks read.
QStringList columns();

// The list line of a table row and back.
constexpr int lineOfRow(int row)
{
    return row + 1;
}
constexpr int rowOfLine(int line)
{
    return line - 1;
}

// Rows of tab-separated text as a spreadsheet copies it; blank lines are dropped.
QList<QStringList> rowsFromClipboard(const QString& text);

struct Checked
{
    QList<NewWord> words; // empty when anything was refused
    RowProblems problems;
};

// Checks the rows (cells in the order of columns(); rows that are wholly empty are
// left out, keeping the line numbers of the others).
Checked check(const QList<QStringList>& rows);

} // namespace WordDraft
