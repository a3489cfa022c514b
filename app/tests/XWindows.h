#pragma once
// Finds top-level windows of any process on the test's X display by title and closes
// them as a person would with the title bar's close button: a WM_DELETE_WINDOW request.

#include <QByteArray>
#include <QString>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace apptest {

class XWindowCloser {
public:
    XWindowCloser() : connection_(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(connection_))
            return;
        protocols_ = atom("WM_PROTOCOLS");
        deleteWindow_ = atom("WM_DELETE_WINDOW");
        netName_ = atom("_NET_WM_NAME");
        utf8_ = atom("UTF8_STRING");
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }
    ~XWindowCloser() { xcb_disconnect(connection_); }
    XWindowCloser(const XWindowCloser&) = delete;
    XWindowCloser& operator=(const XWindowCloser&) = delete;

    bool isConnected() const { return root_ != 0; }

    /// How many viewable top-level windows have a title that starts with `title`.
    int countTitled(const QString& title) { return int(windowsTitled(title).size()); }

    /// Asks every viewable top-level window whose title starts with `title` to close;
    /// returns how many were asked.
    int closeTitled(const QString& title)
    {
        const std::vector<xcb_window_t> windows = windowsTitled(title);
        for (const xcb_window_t window : windows) {
            xcb_client_message_event_t event;
            std::memset(&event, 0, sizeof event);
            event.response_type = XCB_CLIENT_MESSAGE;
            event.format = 32;
            event.window = window;
            event.type = protocols_;
            event.data.data32[0] = deleteWindow_;
            event.data.data32[1] = XCB_CURRENT_TIME;
            xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                           reinterpret_cast<const char*>(&event));
        }
        xcb_flush(connection_);
        return int(windows.size());
    }

private:
    std::vector<xcb_window_t> windowsTitled(const QString& title)
    {
        std::vector<xcb_window_t> found;
        if (isConnected())
            collectTitled(root_, title, 0, found);
        return found;
    }

    // Top-level windows are children of the root, or, under a window manager, inside
    // its untitled frames a level or two further down.
    void collectTitled(xcb_window_t parent, const QString& title, int depth, std::vector<xcb_window_t>& found)
    {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, parent), nullptr);
        if (!tree)
            return;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            if (!isViewable(children[i]))
                continue;
            const QString name = titleOf(children[i]);
            if (!name.isEmpty()) {
                if (name.startsWith(title))
                    found.push_back(children[i]);
            } else if (depth < 3) {
                collectTitled(children[i], title, depth + 1, found);
            }
        }
        std::free(tree);
    }

    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : 0;
        std::free(reply);
        return value;
    }

    bool isViewable(xcb_window_t window)
    {
        xcb_get_window_attributes_reply_t* reply = xcb_get_window_attributes_reply(
            connection_, xcb_get_window_attributes(connection_, window), nullptr);
        const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(reply);
        return viewable;
    }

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
    xcb_atom_t protocols_ = 0;
    xcb_atom_t deleteWindow_ = 0;
    xcb_atom_t netName_ = 0;
    xcb_atom_t utf8_ = 0;
};

}  // namespace apptest
