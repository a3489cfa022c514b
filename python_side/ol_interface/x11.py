"""The one X11 request Tk has no command for: naming the window a wizard window belongs
to (WM_TRANSIENT_FOR) when that window is not Tk's.

It goes through libxcb on a short connection of its own: xcb hands errors back as
values, whereas Xlib's error handler, which Tk and the program share, ends the process.
"""

import ctypes
import ctypes.util

_WM_TRANSIENT_FOR = 68  # predefined atoms
_WINDOW = 33
_PROP_MODE_REPLACE = 0


class _Cookie(ctypes.Structure):
    _fields_ = [("sequence", ctypes.c_uint)]


class _TreeReply(ctypes.Structure):
    _fields_ = [("response_type", ctypes.c_uint8), ("pad0", ctypes.c_uint8),
                ("sequence", ctypes.c_uint16), ("length", ctypes.c_uint32),
                ("root", ctypes.c_uint32), ("parent", ctypes.c_uint32),
                ("children_len", ctypes.c_uint16), ("pad1", ctypes.c_uint8 * 14)]


_lib = None


def _xcb():
    global _lib
    if _lib is None:
        lib = ctypes.CDLL(ctypes.util.find_library("xcb") or "libxcb.so.1")
        lib.xcb_connect.restype = ctypes.c_void_p
        lib.xcb_connect.argtypes = [ctypes.c_char_p, ctypes.c_void_p]
        lib.xcb_connection_has_error.argtypes = [ctypes.c_void_p]
        lib.xcb_disconnect.argtypes = [ctypes.c_void_p]
        lib.xcb_query_tree.restype = _Cookie
        lib.xcb_query_tree.argtypes = [ctypes.c_void_p, ctypes.c_uint32]
        lib.xcb_query_tree_reply.restype = ctypes.POINTER(_TreeReply)
        lib.xcb_query_tree_reply.argtypes = [ctypes.c_void_p, _Cookie, ctypes.c_void_p]
        lib.xcb_change_property_checked.restype = _Cookie
        lib.xcb_change_property_checked.argtypes = [
            ctypes.c_void_p, ctypes.c_uint8, ctypes.c_uint32, ctypes.c_uint32,
            ctypes.c_uint32, ctypes.c_uint8, ctypes.c_uint32, ctypes.c_void_p]
        lib.xcb_request_check.restype = ctypes.c_void_p
        lib.xcb_request_check.argtypes = [ctypes.c_void_p, _Cookie]
        libc = ctypes.CDLL(None)
        libc.free.argtypes = [ctypes.c_void_p]
        lib.free = libc.free
        _lib = lib
    return _lib


def set_transient_for(display, window, owner):
    """Makes the top-level X window that holds `window` (its parent: Tk's wrapper, which
    the window manager manages) a transient of `owner`. True once the server took it;
    False when any step failed, without raising."""
    try:
        xcb = _xcb()
    except OSError:
        return False
    connection = xcb.xcb_connect(display.encode() if display else None, None)
    if not connection:
        return False
    try:
        if xcb.xcb_connection_has_error(connection):
            return False
        tree = xcb.xcb_query_tree_reply(connection, xcb.xcb_query_tree(connection, window), None)
        if not tree:
            return False
        wrapper, root = tree.contents.parent, tree.contents.root
        xcb.free(ctypes.cast(tree, ctypes.c_void_p))
        if wrapper in (0, root):
            return False
        value = ctypes.c_uint32(owner)
        error = xcb.xcb_request_check(connection, xcb.xcb_change_property_checked(
            connection, _PROP_MODE_REPLACE, wrapper, _WM_TRANSIENT_FOR, _WINDOW, 32, 1,
            ctypes.byref(value)))
        if error:
            xcb.free(error)
            return False
        return True
    finally:
        xcb.xcb_disconnect(connection)
