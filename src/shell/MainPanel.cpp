/*
 * Hands the main panel's fixed size to centredIn for the arithmetic.
 */
#include "shell/MainPanel.h"

#include "core/Centring.h"

QPoint centredPanelOrigin(QSize monitor)
{
    return centredIn(monitor, {MainPanelWidth, MainPanelHeight});
}
