#pragma once

#include "admin/Csv.h"
#include "admin/WordList.h"
#include "desk/RowProblems.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// A word list on its way into the desk, pasted or from a file, without widgets: how
// its text is read (encoding, separator), whether its first line names the columns,
// which field is which column, rows taken out or added, and the tool's checks on the
// result. Rows are numbered as the teacher sees them, from 1, header aside; a list of
// more than ten words is checked and kept in parts of ten, one exercise each.
class ListImport
{
public:
    enum class Encoding
    {
        Automatic, // UTF-8, else Windows-1252, as the tool reads files
        Utf8,
        Windows1252
    };
    enum class Header
    {
        Automatic, // a first line that names Deutsch and Englisch
        Yes,
        No
    };

    // Text copied from a spreadsheet (tab-separated) or a file's bytes.
    static ListImport fromText(const QString& text);
    static ListImport fromBytes(const QByteArray& bytes);

    bool fromFile() const { return m_fromFile; }

    void setEncoding(Encoding encoding);
    Encoding encoding() const { return m_encoding; }
    // A null QChar: the separator the first line uses most, as the tool chooses it.
    void setSeparator(QChar separator);
    QChar separator() const { return m_separator; }
    QChar separatorUsed() const { return m_separatorUsed; }
    void setHeader(Header header);
    Header header() const { return m_header; }
    // Whether the first line is read as the header line.
    bool headerUsed() const { return m_headerUsed; }
    // The first line as written, when it is the header line.
    QStringList headerCells() const { return m_headerCells; }

    // Why the text cannot be read as chosen (an encoding it is not in, a quote that
    // never closes), or empty; then there are no rows.
    QString readProblem() const { return m_readProblem; }
    // That a file was converted, or empty.
    QString notice() const { return m_notice; }

    // The rows below the header line, each with the fields as read.
    const QList<QStringList>& rows() const { return m_rows; }
    int fieldCount() const;
    void setCell(int row, int field, const QString& text);
    void removeRow(int row);
    void insertRow(int row); // an empty row before row (rows().size(): at the end)

    // The column of each field: an index into wordListColumnLabels(), -1 when the field
    // is not taken. From the header line when there is one, else the first field is
    // German, the second English and the others are not taken until chosen.
    const QList<int>& mapping() const { return m_mapping; }
    // Gives the field the column; a field that had the column before loses it.
    void setColumn(int field, int column);
    // German and English change places, with their context columns.
    void swapLanguages();
    // The fields that hold text but are not taken.
    QList<int> unmappedFields() const;

    // The words of a row in the order of wordListColumnLabels().
    QStringList wordRow(int row) const;

    struct Checked
    {
        QList<QList<NewWord>> parts; // ten words each at most; empty when refused
        RowProblems problems;        // by the row number the teacher sees
        int words = 0;
    };
    Checked check() const;

private:
    void read();
    void mapFromHeader();

    QString m_text;
    QByteArray m_bytes;
    bool m_fromFile = false;
    Encoding m_encoding = Encoding::Automatic;
    QChar m_separator;
    QChar m_separatorUsed;
    Header m_header = Header::Automatic;
    bool m_headerUsed = false;
    QStringList m_headerCells;
    QString m_readProblem;
    QString m_notice;
    QList<QStringList> m_rows;
    QList<int> m_mapping;
};
