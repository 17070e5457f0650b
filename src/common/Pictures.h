#pragma once

#include <QPixmap>
#include <QString>

class QAbstractButton;
class QLabel;

// The program's own drawn pictures: SVG files in the resources (":/pictures/"),
// drawn at the size they are shown, for the screen's pixel ratio, so they stay
// sharp at any scale. name is the file name without ".svg".
QPixmap picture(const QString& name, const QSize& size, qreal pixelRatio = 1.0);

// Shows the picture over the whole label, at its size.
void showPicture(QLabel* label, const QString& name);
// Makes the button a picture button: the picture at the button's size, no text and
// no frame of its own, the hand cursor, and the hint when one is given.
void showPicture(QAbstractButton* button, const QString& name, const QString& hint = {});
