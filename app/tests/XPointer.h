#pragma once
// Clicks as a person's mouse makes them, and keys as their keyboard types them, through
// the X server (XTest): the window manager sees them first, as it does a real click or key,
// and then the window under the pointer or the one that holds the keyboard focus.
// Link libxcb-xtest (scripts/install-deps.sh installs it).

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace apptest {

class XPointer {
public:
    XPointer() : connection_(xcb_connect(nullptr, nullptr))
    {
        if (!xcb_connection_has_error(connection_))
            root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }
    ~XPointer() { xcb_disconnect(connection_); }
    XPointer(const XPointer&) = delete;
    XPointer& operator=(const XPointer&) = delete;

    bool isConnected() const { return root_ != 0; }

    /// Moves the pointer to the screen point and clicks a button there (1 left, 3 right);
    /// returns once the server has taken the click.
    void click(int x, int y, uint8_t button = 1)
    {
        xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, int16_t(x), int16_t(y), 0);
        xcb_test_fake_input(connection_, XCB_BUTTON_PRESS, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(connection_, XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

private:
    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
};

/// Keys by their X keysyms (X11/keysymdef.h), as the server's keyboard map has them.
namespace keysym {
constexpr uint32_t Return = 0xff0d;
constexpr uint32_t KeypadEnter = 0xff8d;
constexpr uint32_t Escape = 0xff1b;
constexpr uint32_t Up = 0xff52;
constexpr uint32_t Down = 0xff54;
constexpr uint32_t F10 = 0xffc7;
constexpr uint32_t Menu = 0xff67;
constexpr uint32_t ShiftLeft = 0xffe1;
}  // namespace keysym

class XKeyboard {
public:
    XKeyboard() : connection_(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(connection_))
            return;
        const xcb_setup_t* setup = xcb_get_setup(connection_);
        first_ = setup->min_keycode;
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
            connection_, xcb_get_keyboard_mapping(connection_, first_, uint8_t(count)), nullptr);
        if (!map)
            return;
        perKey_ = map->keysyms_per_keycode;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
        keysyms_.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(map));
        std::free(map);
    }
    ~XKeyboard() { xcb_disconnect(connection_); }
    XKeyboard(const XKeyboard&) = delete;
    XKeyboard& operator=(const XKeyboard&) = delete;

    bool isConnected() const { return !keysyms_.empty(); }

    /// Presses and releases the key, with Shift held down around it when `shift`; returns
    /// once the server has taken it, false when the keyboard map has no such key.
    bool type(uint32_t sym, bool shift = false)
    {
        const xcb_keycode_t key = keycodeOf(sym);
        const xcb_keycode_t shiftKey = keycodeOf(keysym::ShiftLeft);
        if (key == 0 || (shift && shiftKey == 0))
            return false;
        if (shift)
            fake(XCB_KEY_PRESS, shiftKey);
        fake(XCB_KEY_PRESS, key);
        fake(XCB_KEY_RELEASE, key);
        if (shift)
            fake(XCB_KEY_RELEASE, shiftKey);
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
        return true;
    }

private:
    void fake(uint8_t type, xcb_keycode_t key)
    {
        xcb_test_fake_input(connection_, type, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }
    xcb_keycode_t keycodeOf(uint32_t sym) const
    {
        for (size_t i = 0; perKey_ > 0 && i < keysyms_.size(); ++i)
            if (keysyms_[i] == sym)
                return xcb_keycode_t(first_ + i / perKey_);
        return 0;
    }

    xcb_connection_t* connection_;
    xcb_keycode_t first_ = 0;
    int perKey_ = 0;
    std::vector<xcb_keysym_t> keysyms_;
};

}  // namespace apptest
