#include "common/PixelFont.h"

#include <QFont>
#include <QFontDatabase>
#include <QStringList>
#include <QWidget>

namespace {

const QString Tahoma = QStringLiteral("Tahoma");

// The face the captions are set in: Tahoma, or where it is missing (as on most Linux
// desktops) a face of similar width. Chosen once from the installed faces, so that no
// caption asks the font matching to search for a face that is not there.
const QString& face()
{
    static const QString chosen = [] {
        const QStringList standIns = {QStringLiteral("DejaVu Sans Condensed"),
                                      QStringLiteral("Liberation Sans")};
        // Style sheets that name Tahoma get the same stand-ins.
        QFont::insertSubstitutions(Tahoma, standIns);
        if (QFontDatabase::hasFamily(Tahoma))
            return Tahoma;
        for (const QString& standIn : standIns)
            if (QFontDatabase::hasFamily(standIn))
                return standIn;
        return QString();
    }();
    return chosen;
}

} // namespace

void setPixelFont(QWidget* widget, int pixels, bool bold)
{
    QFont font = face().isEmpty() ? widget->font() : QFont(face());
    font.setPixelSize(pixels);
    font.setBold(bold);
    widget->setFont(font);
}
