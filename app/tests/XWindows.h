#pragma once
// What the X server says of the windows on the test's display, of any process: which
// top-level windows bear a title, which lies above which, which one the window manager
// calls active and which holds the focus; and the requests a person makes of them, such
// as the title bar's close button (a WM_DELETE_WINDOW request).

#include <QPoint>
#include <QString>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace apptest {

/// The atom of `name` on `connection`; 0 when the server does not answer.
inline xcb_atom_t internAtom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : 0;
    std::free(reply);
    return value;
}

class XWindows {
public:
    XWindows() : connection_(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(connection_))
            return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        netName_ = atom("_NET_WM_NAME");
        utf8_ = atom("UTF8_STRING");
        active_ = atom("_NET_ACTIVE_WINDOW");
        check_ = atom("_NET_SUPPORTING_WM_CHECK");
        protocols_ = atom("WM_PROTOCOLS");
        deleteWindow_ = atom("WM_DELETE_WINDOW");
    }
    ~XWindows() { xcb_disconnect(connection_); }
    XWindows(const XWindows&) = delete;
    XWindows& operator=(const XWindows&) = delete;

    bool isConnected() const { return root_ != 0; }

    /// Whether a window manager has announced itself on the root window.
    bool hasWindowManager() { return windowProperty(root_, check_) != 0; }

    /// The viewable top-level windows whose title starts with `title`, bottom first.
    std::vector<xcb_window_t> windowsTitled(const QString& title)
    {
        std::vector<xcb_window_t> found;
        if (isConnected())
            collectTitled(root_, title, 0, found);
        return found;
    }

    /// The lowest viewable top-level window whose title starts with `title`; 0 when none.
    xcb_window_t titled(const QString& title)
    {
        const std::vector<xcb_window_t> found = windowsTitled(title);
        return found.empty() ? 0 : found.front();
    }

    /// How many viewable top-level windows have a title that starts with `title`.
    int countTitled(const QString& title) { return int(windowsTitled(title).size()); }

    /// Asks every viewable top-level window whose title starts with `title` to close;
    /// returns how many were asked.
    int closeTitled(const QString& title)
    {
        const std::vector<xcb_window_t> windows = windowsTitled(title);
        for (const xcb_window_t window : windows)
            sendClose(window);
        xcb_flush(connection_);
        return int(windows.size());
    }

    /// Asks the window to close as the title bar's close button does (WM_DELETE_WINDOW).
    /// Returns once the server has passed the request on: a connection closed right after
    /// sending may lose it.
    void close(xcb_window_t window)
    {
        sendClose(window);
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

    /// The middle of the close button (×) that the window manager drew on the window's
    /// title bar, on the screen; null when the window has no such frame. Under openbox:
    /// the frame's title bar is a strip across its top, and its buttons are square windows
    /// in it, the close button the rightmost of them.
    QPoint titleBarCloseButton(xcb_window_t window)
    {
        const xcb_window_t frame = topLevelOf(window);
        if (frame == 0 || frame == window)
            return QPoint();
        const Box outer = boxOf(frame);
        Box title;
        for (const xcb_window_t child : children(frame)) {
            const Box box = boxOf(child);
            if (isViewable(child) && box.y <= 2 && box.height >= 8 && box.height <= 64 &&
                box.width >= outer.width - 8 && (title.window == 0 || box.height > title.height))
                title = box;
        }
        if (title.window == 0)
            return QPoint();
        Box close;
        for (const xcb_window_t child : children(title.window)) {
            const Box box = boxOf(child);
            if (isViewable(child) && box.width == box.height && box.width >= 6 && box.x > close.x)
                close = box;
        }
        if (close.window == 0)
            return QPoint();
        xcb_translate_coordinates_reply_t* place = xcb_translate_coordinates_reply(
            connection_, xcb_translate_coordinates(connection_, close.window, root_, 0, 0), nullptr);
        QPoint center;
        if (place)
            center = QPoint(place->dst_x + close.width / 2, place->dst_y + close.height / 2);
        std::free(place);
        return center;
    }

    /// The root's child (a frame, or the window itself) that holds `window`.
    xcb_window_t topLevelOf(xcb_window_t window)
    {
        while (window != 0) {
            xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr);
            if (!tree)
                return 0;
            const xcb_window_t parent = tree->parent;
            std::free(tree);
            if (parent == root_)
                return window;
            window = parent;
        }
        return 0;
    }

    /// Position in the root's stacking order, bottom first; -1 when not a top level.
    int stackingIndex(xcb_window_t window)
    {
        const xcb_window_t top = topLevelOf(window);
        const std::vector<xcb_window_t> order = children(root_);
        for (size_t i = 0; i < order.size(); ++i)
            if (order[i] == top)
                return int(i);
        return -1;
    }

    /// The window the window manager names active (_NET_ACTIVE_WINDOW).
    xcb_window_t activeWindow() { return windowProperty(root_, active_); }

    /// The window that holds the keyboard focus.
    xcb_window_t focusWindow()
    {
        xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr);
        const xcb_window_t focus = reply ? reply->focus : 0;
        std::free(reply);
        return focus;
    }

    /// Whether `inner` is `outer` or lies inside it.
    bool contains(xcb_window_t outer, xcb_window_t inner)
    {
        for (xcb_window_t w = inner; w != 0 && w != root_;) {
            if (w == outer)
                return true;
            xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, w), nullptr);
            if (!tree)
                return false;
            w = tree->parent;
            std::free(tree);
        }
        return false;
    }

    /// Marks the window as just used by the planner, as a real key press does: its
    /// _NET_WM_USER_TIME (on its user-time window when it has one) becomes the server's
    /// time now. A window manager keeps windows that open later below a window in use.
    void markUsed(xcb_window_t window)
    {
        xcb_window_t target = windowProperty(window, atom("_NET_WM_USER_TIME_WINDOW"));
        if (target == 0)
            target = window;
        const uint32_t now = serverTime();
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, target, atom("_NET_WM_USER_TIME"), XCB_ATOM_CARDINAL,
                            32, 1, &now);
        xcb_flush(connection_);
    }

private:
    /// A window's place in its parent and its size.
    struct Box {
        xcb_window_t window = 0;
        int x = -1;
        int y = -1;
        int width = 0;
        int height = 0;
    };

    Box boxOf(xcb_window_t window)
    {
        Box box;
        xcb_get_geometry_reply_t* reply =
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
        if (reply)
            box = Box{window, reply->x, reply->y, reply->width, reply->height};
        std::free(reply);
        return box;
    }

    uint32_t serverTime()
    {
        const xcb_window_t probe = xcb_generate_id(connection_);
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, probe, root_, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, probe, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, "");
        xcb_flush(connection_);
        uint32_t time = XCB_CURRENT_TIME;
        while (xcb_generic_event_t* event = xcb_wait_for_event(connection_)) {
            const bool notify = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
            if (notify)
                time = reinterpret_cast<xcb_property_notify_event_t*>(event)->time;
            std::free(event);
            if (notify)
                break;
        }
        xcb_destroy_window(connection_, probe);
        return time;
    }

    void sendClose(xcb_window_t window)
    {
        xcb_client_message_event_t event;
        std::memset(&event, 0, sizeof event);
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = protocols_;
        event.data.data32[0] = deleteWindow_;
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    }

    std::vector<xcb_window_t> children(xcb_window_t window)
    {
        std::vector<xcb_window_t> out;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr);
        if (!tree)
            return out;
        const xcb_window_t* list = xcb_query_tree_children(tree);
        out.assign(list, list + xcb_query_tree_children_length(tree));
        std::free(tree);
        return out;
    }

    // Top-level windows are children of the root, or, under a window manager, inside
    // its untitled frames a level or two further down.
    void collectTitled(xcb_window_t parent, const QString& title, int depth, std::vector<xcb_window_t>& found)
    {
        for (const xcb_window_t child : children(parent)) {
            if (!isViewable(child))
                continue;
            const QString name = titleOf(child);
            if (!name.isEmpty()) {
                if (name.startsWith(title))
                    found.push_back(child);
            } else if (depth < 3) {
                collectTitled(child, title, depth + 1, found);
            }
        }
    }

    xcb_atom_t atom(const char* name) { return internAtom(connection_, name); }

    xcb_window_t windowProperty(xcb_window_t window, xcb_atom_t property)
    {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, property, XCB_ATOM_WINDOW, 0, 1), nullptr);
        xcb_window_t value = 0;
        if (reply && xcb_get_property_value_length(reply) >= int(sizeof(xcb_window_t)))
            value = *static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
        std::free(reply);
        return value;
    }

public:
    /// Whether the window and every window it lies in are mapped: it is on the screen.
    bool isViewable(xcb_window_t window)
    {
        xcb_get_window_attributes_reply_t* reply = xcb_get_window_attributes_reply(
            connection_, xcb_get_window_attributes(connection_, window), nullptr);
        const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(reply);
        return viewable;
    }

private:
    QString titleOf(xcb_window_t window)
    {
        for (const auto& [property, type] : {std::pair<xcb_atom_t, xcb_atom_t>{netName_, utf8_},
                                             std::pair<xcb_atom_t, xcb_atom_t>{XCB_ATOM_WM_NAME, XCB_ATOM_STRING}}) {
            xcb_get_property_reply_t* reply = xcb_get_property_reply(
                connection_, xcb_get_property(connection_, 0, window, property, type, 0, 1024), nullptr);
            QString title;
            if (reply && xcb_get_property_value_length(reply) > 0)
                title = QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(reply)),
                                          xcb_get_property_value_length(reply));
            std::free(reply);
            if (!title.isEmpty())
                return title;
        }
        return QString();
    }

    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
    xcb_atom_t netName_ = 0;
    xcb_atom_t utf8_ = 0;
    xcb_atom_t active_ = 0;
    xcb_atom_t check_ = 0;
    xcb_atom_t protocols_ = 0;
    xcb_atom_t deleteWindow_ = 0;
};

}  // namespace apptest
