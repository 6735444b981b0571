"""The X side of the desktop as the tests see it: a private Xvfb screen, openbox, and what a
person sees of a window (mapped or not, size, size hints), screenshots and pointer clicks,
through the ordinary X tools (xdotool, xwininfo, xprop, wmctrl, ImageMagick)."""

import os
import re
import subprocess
import time

from desktop_bus import _read_line, die_with_parent

SCREEN = "1280x1024x24"


def _run(args, env, timeout=10):
    result = subprocess.run(args, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                            text=True, timeout=timeout)
    return result.returncode, result.stdout, result.stderr


class Xvfb:
    def __init__(self):
        self.process = None
        self.display = None

    def start(self, timeout=15):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", SCREEN, "-nolisten", "tcp",
             "-noreset"], pass_fds=(write_end,), stdin=subprocess.DEVNULL,
            preexec_fn=die_with_parent,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        self.display = ":" + _read_line(read_end, timeout, "Xvfb's display number")
        return self.display


class Screen:
    """Queries and actions on one X display, given the environment that names it."""

    def __init__(self, env):
        self.env = env

    def start_openbox(self, log_path, timeout=10):
        log = open(log_path, "wb")
        process = subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                   stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                   preexec_fn=die_with_parent)
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            rc, out, _ = _run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], self.env)
            if rc == 0 and "window id" in out:
                return process
            if process.poll() is not None:
                break
            time.sleep(0.1)
        raise AssertionError("expected openbox to manage the screen within %ds, it did not "
                             "(see %s)" % (timeout, log_path))

    # ----- windows -----

    def windows_named(self, title):
        """Ids of the windows whose name is exactly `title`, mapped or not."""
        rc, out, _ = _run(["xdotool", "search", "--name", "^%s$" % re.escape(title)], self.env)
        return [int(w) for w in out.split()] if rc == 0 else []

    def info(self, window):
        """xwininfo's fields of a window: width, height, x, y (absolute), map_state."""
        rc, out, err = _run(["xwininfo", "-id", str(window)], self.env)
        if rc != 0:
            return None
        fields = {}
        for key, pattern in (("x", r"Absolute upper-left X:\s+(-?\d+)"),
                             ("y", r"Absolute upper-left Y:\s+(-?\d+)"),
                             ("width", r"Width:\s+(\d+)"), ("height", r"Height:\s+(\d+)")):
            match = re.search(pattern, out)
            fields[key] = int(match.group(1)) if match else None
        match = re.search(r"Map State:\s+(\w+)", out)
        fields["map_state"] = match.group(1) if match else None
        return fields

    def main_window(self, title="Quillbox", timeout=30):
        """The toplevel window named `title` (the largest one), waiting for it to exist."""
        deadline = time.monotonic() + timeout
        while True:
            candidates = []
            for window in self.windows_named(title):
                info = self.info(window)
                if info and info["width"] and info["width"] > 100:
                    candidates.append((info["width"] * info["height"], window))
            if candidates:
                return max(candidates)[1]
            if time.monotonic() > deadline:
                raise AssertionError("expected a window titled %r within %ds, saw none"
                                     % (title, timeout))
            time.sleep(0.2)

    def is_viewable(self, window):
        info = self.info(window)
        return bool(info) and info["map_state"] == "IsViewable"

    def wait_viewable(self, window, want, timeout=15):
        """Waits until the window is (want=True) or is not (want=False) viewable."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.is_viewable(window) == want:
                return True
            time.sleep(0.1)
        return self.is_viewable(window) == want

    def wait_size(self, window, width, height, timeout=10):
        deadline = time.monotonic() + timeout
        while True:
            info = self.info(window) or {}
            if (info.get("width"), info.get("height")) == (width, height):
                return info
            if time.monotonic() > deadline:
                return info
            time.sleep(0.1)

    def normal_hints(self, window):
        """WM_NORMAL_HINTS as xprop prints it, e.g. {'minimum size': (320, 400)}."""
        _, out, _ = _run(["xprop", "-id", str(window), "WM_NORMAL_HINTS"], self.env)
        hints = {}
        for match in re.finditer(r"program specified (\w+(?: \w+)?) size: (\d+) by (\d+)", out):
            hints[match.group(1)] = (int(match.group(2)), int(match.group(3)))
        return hints

    def text_property(self, window, name):
        """A text property of a window (e.g. _NET_STARTUP_ID), or None when it has none."""
        _, out, _ = _run(["xprop", "-id", str(window), name], self.env)
        match = re.search(r'= "(.*)"\s*$', out)
        return match.group(1) if match else None

    def user_time(self, window):
        """_NET_WM_USER_TIME of a window, or of the window its _NET_WM_USER_TIME_WINDOW
        names when it has none of its own; None when neither has one."""
        _, out, _ = _run(["xprop", "-id", str(window), "_NET_WM_USER_TIME",
                          "_NET_WM_USER_TIME_WINDOW"], self.env)
        own = re.search(r"_NET_WM_USER_TIME\(CARDINAL\) = (\d+)", out)
        if own:
            return int(own.group(1))
        holder = re.search(r"window id # (0x[0-9a-f]+)", out)
        if not holder:
            return None
        _, out, _ = _run(["xprop", "-id", holder.group(1), "_NET_WM_USER_TIME"], self.env)
        match = re.search(r"= (\d+)", out)
        return int(match.group(1)) if match else None

    @staticmethod
    def server_time():
        """The X server's clock as an X timestamp: Xvfb counts milliseconds of the machine's
        monotonic clock, in 32 bits."""
        return int(time.clock_gettime(time.CLOCK_MONOTONIC) * 1000) & 0xFFFFFFFF

    def watch_created(self, log_path):
        """Starts recording the windows created on the screen; see CreatedWindows."""
        return CreatedWindows(self.env, log_path)

    def active_window(self):
        rc, out, _ = _run(["xdotool", "getactivewindow"], self.env)
        return int(out.strip()) if rc == 0 and out.strip() else None

    def close_by_wm(self, title="Quillbox"):
        """Asks the window manager to close the window, as its close button would."""
        rc, out, err = _run(["wmctrl", "-c", title], self.env)
        if rc != 0:
            raise AssertionError("wmctrl -c %s: expected success, saw %d %s" % (title, rc, err))

    def activate(self, window):
        """Asks the window manager to activate the window, as a click on it or Alt+Tab would."""
        rc, _, err = _run(["xdotool", "windowactivate", "--sync", str(window)], self.env)
        if rc != 0:
            raise AssertionError("xdotool windowactivate %s: expected success, saw %d %s"
                                 % (window, rc, err))

    def press_key(self, key):
        """One key (xdotool's name: "Tab", "shift+Tab", "space") to the focused window."""
        _run(["xdotool", "key", "--clearmodifiers", key], self.env)

    def other_window(self, title, log_path):
        """Starts a small window of another program named `title`; returns (process, window
        id). The caller ends the process."""
        process = subprocess.Popen(["xmessage", "-geometry", "300x200", "-name", title,
                                    "-title", title, title],
                                   env=self.env, stdin=subprocess.DEVNULL,
                                   stdout=open(log_path, "wb"), stderr=subprocess.STDOUT,
                                   preexec_fn=die_with_parent)
        return process, self.main_window(title, 15)

    def minimize(self, window):
        _run(["xdotool", "windowminimize", str(window)], self.env)

    def resize(self, window, width, height):
        _run(["xdotool", "windowsize", str(window), str(width), str(height)], self.env)

    def click(self, window, x, y):
        """A left click at (x, y) inside the window's content."""
        _run(["xdotool", "mousemove", "--window", str(window), str(x), str(y),
              "click", "1"], self.env)

    def click_at(self, x, y):
        """A left click at (x, y) on the screen, as a person's pointer would make it."""
        _run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"], self.env)

    # ----- pixels -----

    def screenshot(self, path):
        rc, _, err = _run(["import", "-window", "root", path], self.env, timeout=30)
        return rc == 0

    def crop(self, screenshot, path, box):
        x, y, width, height = box
        subprocess.run(["convert", screenshot, "-crop", "%dx%d+%d+%d" % (width, height, x, y),
                        "+repage", path], capture_output=True, timeout=30)

    def pixel(self, screenshot, x, y):
        """The (r, g, b) of one pixel of a screenshot."""
        return tuple(self.pixels(screenshot, x, y, 1, 1))

    def pixels(self, screenshot, x, y, width, height):
        """The RGB bytes of a rectangle of a screenshot, row by row."""
        result = subprocess.run(
            ["convert", screenshot, "-crop", "%dx%d+%d+%d" % (width, height, x, y), "+repage",
             "-depth", "8", "rgb:-"], capture_output=True, timeout=30)
        if result.returncode != 0:
            raise AssertionError("convert %s: %s" % (screenshot, result.stderr.decode()))
        return result.stdout


def read_text(screenshot, box, languages="jpn+eng"):
    """The text that OCR (tesseract) reads in one line of a screenshot, box = [x, y, w, h];
    blanks are squeezed. The crop is enlarged first: screen text is small for OCR."""
    x, y, width, height = box
    crop = subprocess.run(
        ["convert", screenshot, "-crop", "%dx%d+%d+%d" % (width, height, x, y), "+repage",
         "-resize", "300%", "-colorspace", "Gray", "png:-"], capture_output=True, timeout=30)
    if crop.returncode != 0:
        raise AssertionError("convert %s: %s" % (screenshot, crop.stderr.decode()))
    # One thread: OpenMP's spinning threads make tesseract crawl on a busy machine.
    ocr = subprocess.run(["tesseract", "stdin", "stdout", "-l", languages, "--psm", "7"],
                         input=crop.stdout, capture_output=True, timeout=60,
                         env=dict(os.environ, OMP_THREAD_LIMIT="1"))
    if ocr.returncode != 0:
        raise AssertionError("tesseract: %s" % ocr.stderr.decode()[-500:])
    return " ".join(ocr.stdout.decode("utf-8", "replace").split())


def count_near(rgb_bytes, colour, tolerance):
    """How many pixels are within `tolerance` of `colour` on every channel."""
    r0, g0, b0 = colour
    count = 0
    for i in range(0, len(rgb_bytes) - 2, 3):
        if (abs(rgb_bytes[i] - r0) <= tolerance and abs(rgb_bytes[i + 1] - g0) <= tolerance
                and abs(rgb_bytes[i + 2] - b0) <= tolerance):
            count += 1
    return count


class CreatedWindows:
    """The toplevel windows created on the screen while it runs (xev on the root window),
    seen even when their program ends a moment later."""

    def __init__(self, env, log_path):
        self.log_path = log_path
        self.process = subprocess.Popen(
            ["stdbuf", "-oL", "xev", "-root", "-event", "substructure"], env=env,
            stdin=subprocess.DEVNULL, stdout=open(log_path, "wb"), stderr=subprocess.DEVNULL,
            preexec_fn=die_with_parent)
        # Listening once it reports a window made for the purpose (made again until it does).
        for _ in range(10):
            marker = subprocess.Popen(["xmessage", "-timeout", "1", "watching"], env=env,
                                      stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL, preexec_fn=die_with_parent)
            deadline = time.monotonic() + 1
            while not self.sizes() and time.monotonic() < deadline:
                time.sleep(0.05)
            marker.kill()
            marker.wait(5)
            if self.sizes():
                return
        raise AssertionError("expected xev to report the creation of a marker window within "
                             "10s, it reported nothing (see %s)" % log_path)

    def sizes(self):
        """(width, height) of each CreateNotify so far."""
        with open(self.log_path, "rb") as f:
            text = f.read().decode("utf-8", "replace")
        return [(int(w), int(h)) for w, h in
                re.findall(r"CreateNotify event.*?width (\d+), height (\d+)", text, re.S)]

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(5)
        except subprocess.TimeoutExpired:
            self.process.kill()
