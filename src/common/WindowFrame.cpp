/*
 * Sizes a window from the first screen's work area, less its frame, and moves it there.
 */
#include "common/WindowFrame.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

void fixToFirstScreen(QWidget* window)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return;
    const QSize area = screens.first()->availableGeometry().size();
    QSize frame(0, 0);
    if (window->isVisible())
        frame = window->frameGeometry().size() - window->geometry().size();
    // A frame of 16 x 38 in an area of 1920 x 1040 leaves 1904 x 1002; the size never drops below
    // 1 x 1.
    window->setFixedSize((area - frame).expandedTo(QSize(1, 1)));
    window->move(screens.first()->availableGeometry().topLeft());
}
