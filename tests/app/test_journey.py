"""A person's first days with Quillbox, in the real program from a fresh profile: the sign-in
screen; the sign-in through the browser and the callback link; the list and the badge; a
deletion with the row's button; the closed window while the badge keeps following the
service; the tray menu's show and quit; and a new start that needs no second sign-in."""

import subprocess
import sys
import urllib.parse

from desktop_entries import CALLBACK_SCHEME
from fake_cloud import SIGN_IN_ADDRESS
from harness import Session, expect, run, wait_until
from task_page import (DELETE_BUTTON, click, database_requests, delete_body,
                       expect_count_shown, wait_badge, wait_list, wait_sign_in_screen)

TOKEN = "journey+token/1="
CALLBACK_LINK = (CALLBACK_SCHEME + "://callback?ckWebAuthToken="
                 + urllib.parse.quote(TOKEN, safe=""))
INSTALLED_ENTRY = "/usr/share/applications/com.kelm.quillbox.desktop.desktop"
# Prints the file of the desktop's default handler of a link scheme (argv[1]).
HANDLER_FILE = """import sys
from gi.repository import Gio
app = Gio.AppInfo.get_default_for_uri_scheme(sys.argv[1])
print(app.get_filename() if app else "none")
"""
RECORDS = [("rec-milk", "Buy milk", 1_700_000_100_000),
           ("rec-bank", "Call the bank", 1_700_000_200_000),
           ("rec-plants", "Water the plants", 1_700_000_300_000)]
TITLES = [title for _, title, _ in RECORDS]
DELETED = RECORDS[1]
ADDED = ("rec-books", "Return the books", 1_700_000_400_000)
SHOW, QUIT = "Quillboxを表示", "終了"
# The page refreshes every 30 s; a little more for the refresh itself.
POLL_WAIT_SECONDS = 45


class Installed:
    """How the journey starts the program: the test build, or the installed package."""

    def __init__(self, command=None):
        self.command = command  # None: the test build

    def session(self, name):
        if self.command is None:
            return Session(name, wm=True, a11y=True)
        # No desktop entry of ours: the callback link goes to the installed one.
        return Session(name, wm=True, a11y=True, entry_program=False, data_dirs="/usr/share")

    def expect_link_handler(self, session):
        """In the package's case, the desktop hands the callback link to the installed entry."""
        if self.command is None:
            return
        result = subprocess.run([sys.executable, "-c", HANDLER_FILE, CALLBACK_SCHEME],
                                env=session.env, capture_output=True, text=True, timeout=20)
        expect(result.stdout.strip() == INSTALLED_ENTRY, "expected the desktop's handler of "
               "%s to be %s, saw %r %s" % (CALLBACK_SCHEME, INSTALLED_ENTRY,
                                           result.stdout.strip(), result.stderr[-500:]))

    def launch(self, session, name):
        if self.command is None:
            return session.launch("test", name=name)
        return session.launch(command=self.command, name=name)


def _tray_menu(session, item):
    tray = session.watcher.tray_item(item)
    ids = {label: entry_id for entry_id, label, _ in tray.menu_entries()}
    expect(SHOW in ids and QUIT in ids, "expected %r and %r in the tray menu, saw %s"
           % (SHOW, QUIT, list(ids)))
    return tray, ids


def _sign_in(s, window):
    button = wait_sign_in_screen(s)
    s.screenshot("1-sign-in", window)
    s.browser_callback(CALLBACK_LINK)
    click(s, button)
    opened = wait_until(s.browser_opened, 20)
    expect(opened == [SIGN_IN_ADDRESS], "expected the browser asked once for the sign-in "
           "address %s (the service's redirectURL), saw %s" % (SIGN_IN_ADDRESS, opened))


def _delete(s, window, rows):
    name, title, _ = DELETED
    row = next(node for shown, _, node in rows if shown == title)
    inside = [n for n in s.page.document()
              if n["role"] == "push button" and n.label == DELETE_BUTTON
              and row["box"][1] <= n.centre()[1] <= row["box"][1] + row["box"][3]]
    expect(len(inside) == 1, "expected one %s button in the row %r, saw %d"
           % (DELETE_BUTTON, title, len(inside)))
    click(s, inside[0])
    remaining = [t for t in TITLES if t != title]
    wait_list(s, remaining)
    modifies = database_requests(s, "records/modify")
    expect([r["body"] for r in modifies] == [delete_body(name)],
           "expected one records/modify with the body %s, saw %s"
           % (delete_body(name), [r["body"] for r in modifies]))
    expect(s.cloud.record_names() == [r[0] for r in RECORDS if r[0] != name],
           "expected the service to have deleted %s, it holds %s" % (name,
                                                                    s.cloud.record_names()))
    wait_badge(s, len(remaining))
    expect_count_shown(s, len(remaining), "3-after-delete-title-bar")
    s.screenshot("3-after-delete", window)
    return remaining


def journey(installed):
    with installed.session("journey") as s:
        s.cloud.add_token(TOKEN)
        for record in RECORDS:
            s.cloud.add_record(*record)
        installed.expect_link_handler(s)

        app = installed.launch(s, "first-start")
        window = s.shown_window()
        _sign_in(s, window)
        wait_list(s, TITLES)
        wait_badge(s, len(TITLES))
        expect_count_shown(s, len(TITLES), "2-list-title-bar")
        s.screenshot("2-list", window)
        if s.entry_program:  # our entry logs each launch through the desktop
            launches = wait_until(lambda: [l for l in s.second_launches() if l[1] is not None],
                                  20)
            expect(launches == [(CALLBACK_LINK, 0)], "expected one second launch with the "
                   "callback link, ending with 0, saw %s" % s.second_launches())

        remaining = _delete(s, window, wait_list(s, TITLES))

        tray, ids = _tray_menu(s, s.watcher.wait_item())
        s.screen.close_by_wm()
        expect(s.screen.wait_viewable(window, False), "expected the window hidden after the "
               "window manager's close, saw %s" % s.screen.info(window))
        s.cloud.add_record(*ADDED)
        wait_badge(s, len(remaining) + 1, POLL_WAIT_SECONDS)
        expect(app.alive() and not s.screen.is_viewable(window),
               "expected the program running with its window hidden while the badge "
               "followed the service; alive %s, window %s" % (app.alive(),
                                                             s.screen.info(window)))
        s.screenshot("4-window-closed")

        tray.click(ids[SHOW])
        expect(s.screen.wait_viewable(window, True), "clicked %s: expected the window back, "
               "saw %s" % (SHOW, s.screen.info(window)))
        everything = remaining + [ADDED[1]]
        wait_list(s, everything)
        s.screenshot("5-shown-again", window)
        tray.click(ids[QUIT])
        app.expect_exit(0, 20, "clicked %s in the tray menu" % QUIT)

        # The same profile again: the stored token signs the page in.
        started = len(s.cloud.requests())
        again = installed.launch(s, "second-start")
        window = s.shown_window()
        wait_list(s, everything)
        s.screenshot("6-started-again", window)
        expect(s.browser_opened() == [SIGN_IN_ADDRESS],
               "expected no second sign-in, the browser was asked for %s" % s.browser_opened())
        checks = [r for r in s.cloud.requests()[started:] if r["path"].endswith("users/current")]
        expect(checks and all(r["query"].get("ckWebAuthToken") == [TOKEN] for r in checks),
               "expected each sign-in check after the new start to carry the stored token "
               "%r, saw %s" % (TOKEN, [r["query"] for r in checks]))
        items = wait_until(lambda: s.watcher.items()[1:], 30)
        expect(items, "expected the new start's tray item to register")
        tray, ids = _tray_menu(s, items[-1])
        tray.click(ids[QUIT])
        again.expect_exit(0, 20, "clicked %s in the new start's tray menu" % QUIT)


def journey_with_the_test_build():
    journey(Installed())


if __name__ == "__main__":
    run(journey_with_the_test_build)
