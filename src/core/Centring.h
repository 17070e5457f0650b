#pragma once

#include <QPoint>
#include <QSize>

// Top-left corner that centres inner within outer; halves round to the even
// neighbour, and an outer smaller than inner gives negative offsets.
QPoint centredIn(QSize outer, QSize inner);
