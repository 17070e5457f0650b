#pragma once

class QWidget;

// Gives a window a fixed border that fills the work area of the first screen: the
// user cannot resize it. Called again once the window is on screen, it takes the
// window manager's frame off the size, so the frame fits the work area as well.
void fixToFirstScreen(QWidget* window);
