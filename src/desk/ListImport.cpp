/*
 * Turns pasted text or a file's bytes into rows of fields, keeps which field is which column, and
 * checks the result as exercises. read() does the reading from the untouched source, which is kept
 * so that another encoding, separator or header choice can start afresh; rows and mapping are then
 * edited in place. wordRow() applies the mapping to a row, and check() runs such rows through
 * parseWordList() in parts without changing the list. m_mapping has at least fieldCount() entries,
 * which read() and setCell() see to.
 */
#include "desk/ListImport.h"

#include "admin/AdminError.h"
#include "admin/TextEncoding.h"

namespace {

// Indexes into wordListColumnLabels(), used when no header line names the columns.
constexpr int German = 0;
constexpr int English = 1;

} // namespace

ListImport ListImport::fromText(const QString& text)
{
    ListImport list;
    list.m_text = text;
    list.read();
    return list;
}

ListImport ListImport::fromBytes(const QByteArray& bytes)
{
    ListImport list;
    list.m_bytes = bytes;
    list.m_fromFile = true;
    list.read();
    return list;
}

void ListImport::setEncoding(Encoding encoding)
{
    m_encoding = encoding;
    read();
}

void ListImport::setSeparator(QChar separator)
{
    m_separator = separator;
    read();
}

void ListImport::setHeader(Header header)
{
    m_header = header;
    read();
}

// Reads the source with the current choices and replaces everything derived from it, including
// edits to rows and mapping. The results are cleared first, so each early return leaves no rows
// and no mapping behind.
void ListImport::read()
{
    m_readProblem.clear();
    m_notice.clear();
    m_rows.clear();
    m_headerCells.clear();
    m_headerUsed = false;
    m_mapping.clear();
    QList<CsvRecord> records;
    try {
        QString text = m_text;
        if (m_fromFile) {
            switch (m_encoding) {
            case Encoding::Automatic: {
                const DecodedText decoded = decodeListText(m_bytes);
                text = decoded.text;
                // Set in this case alone: whoever chose an encoding by hand needs no notice about
                // it.
                m_notice = encodingNotice(decoded.encoding);
                break;
            }
            case Encoding::Utf8:
                text = QString::fromUtf8(m_bytes);
                // A byte order mark left in front would become part of the first cell and could
                // spoil a header name there.
                if (text.startsWith(QChar(0xFEFF)))
                    text.remove(0, 1);
                break;
            case Encoding::Windows1252:
                text = fromWindows1252(m_bytes);
                break;
            }
        }
        const CsvTable table = readCsvText(text, m_separator);
        m_separatorUsed = table.separator;
        records = table.records;
    } catch (const InputRejected& e) {
        // A refusal is kept as text rather than thrown on; check() reports it in place of a
        // result. Other exceptions pass through to the caller.
        m_readProblem = e.problems().join(u'\n');
        return;
    }
    if (records.isEmpty())
        return;
    // An empty list means the first record was not recognised as a header line. With Header::Yes
    // that record is still taken off the rows, but the mapping then falls back to the first two
    // fields.
    const QList<int> named = wordListHeaderColumns(records.first());
    m_headerUsed = m_header == Header::Yes || (m_header == Header::Automatic && !named.isEmpty());
    if (m_headerUsed)
        m_headerCells = records.takeFirst().fields;
    for (const CsvRecord& r : std::as_const(records))
        m_rows.append(r.fields);
    // Needs the rows and header cells in place, as fieldCount() is computed from them.
    m_mapping = QList<int>(fieldCount(), -1);
    if (m_headerUsed && !named.isEmpty()) {
        // Header and mapping can differ in length; fields beyond the names stay at -1.
        for (int f = 0; f < named.size() && f < m_mapping.size(); ++f)
            m_mapping[f] = named.at(f);
    } else {
        // Without names only the first two fields are sure; the others wait for the
        // teacher rather than landing in a column by their place.
        if (!m_mapping.isEmpty())
            m_mapping[0] = German;
        if (m_mapping.size() > 1)
            m_mapping[1] = English;
    }
}

// The width of the widest line, header included. It can shrink when the widest row is removed,
// while m_mapping keeps its length.
int ListImport::fieldCount() const
{
    qsizetype n = m_headerCells.size();
    for (const QStringList& r : m_rows)
        n = std::max(n, r.size());
    return int(n);
}

// Writes one cell, padding a short row with empty cells first. In a row of one field, setting
// field 3 appends three cells and then fills the last. If that makes the list wider, the new
// fields start as not taken.
void ListImport::setCell(int row, int field, const QString& text)
{
    if (row < 0 || row >= m_rows.size() || field < 0)
        return;
    QStringList& cells = m_rows[row];
    while (cells.size() <= field)
        cells.append(QString());
    cells[field] = text;
    while (m_mapping.size() < fieldCount())
        m_mapping.append(-1);
}

void ListImport::removeRow(int row)
{
    if (row >= 0 && row < m_rows.size())
        m_rows.removeAt(row);
}

void ListImport::insertRow(int row)
{
    // Numbers outside the list are drawn to its start or end. The new row has no cells until
    // setCell() pads it.
    m_rows.insert(std::clamp<qsizetype>(row, 0, m_rows.size()), QStringList());
}

// The column must be -1 or an index into the labels, because wordRow() uses it as an index.
void ListImport::setColumn(int field, int column)
{
    if (field < 0 || field >= m_mapping.size())
        return;
    // Clearing comes before the assignment, else the field would lose the column it was just
    // given. For -1 it is skipped, since many fields may be not taken at once.
    if (column >= 0)
        for (int& c : m_mapping)
            if (c == column)
                c = -1;
    m_mapping[field] = column;
}

// Works on the mapping and leaves the cells alone. Each even column trades with the odd one after
// it: 0 becomes 1, 3 becomes 2; columns from 6 on and -1 stay.
void ListImport::swapLanguages()
{
    // Deutsch <-> Englisch, Davor Deutsch <-> Davor Englisch, Danach ... likewise.
    for (int& c : m_mapping)
        if (c >= 0 && c < 6)
            c = c % 2 == 0 ? c + 1 : c - 1;
}

QList<int> ListImport::unmappedFields() const
{
    QList<int> fields;
    for (int f = 0; f < m_mapping.size(); ++f) {
        if (m_mapping.at(f) >= 0)
            continue;
        for (const QStringList& r : m_rows)
            if (!r.value(f).trimmed().isEmpty()) {
                fields << f;
                break;
            }
    }
    return fields;
}

// The row must exist. Columns without a field come out empty, as do fields the row is too short
// for.
QStringList ListImport::wordRow(int row) const
{
    QStringList cells(wordListColumnLabels().size());
    const QStringList& fields = m_rows.at(row);
    for (int f = 0; f < m_mapping.size(); ++f)
        if (m_mapping.at(f) >= 0)
            cells[m_mapping.at(f)] = fields.value(f);
    return cells;
}

ListImport::Checked ListImport::check() const
{
    Checked result;
    if (!m_readProblem.isEmpty()) {
        result.problems.general << m_readProblem;
        return result;
    }
    // The rows that hold a word, by the row number the teacher sees.
    QList<CsvRecord> rows;
    // Rows that are empty after mapping are skipped but still counted, so with an empty row 2 the
    // words carry the numbers 1 and 3, as on screen. A row with text just in fields that are not
    // taken counts as empty too.
    for (int r = 0; r < m_rows.size(); ++r) {
        QStringList cells = wordRow(r);
        bool empty = true;
        for (const QString& c : cells)
            empty = empty && c.trimmed().isEmpty();
        if (!empty)
            rows.append({r + 1, cells});
    }
    result.words = int(rows.size());
    if (rows.isEmpty()) {
        result.problems.general << QStringLiteral("Die Liste enthält keine Wörter.");
        return result;
    }
    QStringList problems;
    QList<QList<NewWord>> parts;
    // With a limit of ten, 23 rows give parts of 10, 10 and 3; mid() stops at the end of the list.
    for (qsizetype first = 0; first < rows.size(); first += MaxWordsPerExercise) {
        // Each part gets a header of its own, with the labels in the order wordRow() uses. Its
        // line number 0 keeps it apart from the rows, which start at 1.
        QList<CsvRecord> part{{0, wordListColumnLabels()}};
        part += rows.mid(first, MaxWordsPerExercise);
        try {
            parts.append(parseWordList(part));
        } catch (const InputRejected& e) {
            // Goes on with the next part, so the problems of all parts are shown together.
            problems += e.problems();
        }
    }
    // One refused part refuses the whole list; parts stays empty, which callers read as refusal.
    if (!problems.isEmpty()) {
        result.problems = sortProblems(problems);
        return result;
    }
    result.parts = parts;
    return result;
}
