"""The tray icon as the desktop's tray host sees it: it registers, its menu holds
"Quillboxを表示" and "終了" in that order, the first brings the closed window back with the
same page, the second ends the program with status 0. Its image, and the window's icon, are
drawn for the size and scale the desktop shows them at; with only an XEmbed tray the icon
still carries the tooltip "Quillbox"."""

import subprocess
import time

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf, Gtk  # noqa: E402

from harness import Session, expect, expect_resolved, run, wait_probe_loaded, wait_until  # noqa: E402
from x11 import read_text  # noqa: E402

MENU = ["Quillboxを表示", "終了"]


def _tray(s):
    item = s.watcher.wait_item()
    tray = s.watcher.tray_item(item)
    entries = tray.menu_entries()
    labels = [label for _, label, _ in entries]
    expect(labels == MENU, "expected the tray menu %s, saw %s" % (MENU, labels))
    for entry_id, label, props in entries:
        expect(props.get("enabled", True) and props.get("type", "standard") == "standard",
               "expected %r a plain enabled entry, saw %s" % (label, props))
    return tray, {label: entry_id for entry_id, label, _ in entries}


def _close_and_check_hidden(s, app, window):
    s.screen.close_by_wm()
    expect(s.screen.wait_viewable(window, False),
           "expected the window unmapped after the window manager's close, saw %s"
           % s.screen.info(window))
    time.sleep(1)
    expect(app.alive(), "expected the program to live on after its window was closed, it "
           "ended with %s; stderr: %s" % (app.wait(0), app.stderr()[-800:]))


def tray_menu_shows_the_window_and_quits():
    with Session("tray_menu", wm=True) as s:
        app = s.launch("probe")
        window = s.shown_window()
        tray, ids = _tray(s)
        title = tray.properties().get("Title")
        expect(title == "Quillbox", "expected the tray item's Title 'Quillbox', saw %r" % title)

        _close_and_check_hidden(s, app, window)
        labels = [label for _, label, _ in tray.menu_entries()]
        expect(labels == MENU, "expected the tray menu still %s after close, saw %s"
               % (MENU, labels))
        s.screenshot("closed")
        tray.click(ids[MENU[0]])
        expect(s.screen.wait_viewable(window, True),
               "clicked %s: expected the window mapped again, saw %s"
               % (MENU[0], s.screen.info(window)))
        s.screenshot("shown-from-tray")

        tray.click(ids[MENU[1]])
        app.expect_exit(0, 20, "clicked %s in the tray menu" % MENU[1])


def shown_window_keeps_its_page():
    with Session("same_page", wm=True) as s:
        app = s.launch("probe")
        window = s.shown_window()
        loaded = wait_probe_loaded(s)
        tray, ids = _tray(s)
        _close_and_check_hidden(s, app, window)
        tray.click(ids[MENU[0]])
        expect(s.screen.wait_viewable(window, True), "expected the window mapped again")
        outcome = s.cloud.run_step("shape", mode="page")
        shape = expect_resolved(outcome, "page after show")
        loads = s.cloud.events("loaded")
        expect(len(loads) == 1, "expected the page loaded once (not reloaded by show), saw "
               "%d loads: %s" % (len(loads), loads))
        expect(outcome.get("page") == loaded["page"],
               "expected the same page id %s after show, saw %s" % (loaded["page"],
                                                                 outcome.get("page")))
        expect(shape.get("visibility") == "visible",
               "expected the page visible after show, saw %s" % shape)


def _window_icon_sizes(s, window):
    """The sizes in the window's _NET_WM_ICON, in its order (width, height, pixels...)."""
    out = subprocess.run(["xprop", "-id", str(window), "-notype", "32c", "_NET_WM_ICON"],
                         env=s.env, capture_output=True, text=True, timeout=10).stdout
    values = [int(v) for v in out.split("=", 1)[1].replace(",", " ").split()] if "=" in out else []
    sizes, i = [], 0
    while i + 1 < len(values):
        sizes.append((values[i], values[i + 1]))
        i += 2 + values[i] * values[i + 1]
    return sizes


def icons_are_drawn_for_their_size_and_scale():
    with Session("icon_sizes") as s:
        s.launch("probe")
        window = s.shown_window()
        sizes = _window_icon_sizes(s, window)
        expect(sizes[:1] == [(32, 32)] and {(16, 16), (48, 48)} <= set(sizes),
               "expected the window icons 32x32 first, then the drawn 16, 48 and larger, saw %s"
               % sizes)
        # A tray host looks the item's icon up in its theme path, at its size and scale.
        props = s.watcher.tray_item(s.watcher.wait_item()).properties()
        theme = Gtk.IconTheme.new()
        theme.append_search_path(props["IconThemePath"])
        for size, scale in ((16, 1), (16, 2), (24, 2), (32, 1), (32, 2), (64, 2)):
            info = theme.lookup_icon_for_scale(props["IconName"], size, scale, 0)
            path = info.get_filename() if info else None
            drawn = GdkPixbuf.Pixbuf.new_from_file(path).get_width() if path else None
            expect(drawn == size * scale, "a %d px tray icon at scale %d: expected a drawn %d px "
                   "image, the host finds %s (%s px)" % (size, scale, size * scale, path, drawn))


def _xprop(s, window, name):
    return subprocess.run(["xprop", "-id", str(window), name], env=s.env, capture_output=True,
                          text=True, timeout=10).stdout


def _tooltip_window(s, pid):
    """A shown tooltip window of the process `pid`, or None."""
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid), ""],
                         env=s.env, capture_output=True, text=True, timeout=10).stdout
    for window in (int(w) for w in out.split()):
        if "_NET_WM_WINDOW_TYPE_TOOLTIP" in _xprop(s, window, "_NET_WM_WINDOW_TYPE"):
            return window
    return None


def xembed_tray_icon_has_the_tooltip():
    with Session("xembed", tray_watcher=False, cloud=False) as s:
        tray = subprocess.Popen(["trayer", "--edge", "top", "--widthtype", "pixel", "--width",
                                 "200", "--height", "32"], env=s.env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        try:
            app = s.launch("probe")
            s.shown_window()
            # Beside the window, the small one in the tray.
            icon = wait_until(lambda: [w for w in s.screen.windows_named("Quillbox")
                                       if (s.screen.info(w) or {}).get("width", 999) <= 64
                                       and s.screen.is_viewable(w)], 20)
            expect(icon, "expected the XEmbed icon in trayer, saw none")
            info = s.screen.info(icon[0])
            # The pointer rests on the icon, as a person's would.
            subprocess.run(["xdotool", "mousemove", str(info["x"] + info["width"] // 2),
                            str(info["y"] + info["height"] // 2)], env=s.env, timeout=10)
            tip = wait_until(lambda: _tooltip_window(s, app.process.pid), 20)
            expect(tip, "expected a tooltip over the XEmbed icon, saw none")
            box = s.screen.info(tip)
            screen = s.screenshot("tooltip")
            text = read_text(screen, (box["x"], box["y"], box["width"], box["height"]), "eng")
            expect("Quillbox" in text, "expected the tooltip to read Quillbox, OCR read %r "
                   "(see tooltip.png)" % text)
        finally:
            tray.kill()
            tray.wait(5)
        expect(app.alive(), "expected the program running")
        complaints = [line for line in app.stderr().splitlines() if "CRITICAL" in line]
        expect(complaints == [], "expected a quiet start in an XEmbed tray, saw %s" % complaints)


if __name__ == "__main__":
    run(tray_menu_shows_the_window_and_quits, shown_window_keeps_its_page,
        icons_are_drawn_for_their_size_and_scale, xembed_tray_icon_has_the_tooltip)
