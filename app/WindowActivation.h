#pragma once
// Bringing a top-level window back to the user, shared by the tray and the
// single-instance guard.

class QWidget;

/// Clears the minimised state, shows, raises and activates the window and asks the
/// window system for the focus. The window manager may still keep it elsewhere.
void bringWindowToFront(QWidget* window);
