/*
 * Lets the user correct a ListImport on screen and accept it once it passes its check. Each
 * control changes m_list first and then calls showList(), which rebuilds the column boxes and the
 * table from it and ends in showCheck(); an edited cell goes through editCell() and needs just
 * showCheck(). The table is therefore a picture of m_list, with table row r standing for list row
 * r. showCheck() stores the outcome in m_checked, from which the message, the accept button and
 * parts() are taken. m_showing is set while the code itself fills the table, so that its own
 * writes are not taken for edits.
 */
#include "desk/ImportDialog.h"

#include "desk/DeskUi.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using DeskUi::named;

// Builds the widgets from top to bottom, connects them and then shows the list once. The
// connections come after the boxes are filled: adding the first items moves a box from index -1 to
// 0, and a handler connected by then would call showList() before the table and the message exist.
ImportDialog::ImportDialog(ListImport list, QWidget* parent)
    : QDialog(parent), m_list(std::move(list))
{
    setWindowTitle(QStringLiteral("Wörter übernehmen"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_encoding = named(new QComboBox(this), QStringLiteral("Zeichensatz"));
    m_encoding->addItems({QStringLiteral("automatisch"), QStringLiteral("UTF-8"),
                          QStringLiteral("Windows-1252 (Excel, ältere Dateien)")});
    // Pasted text is already decoded, so an encoding can be chosen just for a list that came as
    // bytes.
    m_encoding->setEnabled(m_list.fromFile());
    m_separator = named(new QComboBox(this), QStringLiteral("Trennzeichen"));
    m_separator->addItems({QStringLiteral("automatisch"), QStringLiteral("Tabulator"),
                           QStringLiteral("Semikolon ;"), QStringLiteral("Komma ,")});
    m_header = named(new QComboBox(this), QStringLiteral("Kopfzeile"));
    m_header->addItems({QStringLiteral("erkennen"), QStringLiteral("erste Zeile ist Kopfzeile"),
                        QStringLiteral("keine Kopfzeile")});
    form->addRow(QStringLiteral("&Zeichensatz:"), m_encoding);
    form->addRow(QStringLiteral("&Trennzeichen:"), m_separator);
    form->addRow(QStringLiteral("&Kopfzeile:"), m_header);
    layout->addLayout(form);

    auto* columnsLabel = new QLabel(QStringLiteral("Welche Spalte ist was:"), this);
    layout->addWidget(columnsLabel);
    // Stays empty here; showList() adds one box per field, since the number of fields can change
    // with each new reading.
    m_columnRow = new QHBoxLayout;
    layout->addLayout(m_columnRow);

    m_table = named(new QTableWidget(this), QStringLiteral("Zeilen der Liste"));
    DeskUi::tabLeavesTable(m_table); // arrows and Ctrl+Tab move in it
    m_table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(m_table, 1);

    auto* rowButtons = new QHBoxLayout;
    auto* swap = named(new QPushButton(QStringLiteral("Deutsch ⇄ Englisch &tauschen"), this),
                       QStringLiteral("Deutsch und Englisch tauschen"));
    auto* remove = named(new QPushButton(QStringLiteral("Zeile &löschen"), this),
                         QStringLiteral("Zeile löschen"));
    auto* insert = named(new QPushButton(QStringLiteral("Zeile &einfügen"), this),
                         QStringLiteral("Zeile einfügen"));
    for (QPushButton* b : {swap, remove, insert})
        rowButtons->addWidget(b);
    rowButtons->addStretch(1);
    layout->addLayout(rowButtons);

    m_message = named(new QLabel(this), QStringLiteral("Meldung"));
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_message);

    auto* buttons = new QDialogButtonBox(this);
    m_accept = named(buttons->addButton(QStringLiteral("Übernehmen"), QDialogButtonBox::AcceptRole),
                     QStringLiteral("Übernehmen"));
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    named(cancel, QStringLiteral("Abbrechen"));
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The index follows the order in which the items were added above, so a new item needs its
    // case here too. setEncoding() reads the source again, which drops edited cells, added or
    // removed rows and chosen columns; the separator and header boxes do the same.
    connect(m_encoding, &QComboBox::currentIndexChanged, this, [this](int i) {
        m_list.setEncoding(i == 1   ? ListImport::Encoding::Utf8
                           : i == 2 ? ListImport::Encoding::Windows1252
                                    : ListImport::Encoding::Automatic);
        showList();
    });
    connect(m_separator, &QComboBox::currentIndexChanged, this, [this](int i) {
        // In the order of the box's items. Index 0 gives the null QChar that stands for automatic
        // choice, and the clamp turns the -1 of a box without a selection into 0.
        const QChar separators[] = {QChar(), u'\t', u';', u','};
        m_list.setSeparator(separators[std::clamp(i, 0, 3)]);
        showList();
    });
    connect(m_header, &QComboBox::currentIndexChanged, this, [this](int i) {
        m_list.setHeader(i == 1   ? ListImport::Header::Yes
                         : i == 2 ? ListImport::Header::No
                                  : ListImport::Header::Automatic);
        showList();
    });
    connect(swap, &QPushButton::clicked, this, [this] {
        m_list.swapLanguages();
        showList();
    });
    connect(remove, &QPushButton::clicked, this, [this] {
        const int row = m_table->currentRow();
        // No current cell, as in an empty table: there is nothing to remove.
        if (row < 0)
            return;
        m_list.removeRow(row);
        showList();
        // showList() clears the table and with it the current cell, so it is set again, which lets
        // the button be pressed repeatedly. Removing row 4 of rows 0 to 4 leaves four rows, and
        // min(4, 3) selects the new last one.
        m_table->setCurrentCell(std::min(row, m_table->rowCount() - 1), 0);
    });
    connect(insert, &QPushButton::clicked, this, [this] {
        // Without a current cell the new row goes to the end; otherwise it goes before the current
        // one. The number has to be taken before showList() rebuilds the table.
        const int row = m_table->currentRow() < 0 ? m_table->rowCount() : m_table->currentRow();
        m_list.insertRow(row);
        showList();
        m_table->setCurrentCell(row, 0);
    });
    connect(m_table, &QTableWidget::cellChanged, this, &ImportDialog::editCell);
    resize(820, 520);
    // Runs the first check as well, so the accept button has its right state before the dialog is
    // seen.
    showList();
}

void ImportDialog::setColumn(int field, int column)
{
    m_list.setColumn(field, column);
    showList();
}

// Brings boxes, headers and cells in line with m_list and then has the list checked. To be called
// after each change that touches rows, fields or mapping; a change of one cell's text does not
// need it.
void ImportDialog::showList()
{
    // Filling the table emits cellChanged for the cells set; without the flag editCell() would
    // write each one back and run the whole check again.
    m_showing = true;
    const QStringList labels = wordListColumnLabels();
    const int fields = m_list.fieldCount();
    // Boxes are reused and just the surplus or the lack is made up. This matters when a box's own
    // signal leads here: choosing a column leaves the field count as it is, so the box that is
    // still emitting is not deleted.
    while (m_columns.size() > fields)
        delete m_columns.takeLast();
    while (m_columns.size() < fields) {
        const int field = int(m_columns.size());
        auto* box = named(new QComboBox(this), QStringLiteral("Spalte %1").arg(field + 1));
        // The item's data is the column, -1 for a field that is not taken. This entry comes first,
        // so column c sits at index c + 1.
        box->addItem(QStringLiteral("(nicht übernehmen)"), -1);
        for (int c = 0; c < labels.size(); ++c)
            box->addItem(labels.at(c), c);
        // activated is emitted for a choice by the user and not for setCurrentIndex(), so setting
        // the boxes below does not come back as a choice.
        connect(box, &QComboBox::activated, this,
                [this, field, box](int i) { setColumn(field, box->itemData(i).toInt()); });
        m_columnRow->addWidget(box);
        m_columns.append(box);
    }
    QStringList headers;
    for (int f = 0; f < fields; ++f) {
        const int column = m_list.mapping().value(f, -1);
        const QSignalBlocker quiet(m_columns.at(f));
        // Column -1 gives index 0, the entry for not taken, and column 1 gives index 2.
        m_columns.at(f)->setCurrentIndex(column + 1);
        headers << QStringLiteral("%1: %2").arg(f + 1).arg(
            column >= 0 ? labels.at(column) : QStringLiteral("(nicht übernommen)"));
    }
    headers << QStringLiteral("Prüfung");
    m_table->clear();
    // One column more than there are fields: the last holds the problems that showCheck() writes.
    m_table->setColumnCount(fields + 1);
    m_table->setRowCount(int(m_list.rows().size()));
    m_table->setHorizontalHeaderLabels(headers);
    // Rows may be shorter than the widest one; value() gives an empty text for the missing fields,
    // so each cell still gets an item that can be edited.
    for (int r = 0; r < m_list.rows().size(); ++r)
        for (int f = 0; f < fields; ++f)
            m_table->setItem(r, f, new QTableWidgetItem(m_list.rows().at(r).value(f)));
    m_showing = false;
    showCheck();
}

// Takes a typed text over into m_list and checks again. The table already shows the text, so it is
// not rebuilt, which also keeps the current cell. Changes in the problem column, which lies past
// the last field, are ignored.
void ImportDialog::editCell(int row, int column)
{
    if (m_showing || column >= m_list.fieldCount())
        return;
    m_list.setCell(row, column, m_table->item(row, column)->text());
    showCheck();
}

// Checks the whole list and spreads the result over the problem column, the message and the accept
// button. The whole list is checked even after a change to one cell.
void ImportDialog::showCheck()
{
    m_showing = true;
    m_checked = m_list.check();
    const int problemColumn = m_list.fieldCount();
    for (int r = 0; r < m_table->rowCount(); ++r) {
        const QStringList own = m_checked.problems.byLine.value(r + 1);
        auto* item = new QTableWidgetItem(own.isEmpty() ? QString() : own.join(u'\n'));
        // The problem column is output; its cells must not open for typing.
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        item->setForeground(Qt::darkRed);
        m_table->setItem(r, problemColumn, item);
    }
    m_table->resizeColumnsToContents();
    // Several problems of one row are joined by line breaks and need a taller row.
    m_table->resizeRowsToContents();
    m_showing = false;

    QStringList lines;
    if (!m_list.notice().isEmpty())
        lines << m_list.notice();
    if (m_list.headerUsed())
        lines << QStringLiteral("Die erste Zeile (%1) benennt die Spalten.")
                     .arg(m_list.headerCells().join(QStringLiteral(" | ")));
    // Fields with text that no column takes would be lost silently, so they are named. The numbers
    // count from 1 like the boxes and table headers: field 2 is reported as 3. This is a hint and
    // does not block accepting.
    const QList<int> unmapped = m_list.unmappedFields();
    if (!unmapped.isEmpty()) {
        QStringList numbers;
        for (int f : unmapped)
            numbers << QString::number(f + 1);
        lines << QStringLiteral("Spalte %1 wird nicht übernommen; oben eine Bedeutung wählen, "
                                "wenn sie gebraucht wird.")
                     .arg(numbers.join(QStringLiteral(", ")));
    }
    // check() fills parts when no row was refused and leaves it empty otherwise, so this one test
    // decides the wording, the colour and whether the list can be accepted.
    const bool ok = !m_checked.parts.isEmpty();
    if (ok) {
        lines << (m_checked.parts.size() == 1
                      ? QStringLiteral("%1 Wörter geprüft, alles in Ordnung.").arg(m_checked.words)
                      : QStringLiteral("%1 Wörter geprüft, alles in Ordnung; der Trainer übt "
                                       "höchstens %2 je Übung, daher %3 Übungen.")
                            .arg(m_checked.words)
                            .arg(MaxWordsPerExercise)
                            .arg(m_checked.parts.size()));
    } else {
        if (!m_checked.problems.byLine.isEmpty())
            lines << QStringLiteral("%1 Zeilen abgelehnt (siehe Spalte „Prüfung“).")
                         .arg(m_checked.problems.byLine.size());
        // Problems that belong to no single row, such as a text that could not be read or a list
        // without words.
        lines << m_checked.problems.general;
    }
    m_message->setText(lines.join(u'\n'));
    m_message->setStyleSheet(ok ? QString() : QStringLiteral("color: darkred"));
    // The button is the way to accepted(), so parts() is not empty when the dialog closes with
    // acceptance.
    m_accept->setEnabled(ok);
    m_accept->setText(m_checked.parts.size() > 1
                          ? QStringLiteral("Als %1 Übungen speichern").arg(m_checked.parts.size())
                          : QStringLiteral("Übernehmen"));
}
