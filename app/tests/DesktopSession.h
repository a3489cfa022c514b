#pragma once
// A desktop around the program on the test's X display: a window manager (openbox, which
// frames the windows and delivers their close buttons) and a small tray host that owns the
// display's system-tray selection and shows the docked icons in a strip of its own.

#include "app/tests/XWindows.h"
#include "common/X11Events.h"
#include "testsupport/fixtures/Waiting.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QPoint>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace apptest {

/// Openbox on the test's display for as long as this lives (scripts/install-deps.sh
/// installs it), so that windows get their frames and title bars as on a desktop.
/// isRunning() once it manages the display; nothing where none is installed.
class WindowManager {
public:
    WindowManager()
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (program.isEmpty())
            return;
        process_.setProgram(program);
        // No session manager, and the configuration it ships with.
        process_.setArguments({QStringLiteral("--sm-disable")});
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.setStandardOutputFile(QProcess::nullDevice());
        process_.start();
        if (!process_.waitForStarted(10000))
            return;
        // A manager announces itself by the check window on the root; openbox ends at once
        // where another manager holds the display.
        XWindows x;
        fixtures::waitFor([&] { return process_.state() != QProcess::Running || x.hasWindowManager(); }, 20000);
        running_ = process_.state() == QProcess::Running && x.hasWindowManager();
    }
    ~WindowManager()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        if (!process_.waitForFinished(5000))
            process_.kill();
        process_.waitForFinished(5000);
    }
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    bool isRunning() const { return running_; }

private:
    QProcess process_;
    bool running_ = false;
};

/// Owns _NET_SYSTEM_TRAY_S<screen>, as a panel's notification area does, and embeds every
/// icon that asks to dock into a grey strip at the bottom right of the screen.
class TrayHost {
public:
    TrayHost()
    {
        int screenNumber = 0;
        connection_ = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(connection_))
            return;
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
        for (int i = 0; i < screenNumber; ++i)
            xcb_screen_next(&screens);
        const xcb_screen_t* screen = screens.data;
        root_ = screen->root;
        opcode_ = internAtom(connection_, "_NET_SYSTEM_TRAY_OPCODE");
        const xcb_atom_t selection =
            internAtom(connection_, ("_NET_SYSTEM_TRAY_S" + std::to_string(screenNumber)).c_str());

        strip_ = xcb_generate_id(connection_);
        const uint32_t values[] = {0x909090, 1, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY};
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, strip_, screen->root, int16_t(screen->width_in_pixels - 200),
                          int16_t(screen->height_in_pixels - 40), 200, 40, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        xcb_map_window(connection_, strip_);
        xcb_set_selection_owner(connection_, strip_, selection, XCB_CURRENT_TIME);
        xcb_get_selection_owner_reply_t* owner =
            xcb_get_selection_owner_reply(connection_, xcb_get_selection_owner(connection_, selection), nullptr);
        ready_ = owner && owner->owner == strip_;
        std::free(owner);

        // Clients that wait for a tray learn of this one from the root.
        xcb_client_message_event_t manager;
        std::memset(&manager, 0, sizeof manager);
        manager.response_type = XCB_CLIENT_MESSAGE;
        manager.format = 32;
        manager.window = screen->root;
        manager.type = internAtom(connection_, "MANAGER");
        manager.data.data32[0] = XCB_CURRENT_TIME;
        manager.data.data32[1] = selection;
        manager.data.data32[2] = strip_;
        xcb_send_event(connection_, 0, screen->root, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&manager));
        xcb_flush(connection_);

        QObject::connect(&poll_, &QTimer::timeout, [this] { serve(); });
        poll_.start(20);
    }
    ~TrayHost() { xcb_disconnect(connection_); }
    TrayHost(const TrayHost&) = delete;
    TrayHost& operator=(const TrayHost&) = delete;

    bool isReady() const { return ready_; }
    /// Icons docked now: the windows in the strip. A client may make its icon's window
    /// anew, and one it destroyed before the host took it never reports its end here.
    int iconCount() const
    {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, strip_), nullptr);
        const int count = tree ? xcb_query_tree_children_length(tree) : 0;
        std::free(tree);
        return count;
    }

    /// The middle of the docked icon `index` (0 first) on the screen; null when there is
    /// no such icon.
    QPoint iconCenter(int index) const
    {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, strip_), nullptr);
        if (!tree)
            return QPoint();
        const int count = xcb_query_tree_children_length(tree);
        const xcb_window_t icon = index >= 0 && index < count ? xcb_query_tree_children(tree)[index] : 0;
        std::free(tree);
        if (icon == 0)
            return QPoint();
        xcb_get_geometry_reply_t* size =
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, icon), nullptr);
        xcb_translate_coordinates_reply_t* place = xcb_translate_coordinates_reply(
            connection_, xcb_translate_coordinates(connection_, icon, root_, 0, 0), nullptr);
        QPoint center;
        if (size && place)
            center = QPoint(place->dst_x + size->width / 2, place->dst_y + size->height / 2);
        std::free(size);
        std::free(place);
        return center;
    }

private:
    void serve()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            const uint8_t type = event->response_type & 0x7f;
            if (type == XCB_CLIENT_MESSAGE) {
                const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
                constexpr uint32_t requestDock = 0;
                if (message->type == opcode_ && message->data.data32[1] == requestDock)
                    dock(message->data.data32[2]);
            }
            std::free(event);
        }
    }

    void dock(xcb_window_t icon)
    {
        const int16_t x = int16_t(4 + 36 * iconCount());
        xcb_reparent_window(connection_, icon, strip_, x, 4);
        const uint32_t size[] = {32, 32};
        xcb_configure_window(connection_, icon, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
        xcb_map_window(connection_, icon);
        xcb_flush(connection_);
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_window_t strip_ = 0;
    xcb_atom_t opcode_ = 0;
    bool ready_ = false;
    QTimer poll_;
};

/// Counts the window manager's close requests for one window that reach the program
/// while it lives.
class CloseRequests : public QAbstractNativeEventFilter {
public:
    explicit CloseRequests(QWidget& window) : window_(xcb_window_t(window.winId()))
    {
        qApp->installNativeEventFilter(this);
    }
    ~CloseRequests() override { qApp->removeNativeEventFilter(this); }
    CloseRequests(const CloseRequests&) = delete;
    CloseRequests& operator=(const CloseRequests&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, long*) override
    {
        if (eventType == "xcb_generic_event_t" &&
            x11events::isCloseRequest(static_cast<const xcb_generic_event_t*>(message), x11events::displayNames(),
                                      window_))
            ++count;
        return false;
    }

    int count = 0;

private:
    xcb_window_t window_;
};

}  // namespace apptest

