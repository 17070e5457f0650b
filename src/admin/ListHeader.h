#pragma once

#include "admin/Csv.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// One column that a list may have, with the header names that mean it.
struct ListColumn
{
    int id = 0;
    QString label;     // the name the messages use, e.g. "Englisch"
    QStringList names; // every accepted header name, spelled as people write them
    bool required = false;
};

// The header line of a list: which field holds which column. Columns are found by
// their names in any order, German or English, whatever the case, blanks, hyphens
// and umlauts; a line is a header only when it names every required column.
class ListHeader
{
public:
    // Reads the first record as the header. problems() then holds, one per problem
    // and naming the line: a header that is not recognised (with the columns that
    // are expected), a column named twice, a required column missing.
    ListHeader(const CsvRecord& head, const QList<ListColumn>& columns);

    bool recognised() const { return m_recognised; }
    // Field index of the column, or -1 when the header does not name it.
    int field(int id) const { return m_field.value(id, -1); }
    bool has(int id) const { return field(id) >= 0; }
    // Header cells that name no known column, as written.
    const QStringList& unknown() const { return m_unknown; }
    const QStringList& problems() const { return m_problems; }
    int line() const { return m_line; }
    // The number of fields of the header line.
    int width() const { return m_width; }

    // "Deutsch, Englisch, ..." : the labels of the columns, the required ones first.
    static QString expected(const QList<ListColumn>& columns);

private:
    QHash<int, int> m_field;
    QStringList m_unknown;
    QStringList m_problems;
    bool m_recognised = false;
    int m_line = 0;
    int m_width = 0;
};
