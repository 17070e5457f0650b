#pragma once

#include "admin/ClassList.h"

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QPagedPaintDevice;

// Login cards to cut out: a grid of two columns with dashed cut lines, 8 or 10 cards
// to an A4 page, each card whole on one page with the school's name, the class, the
// pupil's name, user name and password and what to do at the first login. Drawn with
// QPainter on any paged device (a printer, a PDF file), no widgets.
class CardSheet
{
public:
    struct Box
    {
        int page = 0;
        QRectF rect; // in the device's pixels, on its page
    };

    // perPage: 8 (four rows) or 10 (five rows).
    CardSheet(QString school, int perPage = 8);

    int perPage() const { return m_perPage; }

    // Where each of count cards goes on pages of the given printable size.
    QList<Box> place(int count, const QSizeF& page) const;

    // Sets the device to A4 portrait and draws the cards of the accounts that have a
    // password, a new page after each full grid. Returns the boxes drawn.
    QList<Box> print(QPagedPaintDevice& device, const QList<PupilAccount>& accounts) const;

private:
    QString m_school;
    int m_perPage = 8;
};
