"""Start and end of the program as a desktop meets them: every start-up failure ends with 101
and says why on standard error, with no program left running; a log-out's signal or two quick
quits end it once, cleanly, with 0; a later launch keeps its options as it was given them and
brings the window forward with the startup identity the desktop gave that launch, and one
whose hand-over fails does not end 0; the exit signals are taken from the first moment; a lost
display runs the exit work; the process keeps the program's name."""

import os
import signal
import socket
import subprocess
import threading

from desktop_bus import CallWatcher, Gio, GLib, name_owner, name_owner_pid
from harness import Session, Skip, expect, run, wait_probe_loaded, wait_until

IDENTIFIER = "com.kelm.quillbox.desktop"
BUILD_FAILURE = "error while building Quillbox: "
LINK = "cloudkit-icloud.com.kelm.quillbox://callback?ckWebAuthToken=handed-over"


def start_up_failures_end_with_101():
    with Session("start_up_failures", cloud=False) as s:
        refusing = s.start_bus("refusing-bus", refused_names=[IDENTIFIER])
        cases = [
            ("no display", {"DISPLAY": None},
             "cannot open display: GDK_BACKEND=x11, DISPLAY unset"),
            ("a display that is not there", {"DISPLAY": ":77"},
             "cannot open display: GDK_BACKEND=x11, DISPLAY=:77"),
            ("a display name that is none", {"DISPLAY": "garbage"},
             "cannot open display: GDK_BACKEND=x11, DISPLAY=garbage"),
            ("a Wayland display that names nothing",
             {"GDK_BACKEND": "wayland", "WAYLAND_DISPLAY": "nothing-here"},
             "cannot open display: GDK_BACKEND=wayland, WAYLAND_DISPLAY=nothing-here"),
            ("no session bus",
             {"DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(s.folder, "no-bus")},
             "no session bus"),
            ("the session bus refuses our name",
             {"DBUS_SESSION_BUS_ADDRESS": refusing.address}, "single-instance: "),
        ]
        for label, env, reason in cases:
            app = s.launch("probe", env=env, name="start-" + label.replace(" ", "-"))
            app.expect_exit(101, 30, "start with %s" % label)
            report = app.stderr()
            expect(BUILD_FAILURE in report and reason in report.split(BUILD_FAILURE, 1)[1],
                   "start with %s: expected %r followed by %r on standard error, saw %r"
                   % (label, BUILD_FAILURE, reason, report[-800:]))
            shown = [w for w in s.screen.windows_named("Quillbox") if s.screen.is_viewable(w)]
            expect(shown == [], "start with %s: expected no window, saw %s" % (label, shown))


def a_full_runtime_folder_ends_with_101_before_the_web_view():
    with Session("full_runtime", cloud=False) as s:
        full = os.path.join(s.folder, "full-runtime")
        os.makedirs(full)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k,mode=0700", "tmpfs",
                                  full], capture_output=True, text=True)
        if mounted.returncode != 0:
            raise Skip("cannot mount a small tmpfs here: %s" % mounted.stderr.strip())
        try:
            try:
                with open(os.path.join(full, "filler"), "wb") as f:
                    f.write(b"\0" * 1024 * 1024)
            except OSError:
                pass  # full, as meant
            app = s.launch("probe", env={"XDG_RUNTIME_DIR": full})
            app.expect_exit(101, 30, "start with a full runtime folder")
            report = app.stderr()
            expect(BUILD_FAILURE + "runtime folder " + full + ": cannot write " in report,
                   "expected %r and the folder's failure on standard error, saw %r"
                   % (BUILD_FAILURE, report[-800:]))
            left = subprocess.run(["pgrep", "-af", full], capture_output=True,
                                  text=True).stdout.strip()
            expect(left == "", "expected no helper of the web view left, saw %s" % left)
        finally:
            subprocess.run(["umount", "-l", full], capture_output=True)


def _catches(pid, signum):
    """Whether the process has a handler for `signum` (its SigCgt mask), False once gone."""
    try:
        with open("/proc/%d/status" % pid) as f:
            mask = [line.split()[1] for line in f if line.startswith("SigCgt:")][0]
    except (OSError, IndexError):
        return False
    return bool(int(mask, 16) & (1 << (signum - 1)))


class _SilentBus:
    """A socket that takes connections as a session bus would and never answers."""

    def __init__(self, folder):
        self.path = os.path.join(folder, "silent-bus")
        self.address = "unix:path=" + self.path
        self._server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self._server.bind(self.path)
        self._server.listen(4)
        self._clients = []
        self.connected = threading.Event()
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        try:
            while True:
                client, _ = self._server.accept()
                self._clients.append(client)
                self.connected.set()
        except OSError:
            pass

    def close(self):
        for c in self._clients + [self._server]:
            c.close()


def exit_signals_end_start_up_with_0():
    with Session("early_signals", cloud=False) as s:
        # The first moment the program takes the signal: its handler is in place.
        app = s.launch("probe", name="sigterm-first-moment")
        expect(wait_until(lambda: _catches(app.process.pid, signal.SIGTERM) or not app.alive(),
                          20, interval=0.001),
               "expected the program to take SIGTERM, it ended with %s" % app.wait(0))
        os.kill(app.process.pid, signal.SIGTERM)
        app.expect_exit(0, 20, "SIGTERM at the first moment the program takes it")
        # Start-up waits for a session bus that does not answer: nothing else would end it.
        silent = _SilentBus(s.folder)
        try:
            for signum in (signal.SIGHUP, signal.SIGTERM):
                name = signal.Signals(signum).name
                app = s.launch("probe", env={"DBUS_SESSION_BUS_ADDRESS": silent.address},
                               name="%s-waiting-for-the-bus" % name)
                expect(silent.connected.wait(30), "%s: expected the program to connect to the "
                       "session bus, saw no connection" % name)
                silent.connected.clear()
                os.kill(app.process.pid, signum)
                app.expect_exit(0, 20, "%s while start-up waits for the session bus" % name)
        finally:
            silent.close()
        expect(_tray_images(s) == [], "expected no tray image, saw %s" % _tray_images(s))


def the_program_is_found_by_its_name():
    with Session("name", cloud=False) as s:
        app = s.launch("probe")
        s.shown_window()
        found = subprocess.run(["pgrep", "-x", "quillbox-probe"], capture_output=True,
                               text=True).stdout.split()
        expect(str(app.process.pid) in found, "expected pgrep -x quillbox-probe to find the "
               "program (pid %d), it found %s; /proc says it is called %r"
               % (app.process.pid, found, open("/proc/%d/comm" % app.process.pid).read()))


def later_launch_whose_hand_over_fails_does_not_end_0():
    with Session("hand_over_fails", cloud=False) as s:
        # The running instance ends while a later launch with a link waits for its answer.
        first = s.launch("probe", name="first")
        s.shown_window()
        expect(wait_until(lambda: _tray_images(s), 20), "expected the first instance's tray")
        calls = CallWatcher(s.bus, name_owner(s.bus.connect(), IDENTIFIER))
        os.kill(first.process.pid, signal.SIGSTOP)
        later = s.launch("probe", args=[LINK], name="later")
        expect(calls.wait_calls(1) >= 1, "expected the later launch to call the first instance")
        os.kill(first.process.pid, signal.SIGTERM)
        os.kill(first.process.pid, signal.SIGCONT)
        first.expect_exit(0, 20, "the first instance, ended during the hand-over")
        looker = s.bus.connect()
        expect(wait_until(lambda: not later.alive()
                          or name_owner_pid(looker, IDENTIFIER) == later.process.pid, 30),
               "expected the later launch to end or to become the first instance")
        status = later.wait(0)
        print("the later launch after the hand-over failed: %s" % (
            "the first instance" if status is None else "status %s" % status))
        if status is None:  # it took over: a launch after it hands over to it
            s.shown_window()
            again = s.launch("probe", name="after")
            again.expect_exit(0, 30, "a launch while the later one runs as the first instance")
            expect(later.alive(), "expected the later launch to run on as the first instance")
        else:  # only when the first instance, on its way out, still held the name
            report = later.stderr()
            expect(status == 101 and BUILD_FAILURE + "single-instance: the running instance did "
                   "not take this launch: the running instance is quitting" in report,
                   "later launch: expected to run as the first instance once the name was "
                   "free, saw status %s and %r" % (status, report[-800:]))

    with Session("hand_over_refused", cloud=False) as s:
        # The name is held by something that does not take the launch.
        holder = s.bus.connect()
        holder.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "RequestName", GLib.Variant("(su)", (IDENTIFIER, 4)), None,
                         Gio.DBusCallFlags.NONE, 5000, None)
        later = s.launch("probe", args=[LINK], name="later-refused")
        later.expect_exit(101, 30, "a launch that the name's owner does not take")
        report = later.stderr()
        expect(BUILD_FAILURE + "single-instance: " in report and "UnknownMethod" in report,
               "expected %r, then the owner's D-Bus error on standard error, saw %r"
               % (BUILD_FAILURE + "single-instance: ", report[-800:]))


def lost_display_runs_the_exit_work():
    for display in ("x11", "wayland"):
        with Session("lost_display_" + display, display=display) as s:
            app = s.launch("probe", name="on-" + display)
            wait_probe_loaded(s)
            s.cloud.run_step("set_badge", {"count": 3})
            expect(wait_until(lambda: s.badges.signals(), 10), "%s: expected a badge" % display)
            expect(wait_until(lambda: _tray_images(s), 20), "%s: expected the tray" % display)
            s.kill_display()
            app.expect_exit(0, 20, "%s: the display killed under the program" % display)
            expect(_tray_images(s) == [], "%s: expected the tray images removed, saw %s"
                   % (display, _tray_images(s)))
            _, props, _ = s.badges.signals()[-1]
            expect(props.get("count-visible") is False, "%s: expected the badge hidden at the "
                   "end, the last signal says %s" % (display, props))


def _tray_images(s):
    """The files in the tray's image folder, with their paths inside it."""
    folder = os.path.join(s.runtime_dir, "quillbox-tray")
    return sorted(os.path.relpath(os.path.join(top, name), folder)
                  for top, _, names in os.walk(folder) for name in names)


def signals_end_the_program_cleanly():
    with Session("signals", cloud=False) as s:
        for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            name = signal.Signals(signum).name
            app = s.launch("probe", name="signal-" + name)
            s.shown_window()
            expect(wait_until(lambda: _tray_images(s), 20),
                   "%s: expected the tray image in the runtime folder once the program runs"
                   % name)
            os.kill(app.process.pid, signum)
            app.expect_exit(0, 20, "%s to the running program" % name)
            expect(_tray_images(s) == [], "%s: expected the tray image removed at exit, saw %s"
                   % (name, _tray_images(s)))


def quits_at_once_end_the_program_once():
    with Session("quits_at_once", cloud=False) as s:
        app = s.launch("probe")
        s.shown_window()
        expect(wait_until(lambda: _tray_images(s), 20), "expected the tray image")
        # A log-out's signals and a click on 終了 may all come before the program acts.
        tray = s.watcher.tray_item(s.watcher.wait_item())
        quit_id = [entry_id for entry_id, label, _ in tray.menu_entries() if label == "終了"]
        expect(len(quit_id) == 1, "expected one tray entry 終了, saw %s" % tray.menu_entries())
        for signum in (signal.SIGHUP, signal.SIGTERM):
            os.kill(app.process.pid, signum)
        tray.click_quickly(quit_id[0], 2)
        app.expect_exit(0, 20, "SIGHUP, SIGTERM and two clicks on 終了 at once")
        # A second round of exit work shows as GLib's complaint about a released application.
        complaints = [line for line in app.stderr().splitlines() if "CRITICAL" in line]
        expect(complaints == [], "expected a quiet exit, saw %s" % complaints)
        expect(_tray_images(s) == [], "expected the tray image removed, saw %s" % _tray_images(s))


def later_launches_keep_their_options():
    with Session("options", wm=True, cloud=False) as s:
        # Options GLib would take for itself: the program must neither act on them nor drop
        # them, in the first launch as in later ones.
        first = s.launch("probe", args=["--gapplication-service"])
        window = s.shown_window()
        for args in (["--gapplication-service"], ["--help-gapplication"], ["--help"],
                     ["--gapplication-app-id=org.example.Other", "notes.txt"]):
            s.screen.close_by_wm()
            expect(s.screen.wait_viewable(window, False), "expected the window hidden")
            second = s.launch("probe", args=args, name="later-" + args[0].strip("-"))
            second.expect_exit(0, 30, "later launch with %s" % args)
            expect(s.screen.wait_viewable(window, True),
                   "later launch with %s: expected the window shown, saw %s"
                   % (args, s.screen.info(window)))
        expect(first.alive(), "expected the first program still running, it ended with %s"
               % first.wait(0))


def later_launch_brings_the_window_forward_with_its_identity():
    with Session("startup_identity", wm=True, cloud=False) as s:
        s.launch("probe")
        window = s.shown_window()
        s.screen.close_by_wm()
        expect(s.screen.wait_viewable(window, False), "expected the window hidden")
        launched_at = s.screen.server_time()
        startup_id = "quillbox-test-launcher-%d_TIME%d" % (os.getpid(), launched_at)
        second = s.launch("probe", env={"DESKTOP_STARTUP_ID": startup_id})
        second.expect_exit(0, 30, "later launch with a startup id")
        expect(s.screen.wait_viewable(window, True), "expected the window shown")
        seen = wait_until(lambda: s.screen.text_property(window, "_NET_STARTUP_ID"), 10)
        expect(seen == startup_id, "expected the window's _NET_STARTUP_ID %r (the later "
               "launch's), saw %r" % (startup_id, seen))
        user_time = s.screen.user_time(window)
        expect(user_time == launched_at, "expected the window presented at the launch's time "
               "%d, its _NET_WM_USER_TIME is %s" % (launched_at, user_time))
        expect(wait_until(lambda: s.screen.active_window() == window, 10),
               "expected the window active, the active window is %s" % s.screen.active_window())


if __name__ == "__main__":
    run(start_up_failures_end_with_101, a_full_runtime_folder_ends_with_101_before_the_web_view,
        exit_signals_end_start_up_with_0,
        the_program_is_found_by_its_name, signals_end_the_program_cleanly,
        quits_at_once_end_the_program_once, later_launches_keep_their_options,
        later_launch_brings_the_window_forward_with_its_identity,
        later_launch_whose_hand_over_fails_does_not_end_0, lost_display_runs_the_exit_work)
