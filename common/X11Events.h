#pragma once
// Reading the X events Qt's platform plugin passes to native event filters: which window
// a button press happened in and with which button, and whether a client message is a
// window manager's close request. X11 only; include where libxcb is linked.

#include <xcb/xcb.h>

#include <cstdint>

namespace x11events {

/// What the display calls the close request and its input extension.
struct DisplayNames {
    xcb_atom_t protocols = 0;     ///< WM_PROTOCOLS
    xcb_atom_t deleteWindow = 0;  ///< WM_DELETE_WINDOW
    uint8_t input = 0;            ///< XInput's major opcode: Qt takes its clicks through XInput 2
};

/// The names of the display in $DISPLAY, asked once on a connection of our own (Qt keeps
/// its connection to itself); zeros where the display does not answer.
const DisplayNames& displayNames();

/// The window a button press happened in, a core or an XInput 2 press; 0 for any other
/// event.
xcb_window_t pressedWindow(const xcb_generic_event_t* event, const DisplayNames& names);

/// The button of a press as pressedWindow finds it (1 left, 2 middle, 3 right); 0 for any
/// other event.
uint32_t pressedButton(const xcb_generic_event_t* event, const DisplayNames& names);

/// Whether the event asks `window` to close, as a title bar's close button does.
bool isCloseRequest(const xcb_generic_event_t* event, const DisplayNames& names, xcb_window_t window);

}  // namespace x11events
