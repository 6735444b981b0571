"""What the benchmarks do to the running page the way a person would: find the page's green
on the screen, press the sign-in button, and hear the launcher badge (with the moment each
badge signal arrived)."""

import subprocess
import threading
import time
import urllib.parse

from desktop_bus import LAUNCHER_ENTRY_INTERFACE
from gi.repository import Gio

# The page's accent: the product name in the title bar and the sign-in button.
GREEN = (0x17, 0x66, 0x4D)
# Exact accent pixels that mean the title bar's "Quillbox" is painted (the bold name has
# a few hundred; antialiased edges are not counted).
FIRST_PAINT_PIXELS = 40
# A screen row with this many accent pixels in a run is a row of the sign-in button.
BUTTON_ROW_PIXELS = 60
TOKEN = "bench-token/1"
CALLBACK_LINK = ("cloudkit-icloud.com.kelm.quillbox://callback?ckWebAuthToken="
                 + urllib.parse.quote(TOKEN, safe=""))


def wait_first_paint(grab, started, timeout=30, interval=0.005):
    """Seconds from `started` (monotonic) until the page's accent shows on the screen, or None
    when it did not within `timeout`."""
    while time.monotonic() - started < timeout:
        if grab.count_colour(GREEN) >= FIRST_PAINT_PIXELS:
            return time.monotonic() - started
        time.sleep(interval)
    return None


def sign_in_button_centre(grab):
    """Screen coordinates of the middle of the green sign-in button, or None when none shows."""
    data = grab.grab()
    pixel = bytes((GREEN[2], GREEN[1], GREEN[0]))
    stride = grab.width * 4
    rows = []
    for y in range(grab.height):
        row = data[y * stride:(y + 1) * stride]
        if row.count(pixel) >= BUTTON_ROW_PIXELS:
            first = row.find(pixel)
            while first % 4:
                first = row.find(pixel, first + 1)
            last = row.rfind(pixel)
            while last % 4:
                last = row.rfind(pixel, 0, last)
            rows.append((y, first // 4, last // 4))
    if not rows:
        return None
    y = (rows[0][0] + rows[-1][0]) // 2
    x = (rows[0][1] + rows[0][2]) // 2
    return x, y


def click_at(env, x, y):
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], env=env,
                   stdin=subprocess.DEVNULL, capture_output=True, timeout=10)


def sign_in(session, cloud, grab, badges, expected_count, add_token=True, timeout=60):
    """Signs the running program in through the stand-in browser: waits for the sign-in screen,
    presses its button and waits for the badge showing `expected_count`. `cloud` is the fake
    service that answers the program; it learns the token unless `add_token` is false."""
    if add_token:
        cloud.add_token(TOKEN)
    session.browser_callback(CALLBACK_LINK)
    deadline = time.monotonic() + timeout
    centre = None
    while centre is None:
        if time.monotonic() > deadline:
            raise AssertionError("expected the sign-in screen with its green button, saw none")
        time.sleep(0.2)
        centre = sign_in_button_centre(grab)
    click_at(session.env, *centre)
    if badges.wait_for(expected_count, deadline - time.monotonic()) is None:
        raise AssertionError("expected the badge %d after signing in, saw %s; browser asked "
                             "to open %s" % (expected_count, badges.counts(),
                                             session.browser_opened()))


class TimedBadges:
    """Every launcher-badge signal on the session's bus, as (monotonic time, count or None)."""

    def __init__(self, bus):
        self._connection = bus.connect()
        self._cond = threading.Condition()
        self._seen = []

    def start(self):
        self._connection.signal_subscribe(None, LAUNCHER_ENTRY_INTERFACE, "Update", None, None,
                                          Gio.DBusSignalFlags.NONE, self._on_signal)
        self._connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                   "org.freedesktop.DBus", "GetId", None, None,
                                   Gio.DBusCallFlags.NONE, 5000, None)
        return self

    def _on_signal(self, connection, sender, path, interface, signal, parameters):
        now = time.monotonic()
        count = None
        if parameters.get_type_string() == "(sa{sv})":
            properties = parameters.unpack()[1]
            if properties.get("count-visible", True):
                count = properties.get("count")
        with self._cond:
            self._seen.append((now, count))
            self._cond.notify_all()

    def counts(self):
        with self._cond:
            return [c for _, c in self._seen]

    def wait_for(self, count, timeout, after=0.0):
        """The time of the first badge signal with `count` that came after `after`, or None."""
        deadline = time.monotonic() + timeout
        with self._cond:
            while True:
                for when, seen in self._seen:
                    if when > after and seen == count:
                        return when
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self._cond.wait(left)


def refresh_button_centre(grab, window):
    """Screen coordinates of the title bar's refresh button: the rightmost dark glyph in the
    top band of the window `window` (xwininfo fields), or None when the band is blank."""
    data = grab.grab()
    stride = grab.width * 4
    top, left, right = window["y"], window["x"], window["x"] + window["width"]
    dark = []
    for y in range(top + 8, top + 48):
        for x in range(right - 1, left, -1):
            i = y * stride + x * 4
            if max(data[i], data[i + 1], data[i + 2]) < 160:
                dark.append((x, y))
                break
    if not dark:
        return None
    rightmost = max(x for x, _ in dark)
    glyph = [(x, y) for x, y in dark if x > rightmost - 20]
    ys = [y for _, y in glyph]
    return rightmost - 7, (min(ys) + max(ys)) // 2
