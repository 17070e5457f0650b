#pragma once

#include "desk/ListImport.h"

#include <QDialog>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QTableWidget;

// The way of a pasted block or a list file into an exercise: the teacher sees the rows
// as they will be read, chooses encoding, separator and header line, gives each field
// its column (with a swap of German and English), takes rows out or adds them, and
// sees the tool's refusals beside their rows, numbered as shown. "Übernehmen" is open
// only for a list that passes; a list of more than ten words becomes several
// exercises with one click.
class ImportDialog : public QDialog
{
    Q_OBJECT
public:
    ImportDialog(ListImport list, QWidget* parent = nullptr);

    const ListImport& list() const { return m_list; }
    // The words, in parts of ten at most, once accepted.
    const QList<QList<NewWord>>& parts() const { return m_checked.parts; }

    QTableWidget* table() const { return m_table; }
    // The choice of a column for the field (an index into wordListColumnLabels(), -1:
    // not taken), as the field's box sets it.
    void setColumn(int field, int column);
    QComboBox* columnBox(int field) const { return m_columns.value(field); }
    QPushButton* acceptButton() const { return m_accept; }

private:
    void showList();
    void showCheck();
    void editCell(int row, int column);

    ListImport m_list;
    ListImport::Checked m_checked;
    QComboBox* m_encoding = nullptr;
    QComboBox* m_separator = nullptr;
    QComboBox* m_header = nullptr;
    QHBoxLayout* m_columnRow = nullptr;
    QList<QComboBox*> m_columns;
    QTableWidget* m_table = nullptr;
    QLabel* m_message = nullptr;
    QPushButton* m_accept = nullptr;
    bool m_showing = false;
};
