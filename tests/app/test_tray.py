"""The tray icon as the desktop's tray host sees it: it registers, its menu holds
"Quillboxを表示" and "終了" in that order, the first brings the closed window back with the
same page, the second ends the program with status 0."""

import time

from harness import Session, expect, expect_resolved, run, wait_probe_loaded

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


if __name__ == "__main__":
    run(tray_menu_shows_the_window_and_quits, shown_window_keeps_its_page)
