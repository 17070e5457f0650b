/*
 * Lays login cards out in a grid and paints them on a paged device. print() drops accounts without
 * a password, sets the page, asks place() for one box per remaining card and then writes each card
 * from top to bottom. place() works on plain numbers, so the grid can be computed without a
 * device.
 */
#include "desk/CardSheet.h"

#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPen>

namespace {

constexpr int Columns = 2;

} // namespace

// A count other than 10 becomes 8, so m_perPage is always even and fills whole rows of two.
CardSheet::CardSheet(QString school, int perPage)
    : m_school(std::move(school)), m_perPage(perPage == 10 ? 10 : 8)
{
}

QList<CardSheet::Box> CardSheet::place(int count, const QSizeF& page) const
{
    const int rows = m_perPage / Columns;
    const QSizeF card(page.width() / Columns, page.height() / rows);
    QList<Box> boxes;
    for (int i = 0; i < count; ++i) {
        // With 8 cards to a page, i = 11 lands on page 1 (counted from 0) at onPage 3, which is
        // row 1, column 1.
        const int onPage = i % m_perPage;
        const int row = onPage / Columns;
        const int column = onPage % Columns;
        boxes.append(
            {i / m_perPage, QRectF(QPointF(column * card.width(), row * card.height()), card)});
    }
    return boxes;
}

QList<CardSheet::Box> CardSheet::print(QPagedPaintDevice& device,
                                       const QList<PupilAccount>& accounts) const
{
    QList<PupilAccount> cards;
    for (const PupilAccount& a : accounts)
        if (!a.password.isEmpty())
            cards.append(a);
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter));
    // Read after the layout is set, so the margins are already taken off.
    const QRectF page = device.pageLayout().paintRectPixels(device.logicalDpiX());
    const QList<Box> boxes = place(int(cards.size()), page.size());
    QPainter painter(&device);
    // Device pixels in one millimetre: at 254 dpi this is 10, so the 5 mm inset below takes 50
    // pixels.
    const double mm = device.logicalDpiX() / 25.4;
    QPen cut(Qt::gray, 0.3 * mm, Qt::DashLine);
    for (int i = 0; i < cards.size(); ++i) {
        const Box& box = boxes.at(i);
        // The painter starts on the first page, so a new page is due just where the page number
        // changes.
        if (i > 0 && box.page != boxes.at(i - 1).page)
            device.newPage();
        const PupilAccount& a = cards.at(i);
        painter.setPen(cut);
        painter.drawRect(box.rect);
        const QRectF inner = box.rect.adjusted(5 * mm, 4 * mm, -5 * mm, -4 * mm);
        painter.setPen(Qt::black);
        QFont small(QStringLiteral("DejaVu Sans"));
        small.setPixelSize(int(3.2 * mm));
        QFont name = small;
        name.setPixelSize(int(4.6 * mm));
        name.setBold(true);
        QFont secret(QStringLiteral("DejaVu Sans Mono"));
        secret.setPixelSize(int(5 * mm));
        secret.setBold(true);
        double y = inner.top();
        // Writes one line at y, shortened with an ellipsis if it is too wide, then moves y down by
        // 1.4 times the font size plus gap. The calls below must therefore stand in the order of
        // the card.
        const auto line = [&](const QFont& font, const QString& text, double gap) {
            painter.setFont(font);
            const QRectF r(inner.left(), y, inner.width(), font.pixelSize() * 1.4);
            painter.drawText(
                r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                painter.fontMetrics().elidedText(text, Qt::ElideRight, int(inner.width())));
            y += r.height() + gap;
        };
        line(small,
             (m_school.isEmpty() ? QStringLiteral("Lingotak") : m_school) +
                 QStringLiteral(" · Klasse ") + a.pupil.className,
             1 * mm);
        line(name, QStringLiteral("%1 %2").arg(a.pupil.firstName, a.pupil.lastName), 2 * mm);
        line(small, QStringLiteral("Anmeldename:"), 0);
        line(secret, a.userName, 1 * mm);
        line(small, QStringLiteral("Passwort:"), 0);
        line(secret, a.password, 2 * mm);
        painter.setFont(small);
        painter.drawText(QRectF(inner.left(), y, inner.width(), inner.bottom() - y),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                         QStringLiteral("In Lingotak damit anmelden; danach wählst Du einen "
                                        "eigenen Anmeldenamen und ein eigenes Passwort."));
    }
    painter.end();
    return boxes.mid(0, cards.size());
}
