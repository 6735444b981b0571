"""Start and end of the program as a desktop meets them: every start-up failure ends with 101
and says why on standard error, with no program left running; a log-out's signal or two quick
quits end it once, cleanly, with 0; a later launch keeps its options as it was given them and
brings the window forward with the startup identity the desktop gave that launch."""

import os
import signal

from harness import Session, expect, run, wait_probe_loaded, wait_until

IDENTIFIER = "com.kelm.quillbox.desktop"
BUILD_FAILURE = "error while building Quillbox: "


def start_up_failures_end_with_101():
    with Session("start_up_failures", cloud=False) as s:
        refusing = s.start_bus("refusing-bus", refused_names=[IDENTIFIER])
        cases = [
            ("no display", {"DISPLAY": None}, "cannot open display"),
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
    run(start_up_failures_end_with_101, signals_end_the_program_cleanly,
        quits_at_once_end_the_program_once, later_launches_keep_their_options,
        later_launch_brings_the_window_forward_with_its_identity)
