#pragma once

#include <QPoint>
#include <QSize>

// The fixed size of the main panel.
constexpr int MainPanelWidth = 1024;
constexpr int MainPanelHeight = 768;

// Top-left corner that centres the main panel on a monitor of the given size;
// halves round to the even neighbour, and the result may be negative.
QPoint centredPanelOrigin(QSize monitor);
