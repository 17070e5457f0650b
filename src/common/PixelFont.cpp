#include "common/PixelFont.h"

#include <QFont>
#include <QWidget>

void setPixelFont(QWidget* widget, int pixels, bool bold)
{
    // Linux desktops rarely have Tahoma; these keep the captions within their places.
    static const bool standIn = [] {
        QFont::insertSubstitutions(
            QStringLiteral("Tahoma"),
            {QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("Liberation Sans")});
        return true;
    }();
    Q_UNUSED(standIn);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    widget->setFont(font);
}
