"""Harness of the whole-program tests: one Session is a private desktop (Xvfb screen, or
a headless weston for a Wayland session, session bus, optionally openbox, tray watcher, badge recorder, fake cloud service, stand-in
browser, our desktop entry) with a fresh HOME and XDG folders, in which the test starts the
built program and looks at it the way a person would.

Usage:
    def window_is_shown():
        with Session("window_is_shown", wm=True) as s:
            app = s.launch()
            ...
    if __name__ == "__main__":
        run(window_is_shown, ...)
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback

from a11y import AccessibilityBus, PageView
from desktop_bus import (BadgeRecorder, GlibLoop, PrivateBus, StatusNotifierWatcher,
                         die_with_parent)
from desktop_entries import install_desktop
from fake_cloud import FakeCloud
from wayland import Weston
from x11 import Screen, Xvfb

BUILD_DIR = os.environ.get("QUILLBOX_BUILD_DIR", os.path.join(os.path.dirname(__file__),
                                                              "..", "..", "build"))
PORT = int(os.environ.get("QUILLBOX_TEST_PORT", "47801"))
ARTIFACTS = os.environ.get("QUILLBOX_ARTIFACTS", os.path.join(BUILD_DIR, "artifacts"))
PROGRAMS = {"probe": "quillbox-probe", "test": "quillbox-test"}
# Whole file budget; CTest kills at 300 s, we unwind before that.
FILE_BUDGET_SECONDS = 280
# Variables passed on from the test's own environment to the program (WebKit's knobs).
PASSED_ON = ("PATH", "LANG", "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS",
             "WEBKIT_DISABLE_COMPOSITING_MODE", "LIBGL_ALWAYS_SOFTWARE", "WEBKIT_DEBUG",
             "G_MESSAGES_DEBUG")


def test_tls_files(name):
    """(certificate, key) of a local TLS service, made in the build folder when the build adds
    the test root: "server" is signed by that root, "stranger" by none. None without it."""
    folder = os.path.join(BUILD_DIR, "test-tls")
    try:
        with open(os.path.join(BUILD_DIR, "CMakeCache.txt")) as cache:
            if "QUILLBOX_TEST_ROOT:BOOL=ON\n" not in cache.read():
                return None
    except OSError:
        return None
    files = (os.path.join(folder, name + ".pem"), os.path.join(folder, name + ".key"))
    return files if all(os.path.exists(f) for f in files) else None


def program_path(build):
    return os.path.join(BUILD_DIR, "tests", "app", PROGRAMS[build])


class AppRun:
    """One started program. Output goes to files in the session's folder."""

    def __init__(self, args, env, folder, name):
        self.name = name
        self.stdout_path = os.path.join(folder, name + ".out")
        self.stderr_path = os.path.join(folder, name + ".err")
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            self.process = subprocess.Popen(args, env=env, cwd=folder, stdin=subprocess.DEVNULL,
                                            stdout=out, stderr=err, start_new_session=True,
                                            preexec_fn=die_with_parent)

    def wait(self, timeout):
        """The exit status, or None while it still runs after `timeout` seconds."""
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def alive(self):
        return self.process.poll() is None

    def stderr(self):
        with open(self.stderr_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def expect_exit(self, status, timeout, why):
        got = self.wait(timeout)
        if got != status:
            raise AssertionError("%s: expected exit status %s within %ds, saw %s; stderr: %s"
                                 % (why, status, timeout,
                                    "still running" if got is None else got,
                                    self.stderr()[-1500:]))

    def stop(self):
        """Ends the program and everything in its process group, with bounded waits."""
        for sig, wait in ((signal.SIGTERM, 5), (signal.SIGKILL, 5)):
            if self.process.poll() is not None:
                break
            try:
                os.killpg(self.process.pid, sig)
            except ProcessLookupError:
                break
            self.wait(wait)
        try:  # helpers it left behind in its group (web processes, launched children)
            os.killpg(self.process.pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass


class Session:
    def __init__(self, name, wm=False, cloud=True, tray_watcher=True, a11y=False,
                 entry_program=None, data_dirs="/usr/local/share:/usr/share", display="x11",
                 cloud_tls=None):
        """cloud_tls: (certificate, key) with which the fake cloud service speaks https.
        entry_program: what our desktop entry runs (default the test build); False
        writes no entry of ours, so the desktop finds the installed one in `data_dirs`.
        display: "x11" (Xvfb; `screen` holds the X tools) or "wayland" (weston; no
        `screen`, and no window manager of ours)."""
        if display not in ("x11", "wayland") or (wm and display != "x11"):
            raise ValueError("display %r with wm=%r: expected x11, or wayland without wm"
                             % (display, wm))
        self.name = name
        self.display_kind = display
        self.screen = None
        self.entry_program = program_path("test") if entry_program is None else entry_program
        self.data_dirs = data_dirs
        self.wm = wm
        self.use_a11y = a11y
        self.page = None
        self.use_cloud = cloud
        self.cloud_tls = cloud_tls
        self.use_watcher = tray_watcher
        test_file = os.path.splitext(os.path.basename(sys.argv[0]))[0]
        self.artifacts = os.path.join(ARTIFACTS, "app", "%s.%s" % (test_file, name))
        self.folder = tempfile.mkdtemp(prefix="qb-%s-" % name)
        self._children = []
        self._apps = []
        self._loop = None
        self.cloud = None
        self.watcher = None
        self.badges = None

    # ----- life -----

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self._stop(failed=True)
            raise
        return self

    def __exit__(self, kind, value, tb):
        self._stop(failed=kind is not None)
        return False

    def _start(self):
        shutil.rmtree(self.artifacts, ignore_errors=True)  # no stale pictures of an old run
        os.makedirs(self.artifacts, exist_ok=True)
        self.home = self._dir("home")
        self.config_home = self._dir("home/.config")
        self.data_home = self._dir("home/.local/share")
        self.cache_home = self._dir("home/.cache")
        self.state_home = self._dir("home/.local/state")
        self.runtime_dir = self._dir("runtime")
        os.chmod(self.runtime_dir, 0o700)

        if self.display_kind == "wayland":
            weston = Weston(self.runtime_dir, os.path.join(self.folder, "weston.log"))
            self._children.append(weston)
            self._display_server = weston
            self.display = weston.start({"PATH": os.environ.get("PATH", "/usr/bin:/bin"),
                                         "HOME": self.home, "LANG": "C.UTF-8"})
        else:
            xvfb = Xvfb()
            self._children.append(xvfb)
            self._display_server = xvfb
            self.display = xvfb.start()
        self.bus = self.start_bus("bus")
        self.env = self._program_env()
        if self.display_kind == "x11":
            self.screen = Screen(self.env)
        if self.use_a11y:
            a11y_bus = AccessibilityBus(self.env, os.path.join(self.folder, "a11y-bus.log"))
            self._children.append(a11y_bus)
            a11y_bus.start()
            self.page = PageView(self.env)
        if self.wm:
            self._children.append(_Process(self.screen.start_openbox(
                os.path.join(self.folder, "openbox.log"))))
        self._loop = GlibLoop()
        self._loop.start()
        if self.use_watcher:
            self.watcher = StatusNotifierWatcher(self.bus)
            self.watcher.start()
        self.badges = BadgeRecorder(self.bus)
        self.badges.start()
        if self.use_cloud:
            self.cloud = FakeCloud(PORT, tls=self.cloud_tls)
            self.cloud.start()
        self.desktop = install_desktop(self.folder, self.config_home, self.data_home,
                                       self.entry_program or None)

    def _program_env(self):
        env = {k: os.environ[k] for k in PASSED_ON if k in os.environ}
        env.setdefault("PATH", "/usr/local/bin:/usr/bin:/bin")
        env.setdefault("LANG", "C.UTF-8")
        env.update({
            "HOME": self.home, "XDG_CONFIG_HOME": self.config_home,
            "XDG_DATA_HOME": self.data_home, "XDG_CACHE_HOME": self.cache_home,
            "XDG_STATE_HOME": self.state_home, "XDG_RUNTIME_DIR": self.runtime_dir,
            "XDG_DATA_DIRS": self.data_dirs, "XDG_CONFIG_DIRS": "/etc/xdg",
            "DBUS_SESSION_BUS_ADDRESS": self.bus.address,
            "GIO_USE_VFS": "local", "GSETTINGS_BACKEND": "memory",
        })
        if self.display_kind == "wayland":
            env.update({"WAYLAND_DISPLAY": self.display, "GDK_BACKEND": "wayland",
                        "XDG_SESSION_TYPE": "wayland"})
        else:
            env.update({"DISPLAY": self.display, "GDK_BACKEND": "x11"})
        if not self.use_a11y:  # no accessibility bus in this desktop: GTK need not look
            env.update({"NO_AT_BRIDGE": "1", "GTK_A11Y": "none"})
        return env

    def start_bus(self, name, refused_names=()):
        """A session bus of this desktop in the folder `name`, ended with the session;
        nobody may own the names in `refused_names` on it."""
        bus = PrivateBus(self._dir(name), refused_names)
        self._children.append(bus)
        bus.start()
        return bus

    def kill_display(self):
        """Kills the X server or the compositor under the programs, as a crash would."""
        self._display_server.process.kill()
        self._display_server.process.wait(10)

    def _dir(self, relative):
        path = os.path.join(self.folder, relative)
        os.makedirs(path, exist_ok=True)
        return path

    def _stop(self, failed):
        if failed and getattr(self, "screen", None) is not None:
            self.screenshot("at-failure")
        for app in self._apps:
            app.stop()
        if self.cloud is not None:
            self.cloud.stop()
        if self._loop is not None:
            self._loop.stop()
        for child in reversed(self._children):
            if hasattr(child, "stop"):
                child.stop()
            else:
                _end(getattr(child, "process", None))
        self._keep_logs()
        shutil.rmtree(self.folder, ignore_errors=True)

    def _keep_logs(self):
        try:
            os.makedirs(self.artifacts, exist_ok=True)
            for entry in os.listdir(self.folder):
                path = os.path.join(self.folder, entry)
                if os.path.isfile(path) and entry.endswith((".out", ".err", ".log")):
                    shutil.copy(path, self.artifacts)
        except OSError:
            pass

    # ----- the program -----

    def launch(self, build="probe", args=(), env=None, name=None, command=None):
        """Starts a test build of the program in this desktop, or `command` (a program
        name found on PATH, as a person starts an installed program). `env` adds to the
        desktop's environment; a value None removes that variable."""
        if command is None:
            path = program_path(build)
            if not os.access(path, os.X_OK):
                raise AssertionError("expected the test build at %s, saw none (build the "
                                     "%s target)" % (path, PROGRAMS[build]))
        else:
            path = command
        run_env = dict(self.env)
        for key, value in (env or {}).items():
            if value is None:
                run_env.pop(key, None)
            else:
                run_env[key] = value
        app = AppRun([path] + list(args), run_env, self.folder,
                     name or "%s-%d" % (build if command is None else os.path.basename(command),
                                        len(self._apps) + 1))
        self._apps.append(app)
        return app

    def shown_window(self, title="Quillbox", timeout=40):
        """The program's window, once it is mapped and viewable (first start can be slow).
        Searched anew while none is viewable: a window of a program that just ended can
        linger for a moment until the X server has cleaned up after it."""
        deadline = time.monotonic() + timeout
        window = self.screen.main_window(title, timeout)
        while not self.screen.is_viewable(window):
            if time.monotonic() > deadline:
                raise AssertionError("expected the window %r mapped and viewable within "
                                     "%ds, saw %s" % (title, timeout, self.screen.info(window)))
            time.sleep(0.1)
            window = self.screen.main_window(title, max(1, deadline - time.monotonic()))
        return window

    def screenshot(self, label, window=None):
        """Saves the screen as <artifacts>/<label>.png and returns the path. With `window`,
        <label>.png holds only that window, and the path returned is that of the whole
        screen's picture, <label>.screen.png, whose pixels are in screen coordinates."""
        path = os.path.join(self.artifacts, label + ".png")
        if window is None:
            return path if self.screen.screenshot(path) else None
        whole = os.path.join(self.artifacts, label + ".screen.png")
        info = self.screen.info(window)
        if not self.screen.screenshot(whole) or not info:
            return None
        self.screen.crop(whole, path, (info["x"], info["y"], info["width"], info["height"]))
        return whole

    # ----- stand-in browser -----

    def browser_callback(self, link):
        """Makes the stand-in browser open `link` (through gio open) after recording."""
        with open(self.desktop.callback_link_file, "w") as f:
            f.write(link)

    def browser_opened(self):
        return _lines(self.desktop.browser_log)

    def second_launches(self):
        """(arguments, exit status or None) of each launch through our desktop entry."""
        args = _lines(self.desktop.launch_args_log)
        statuses = _lines(self.desktop.launch_status_log)
        return [(a, int(statuses[i]) if i < len(statuses) else None)
                for i, a in enumerate(args)]


class _Process:
    def __init__(self, process):
        self.process = process


def _end(process):
    if process is None or process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(5)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait(5)


def _lines(path):
    try:
        with open(path) as f:
            return [line.rstrip("\n") for line in f if line.strip()]
    except FileNotFoundError:
        return []


def wait_until(predicate, timeout, interval=0.1):
    """Polls `predicate` until it yields a true value or `timeout` passes; returns the value."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value or time.monotonic() > deadline:
            return value
        time.sleep(interval)


def expect(condition, message):
    if not condition:
        raise AssertionError(message)


# The exit status of a test file whose scenarios all skipped (CTest's SKIP_RETURN_CODE).
SKIP_STATUS = 77


class Skip(Exception):
    """Raised by a scenario that cannot run on this machine; the message says why."""


def run(*scenarios, budget=FILE_BUDGET_SECONDS):
    """Runs each scenario (a function) in turn and exits 1 when any of them failed. The
    whole file has `budget` seconds; keep it below the file's CTest TIMEOUT."""
    def out_of_time(signum, frame):
        raise TimeoutError("the test file ran out of its %ds budget" % budget)
    signal.signal(signal.SIGALRM, out_of_time)
    signal.alarm(budget)
    failed = []
    skipped = []
    for scenario in scenarios:
        started = time.monotonic()
        try:
            scenario()
            print("PASS %s (%.1fs)" % (scenario.__name__, time.monotonic() - started),
                  flush=True)
        except Skip as reason:
            skipped.append(scenario.__name__)
            print("SKIP %s: %s" % (scenario.__name__, reason), flush=True)
        except Exception as error:  # a failed scenario must not stop the others
            failed.append(scenario.__name__)
            print("FAIL %s (%.1fs): %s" % (scenario.__name__, time.monotonic() - started,
                                           error), flush=True)
            if not isinstance(error, AssertionError):
                traceback.print_exc()
            if isinstance(error, TimeoutError):
                break
    signal.alarm(0)
    if failed:
        print("%d of %d scenarios failed: %s" % (len(failed), len(scenarios),
                                                  ", ".join(failed)))
        sys.exit(1)
    if skipped and len(skipped) == len(scenarios):
        sys.exit(SKIP_STATUS)


# ----- the probe page's outcomes -----

def wait_probe_loaded(session, timeout=40):
    """The probe page's 'loaded' event; it comes through ck_request, so it needs the relay."""
    try:
        return session.cloud.wait_event("loaded", 1, timeout)[0]
    except AssertionError as error:
        raise AssertionError("expected the probe page to report its load through ck_request "
                             "(bridge and relay) within %ds: %s; the probe's own log is in the "
                             "screenshot at-failure.png" % (timeout, error))


def expect_resolved(outcome, what):
    expect(outcome.get("outcome") == "resolved",
           "%s: expected the call to resolve, saw %s" % (what, outcome))
    return outcome.get("value")


def expect_rejected(outcome, text, what, prefix=False):
    """The call was rejected with the error value `text` (a string), or one beginning so."""
    error = outcome.get("error")
    matches = isinstance(error, str) and (error.startswith(text) if prefix else error == text)
    expect(outcome.get("outcome") == "rejected" and matches,
           "%s: expected a rejection with %s%r, saw %s"
           % (what, "a text beginning " if prefix else "", text, outcome))
