/*
 * Hands the main panel's fixed size to centredIn for the arithmetic.
 */
#include "shell/Centring.h"

#include "common/Centring.h"

QPoint centredPanelOrigin(QSize monitor)
{
    return centredIn(monitor, {MainPanelWidth, MainPanelHeight});
}
