#pragma once

#include <functional>

class QKeyEvent;
class QWidget;

// Both Enter keys, the main keyboard's and the keypad's.
bool isEnterKey(const QKeyEvent* event);

// Hands every key press in field to handler, which returns true when it consumed the
// key (the field then never sees it). A handler that fails shows the standard error
// report; an Enter key is consumed all the same.
void routeKeyPresses(QWidget* field, std::function<bool(QKeyEvent*)> handler);
