"""The three programs that the benchmarks compare, each started in a harness Session (private
Xvfb screen and session bus, fresh HOME): the test build of Quillbox, the WebKitGTK
MiniBrowser and Chromium in app mode, the latter two showing the reference copy of the page."""

import os
import time

from harness import AppRun, program_path

MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"
CHROMIUM = "/usr/bin/chromium"
CHROMIUM_FLAGS = ("--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                  "--disable-background-networking", "--disable-component-update",
                  "--disable-sync")
NAMES = ("quillbox", "MiniBrowser", "Chromium")


def available(name):
    path = {"MiniBrowser": MINIBROWSER, "Chromium": CHROMIUM}.get(name)
    return path is None or os.access(path, os.X_OK)


def launch(session, name, page_url=None, label=None):
    """Starts `name` in the session; returns (AppRun, the monotonic time just before the
    process was created). The run is stopped with the session."""
    if name == "quillbox":
        args = [program_path("test")]
    elif name == "MiniBrowser":
        args = [MINIBROWSER, page_url]
    elif name == "Chromium":
        profile = os.path.join(session.folder, "chromium-profile")
        os.makedirs(profile, exist_ok=True)
        args = [CHROMIUM, "--app=" + page_url, "--user-data-dir=" + profile,
                "--window-size=420,640"] + list(CHROMIUM_FLAGS)
    else:
        raise ValueError(name)
    started = time.monotonic()
    app = AppRun(args, dict(session.env), session.folder, label or name)
    session._apps.append(app)  # so the session stops it, with its process group
    return app, started
