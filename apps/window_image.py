#!/usr/bin/env python3
"""Writes one window's image, read from the X server with XGetImage, to
standard output: a line "width height bytes_per_line bits_per_pixel lsb" and
then the rows of pixels.

    DISPLAY=:5 python3 apps/window_image.py 0x200006

xwd reads a window alone only while it believes the screen holds one visual;
once it thinks otherwise it composes the window's area from the screen, and on
Xvfb that composition comes back empty. The suites need the window's own
pixels, always. Run as a process of its own, so that an X server that goes
away under it (Xlib then ends the process) ends only this read. Exits 1 when
the window is gone.
"""
import ctypes
import ctypes.util
import sys

ALL_PLANES = ctypes.c_ulong(~0 & 0xFFFFFFFFFFFFFFFF)
Z_PIXMAP = 2


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong),
                ("obdata", ctypes.c_void_p),
                # The image's functions: how to make one, then how to free it.
                ("create_image", ctypes.c_void_p), ("destroy_image", ctypes.c_void_p)]


def main(args):
    if len(args) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_void_p] * 7
    x11.XGetImage.restype = ctypes.POINTER(XImage)
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                              ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    # A window gone between the question and the answer is an error the
    # server sends; answered here instead of by Xlib's default (which exits).
    handler_type = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
    ignore = handler_type(lambda display, event: 0)
    x11.XSetErrorHandler(ignore)

    display = x11.XOpenDisplay(None)
    if not display:
        print("cannot open the display", file=sys.stderr)
        return 1
    window = int(args[0], 0)
    root = ctypes.c_ulong()
    x, y = ctypes.c_int(), ctypes.c_int()
    width, height, border, depth = ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint()
    image = None
    if x11.XGetGeometry(display, window, ctypes.byref(root), ctypes.byref(x), ctypes.byref(y), ctypes.byref(width),
                        ctypes.byref(height), ctypes.byref(border), ctypes.byref(depth)):
        image = x11.XGetImage(display, window, 0, 0, width.value, height.value, ALL_PLANES, Z_PIXMAP)
    if not image:
        x11.XCloseDisplay(display)
        print(f"no image of window {args[0]} (it went)", file=sys.stderr)
        return 1
    im = image.contents
    out = sys.stdout.buffer
    out.write(f"{im.width} {im.height} {im.bytes_per_line} {im.bits_per_pixel} {int(im.byte_order == 0)}\n".encode())
    out.write(ctypes.string_at(im.data, im.bytes_per_line * im.height))
    out.flush()
    ctypes.CFUNCTYPE(ctypes.c_int, ctypes.POINTER(XImage))(im.destroy_image)(image)
    x11.XCloseDisplay(display)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
