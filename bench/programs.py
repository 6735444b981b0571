"""The programs that the benchmarks compare, each started in a harness Session (private Xvfb
screen and session bus, fresh HOME): the test build of Quillbox, the bare engine window
(bare_engine.c: a GtkWindow with a web view set up as the program's), the WebKitGTK MiniBrowser
and Chromium in app mode, the last three showing the reference copy of the page."""

import os
import subprocess
import time

from harness import BUILD_DIR, AppRun, program_path

MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"
CHROMIUM = "/usr/bin/chromium"
CHROMIUM_FLAGS = ("--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                  "--disable-background-networking", "--disable-component-update",
                  "--disable-sync")
BARE_ENGINE = os.path.join(BUILD_DIR, "bench", "bench_bare_engine")
# The test build speaking https to the fake service (built with the test root).
QUILLBOX_TLS = os.path.join(BUILD_DIR, "bench", "quillbox-bench-tls")
NAMES = ("quillbox", "bare engine", "MiniBrowser", "Chromium")
# The program's window; the references' web views get the same size.
PAGE_SIZE = (420, 640)
# MiniBrowser's toolbar above its web view, in pixels; its window is 1024x768 by default.
MINIBROWSER_TOOLBAR = 38


def available(name):
    path = {"bare engine": BARE_ENGINE, "MiniBrowser": MINIBROWSER, "Chromium": CHROMIUM,
            "quillbox https": QUILLBOX_TLS}.get(name)
    return path is None or os.access(path, os.X_OK)


def launch(session, name, page_url=None, label=None):
    """Starts `name` in the session; returns (AppRun, the monotonic time just before the
    process was created). The run is stopped with the session."""
    if name == "quillbox":
        args = [program_path("test")]
    elif name == "quillbox https":
        args = [QUILLBOX_TLS]
    elif name == "bare engine":
        args = [BARE_ENGINE, page_url]
    elif name == "MiniBrowser":
        args = [MINIBROWSER, page_url]
    elif name == "Chromium":
        profile = os.path.join(session.folder, "chromium-profile")
        os.makedirs(profile, exist_ok=True)
        args = [CHROMIUM, "--app=" + page_url, "--user-data-dir=" + profile,
                "--window-size=%d,%d" % PAGE_SIZE] + list(CHROMIUM_FLAGS)
    else:
        raise ValueError(name)
    started = time.monotonic()
    app = AppRun(args, dict(session.env), session.folder, label or name)
    session._apps.append(app)  # so the session stops it, with its process group
    return app, started


def match_page_size(session, name, app):
    """Gives MiniBrowser's web view the program's window size (it has no size option), so
    that neither holds bigger pixel buffers than the other. Chromium gets it at start."""
    if name != "MiniBrowser":
        return
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(app.process.pid)],
                           env=session.env, capture_output=True, text=True, timeout=10)
    for window in found.stdout.split():
        subprocess.run(["xdotool", "windowsize", window, str(PAGE_SIZE[0]),
                        str(PAGE_SIZE[1] + MINIBROWSER_TOOLBAR)], env=session.env,
                       capture_output=True, timeout=10)
