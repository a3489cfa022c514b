/*
 * Classifies raw xcb events by comparing them with identifiers that the X server hands out at run
 * time. displayNames fetches those once, and the caller passes them with each event to the other
 * functions, which keep no state and only read the event.
 */
#include "common/X11Events.h"

#include <cstdlib>
#include <cstring>

namespace x11events {

const DisplayNames& displayNames()
{
    // The first call runs the lambda and waits for the server's replies; later calls return the
    // stored result, including zeros after a failure.
    static const DisplayNames names = [] {
        DisplayNames found;
        // xcb_connect returns a non-null object even on failure, so the error is asked for
        // separately and xcb_disconnect runs on both paths.
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        if (!xcb_connection_has_error(connection)) {
            const auto intern = [connection](const char* name) {
                // The 1 means "only if it exists": the server creates no atom and answers 0 for an
                // unknown name.
                xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
                    connection, xcb_intern_atom(connection, 1, uint16_t(std::strlen(name)), name), nullptr);
                const xcb_atom_t atom = reply ? reply->atom : 0;
                std::free(reply);
                return atom;
            };
            found.protocols = intern("WM_PROTOCOLS");
            found.deleteWindow = intern("WM_DELETE_WINDOW");
            const char* input = "XInputExtension";
            xcb_query_extension_reply_t* reply = xcb_query_extension_reply(
                connection, xcb_query_extension(connection, uint16_t(std::strlen(input)), input), nullptr);
            if (reply && reply->present)
                found.input = reply->major_opcode;
            std::free(reply);
        }
        xcb_disconnect(connection);
        return found;
    }();
    return names;
}

namespace {

/// An XInput 2 button press: Qt takes its clicks this way where the server has XInput.
bool isInputPress(const xcb_generic_event_t* event, const DisplayNames& names)
{
    constexpr uint16_t kInputButtonPress = 4;
    const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
    // The mask drops the top bit, which marks events sent by another client: 0xa1 becomes 0x21, a
    // client message. A zero opcode means no XInput, so nothing may match it.
    return (event->response_type & 0x7f) == XCB_GE_GENERIC && names.input != 0 &&
           generic->extension == names.input && generic->event_type == kInputButtonPress;
}

/// A field of a device event, within the 32 bytes xcb leaves in place.
uint32_t deviceField(const xcb_generic_event_t* event, int offset)
{
    uint32_t value = 0;
    // memcpy avoids alignment and aliasing trouble. Offsets may go up to 28, as four bytes are
    // read: the window at 24 ends at byte 28.
    std::memcpy(&value, reinterpret_cast<const char*>(event) + offset, sizeof value);
    return value;
}

}  // namespace

xcb_window_t pressedWindow(const xcb_generic_event_t* event, const DisplayNames& names)
{
    if ((event->response_type & 0x7f) == XCB_BUTTON_PRESS)
        return reinterpret_cast<const xcb_button_press_event_t*>(event)->event;
    // A device event's window lies at byte 24.
    return isInputPress(event, names) ? xcb_window_t(deviceField(event, 24)) : 0;
}

uint32_t pressedButton(const xcb_generic_event_t* event, const DisplayNames& names)
{
    if ((event->response_type & 0x7f) == XCB_BUTTON_PRESS)
        return reinterpret_cast<const xcb_button_press_event_t*>(event)->detail;
    // A device event's detail, the button, lies at byte 16.
    return isInputPress(event, names) ? deviceField(event, 16) : 0;
}

bool isCloseRequest(const xcb_generic_event_t* event, const DisplayNames& names, xcb_window_t window)
{
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE || names.protocols == 0)
        return false;
    const auto* request = reinterpret_cast<const xcb_client_message_event_t*>(event);
    // Other requests share the WM_PROTOCOLS type, so the first data word must name the close
    // request; format 32 makes data32 the right view.
    return request->format == 32 && request->type == names.protocols &&
           request->data.data32[0] == names.deleteWindow && request->window == window;
}

}  // namespace x11events
