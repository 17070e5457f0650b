#pragma once

class QWidget;

// Gives widget the program's face (Tahoma) at a size in pixels, so that a screen of
// another resolution changes nothing. Where Tahoma is missing, a face of similar
// width stands in.
void setPixelFont(QWidget* widget, int pixels, bool bold = false);
