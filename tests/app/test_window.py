"""The window as a person sees it: titled "Quillbox", 420x640, never smaller than 320x400,
showing the page from the program's own table; a second start hands over and ends with 0;
a start whose setup fails ends with 101 and says why."""

import os

from harness import Session, expect, run, wait_until
from x11 import count_near

GREEN = (0x17, 0x66, 0x4D)
RED = (0xC0, 0x39, 0x2B)
GREY = (0x80, 0x80, 0x80)


def _window_pixels(s, window, label, x, y, width, height):
    shot = s.screenshot(label)
    expect(shot, "expected a screenshot of the screen, ImageMagick's import failed")
    info = s.screen.info(window)
    return s.screen.pixels(shot, info["x"] + x, info["y"] + y, width, height)


def window_has_its_size_and_shows_the_page():
    with Session("size_and_page", wm=True) as s:
        app = s.launch("probe")
        window = s.shown_window()
        info = s.screen.wait_size(window, 420, 640)
        expect((info["width"], info["height"]) == (420, 640),
               "expected an inner size of 420x640, saw %sx%s" % (info["width"], info["height"]))
        hints = s.screen.normal_hints(window)
        expect(hints.get("minimum") == (320, 400),
               "expected WM_NORMAL_HINTS minimum size 320x400, saw %s" % hints)

        # The probe's bar turns green once its script ran and found window.shell.
        green = wait_until(lambda: count_near(_window_pixels(s, window, "probe-page", 300, 6,
                                                             100, 36), GREEN, 8) > 3000, 20)
        if not green:
            raise AssertionError("expected the probe page's bar green (page from the table, "
                                 "script ran, bridge present); it stayed %s"
                                 % _bar_colour(s, window))

        s.screen.resize(window, 200, 200)
        info = s.screen.wait_size(window, 320, 400)
        expect((info["width"], info["height"]) == (320, 400),
               "asked the window for 200x200: expected it to stop at 320x400, saw %sx%s"
               % (info["width"], info["height"]))
        expect(app.alive(), "expected the program running, it ended with %s" % app.wait(0))


def _bar_colour(s, window):
    pixels = _window_pixels(s, window, "probe-page-failed", 300, 6, 100, 36)
    for name, colour in (("red: window.shell missing", RED),
                         ("grey: the script did not run", GREY)):
        if count_near(pixels, colour, 8) > 3000:
            return name
    return "neither green, red nor grey: no page shown (first pixel %s)" % list(pixels[:3])


def real_page_shows_its_title():
    with Session("real_page", wm=True) as s:
        s.launch("test")
        window = s.shown_window()
        # "Quillbox" in the title bar, bold, in the accent green.
        found = wait_until(lambda: count_near(_window_pixels(s, window, "real-page", 0, 0, 220,
                                                             56), GREEN, 24) >= 10, 20)
        expect(found, "expected the page's title bar to show 'Quillbox' in green #17664d "
               "(screenshot real-page.png), found no such pixels")


def second_start_hands_over_and_shows_the_window():
    with Session("second_start", wm=True) as s:
        first = s.launch("probe")
        window = s.shown_window()
        s.screen.close_by_wm()
        expect(s.screen.wait_viewable(window, False), "expected the window hidden after close")

        for hide, label in ((lambda: None, "hidden"),
                            (lambda: s.screen.minimize(window), "minimised")):
            hide()
            expect(s.screen.wait_viewable(window, False),
                   "expected the window %s before the second start" % label)
            second = s.launch("probe", name="second-start-" + label)
            second.expect_exit(0, 30, "second start while the window is %s" % label)
            expect(first.alive(), "expected the first program still running after a second "
                   "start, it ended with %s" % first.wait(0))
            expect(s.screen.wait_viewable(window, True),
                   "expected the %s window shown by the second start, saw %s"
                   % (label, s.screen.info(window)))
            expect(wait_until(lambda: s.screen.active_window() == window, 10),
                   "expected the window focused after the second start (window was %s), "
                   "the active window is %s" % (label, s.screen.active_window()))
        s.screenshot("after-second-start")
        windows = [w for w in s.screen.windows_named("Quillbox") if s.screen.is_viewable(w)]
        expect(windows == [window], "expected one window 'Quillbox', saw %s" % windows)


def failed_setup_ends_with_101():
    with Session("failed_setup", cloud=False) as s:
        # A runtime folder that takes files, but a regular file where the tray's folder goes.
        runtime = os.path.join(s.folder, "runtime-with-a-file")
        os.makedirs(runtime, mode=0o700)
        with open(os.path.join(runtime, "quillbox-tray"), "w") as f:
            f.write("a regular file where the tray's folder should be\n")
        created = s.screen.watch_created(os.path.join(s.folder, "created.log"))
        try:
            app = s.launch("probe", env={"XDG_RUNTIME_DIR": runtime})
            app.expect_exit(101, 60, "start with the tray icon's folder unusable")
        finally:
            created.stop()
        report = "Failed to setup app: error encountered during setup hook: "
        expect(report in app.stderr(),
               "expected the report %r on standard error, saw %r" % (report, app.stderr()[-800:]))
        # The setup hook runs once the window `main` exists.
        expect((420, 640) in created.sizes(), "expected the window main (420x640) created "
               "before the setup hook failed, saw windows of %s" % created.sizes())


if __name__ == "__main__":
    run(window_has_its_size_and_shows_the_page, real_page_shows_its_title,
        second_start_hands_over_and_shows_the_window, failed_setup_ends_with_101)
