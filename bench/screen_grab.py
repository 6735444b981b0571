"""A fast look at an X screen's pixels: XGetImage of the root window through libX11 (ctypes),
a few milliseconds per grab on Xvfb, where ImageMagick's import takes a tenth of a second."""

import ctypes
import ctypes.util

_ALL_PLANES = ctypes.c_ulong(0xFFFFFFFF)
_Z_PIXMAP = 2


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


_x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
_x11.XOpenDisplay.restype = ctypes.c_void_p
_x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x11.XDefaultRootWindow.restype = ctypes.c_ulong
_x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_x11.XGetImage.restype = ctypes.POINTER(_XImage)
_x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                           ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
_x11.XFree.argtypes = [ctypes.c_void_p]
_x11.XCloseDisplay.argtypes = [ctypes.c_void_p]


class ScreenGrab:
    """One connection to a display; grabs are in the X server's 32-bit BGRX order."""

    def __init__(self, display, width=1280, height=1024):
        self._display = _x11.XOpenDisplay(display.encode())
        if not self._display:
            raise AssertionError("expected to open X display %s, could not" % display)
        self._root = _x11.XDefaultRootWindow(self._display)
        self.width = width
        self.height = height

    def grab(self):
        """The whole screen's pixel bytes (4 per pixel, blue green red pad)."""
        image = _x11.XGetImage(self._display, self._root, 0, 0, self.width, self.height,
                               _ALL_PLANES, _Z_PIXMAP)
        if not image:
            return b""
        try:
            if image.contents.bits_per_pixel != 32:
                raise AssertionError("expected a 32-bit screen, saw %d bits per pixel"
                                     % image.contents.bits_per_pixel)
            return ctypes.string_at(image.contents.data,
                                    image.contents.bytes_per_line * image.contents.height)
        finally:
            # XDestroyImage of an XGetImage image frees its data and itself.
            _x11.XFree(image.contents.data)
            _x11.XFree(image)

    def count_colour(self, rgb):
        """How many pixels of the screen have exactly the colour (r, g, b)."""
        r, g, b = rgb
        return self.grab().count(bytes((b, g, r)))

    def close(self):
        if self._display:
            _x11.XCloseDisplay(self._display)
            self._display = None
