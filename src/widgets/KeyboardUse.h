#pragma once

class QWidget;

// Whether the user works a window with the keyboard: a window is in keyboard use from a key pressed in
// it until a mouse button is pressed in it. Qt moves the focus with a Tab reason on its own (a dialog
// that opens, a focused button that is disabled); only a window in keyboard use shows a focus mark
// then.
namespace KeyboardUse {

// Starts following the application's key and mouse presses; once is enough, later calls do nothing.
void follow();
// `widget`'s window has had a key pressed in it since its last mouse press.
bool inUse(const QWidget *widget);

} // namespace KeyboardUse
