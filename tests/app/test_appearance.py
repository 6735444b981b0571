"""Light and dark appearance of the real program: the list screen with the version popover
open (clicked with the pointer), in the light palette by default and in the dark one when
the desktop prefers dark, told either way a desktop can tell it: the GTK theme variant in
the environment, or the desktop's colour-scheme setting (GSettings, here a keyfile). And the
error line of a failed refresh, in view above a list longer than the window."""

import os

from a11y import by_id, shows
from harness import Session, expect, run
from task_page import VERSION_BUTTON, click, wait_list

TITLES = ["Water the plants", "Pay the rent"]
PALETTES = {  # page background, rows and popovers
    "light": {"page": (0xF5, 0xF7, 0xF6), "card": (0xFF, 0xFF, 0xFF)},
    "dark": {"page": (0x16, 0x1A, 0x18), "card": (0x23, 0x28, 0x26)},
}
KEYFILE = "[org/gnome/desktop/interface]\ncolor-scheme='prefer-dark'\n"


def _close_to(seen, want, tolerance=2):
    return all(abs(a - b) <= tolerance for a, b in zip(seen, want))


def _expect_colour(what, seen, want, picture):
    expect(_close_to(seen, want), "%s: expected #%02x%02x%02x, saw #%02x%02x%02x (see %s)"
           % ((what,) + tuple(want) + tuple(seen) + (picture,)))


def _popover_in(name, scheme, desktop_env=lambda session: {}):
    """Opens the popover in a desktop whose environment for the program desktop_env gives,
    and checks the colours of `scheme`."""
    with Session(name, wm=True, a11y=True) as s:
        s.cloud.open_session()
        for i, title in enumerate(TITLES):
            s.cloud.add_record("rec-%d" % i, title, 1_700_000_000_000 + i)
        s.launch("test", env=desktop_env(s))
        window = s.shown_window()
        rows = wait_list(s, TITLES)
        version = s.page.wait_button(VERSION_BUTTON)
        click(s, version)
        popover = s.page.wait(lambda nodes: by_id(nodes, "version-popover"), 15,
                              "the version popover")
        expect("バージョン 1.0.0" in popover["text"], "expected the popover to read "
               "'バージョン 1.0.0', saw %r" % popover["text"])
        picture = s.screenshot("popover-%s" % name, window)

        palette = PALETTES[scheme]
        doc = [n for n in s.page.document() if n["role"] == "document web"][0]["box"]
        # Below the rows, left of the popover: nothing but the page's background.
        _expect_colour("page background", s.screen.pixel(picture, doc[0] + 8, doc[1] + doc[3] - 8),
                       palette["page"], picture)
        row = rows[0][2]["box"]
        _expect_colour("row background", s.screen.pixel(picture, row[0] + 6, row[1] + row[3] // 2),
                       palette["card"], picture)
        box = popover["box"]
        _expect_colour("popover background",
                       s.screen.pixel(picture, box[0] + 5, box[1] + box[3] // 2),
                       palette["card"], picture)


def light_by_default():
    _popover_in("light", "light")


def dark_from_the_gtk_theme():
    _popover_in("dark-gtk-theme", "dark", lambda session: {"GTK_THEME": "Adwaita:dark"})


def dark_from_the_desktop_colour_scheme():
    def prefer_dark(session):
        # The keyfile backend reads the user's settings from this file, as a desktop's
        # settings daemon would have written them.
        folder = os.path.join(session.config_home, "glib-2.0", "settings")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "keyfile"), "w") as f:
            f.write(KEYFILE)
        return {"GSETTINGS_BACKEND": "keyfile"}
    _popover_in("dark-colour-scheme", "dark", prefer_dark)


def error_line_over_a_long_list():
    titles = ["task %02d" % i for i in range(40)]  # about four windows high
    failure = "iCloudに接続できませんでした: "
    for scheme, env in (("light", {}), ("dark", {"GTK_THEME": "Adwaita:dark"})):
        with Session("error-line-" + scheme, wm=True, a11y=True) as s:
            s.cloud.open_session()
            for i, title in enumerate(titles):
                s.cloud.add_record("rec-%d" % i, title, 1_700_000_000_000 + i)
            s.launch("test", env=env)
            window = s.shown_window()
            # One render draws every row; only those in view reach the accessibility tree.
            s.page.wait(lambda nodes: shows(nodes, titles[0]), 40, "the first row")
            s.cloud.stop()  # the service goes down
            click(s, s.page.wait_button("⟳"))
            line = s.page.wait(lambda nodes: shows(nodes, failure) and
                               by_id(nodes, "error-message"), 30, "the error line")
            picture = s.screenshot("error-line-%s" % scheme, window)
            doc = [n for n in s.page.document() if n["role"] == "document web"][0]["box"]
            box = line["box"]
            expect(box[3] > 0 and doc[1] <= box[1] and box[1] + box[3] <= doc[1] + doc[3],
                   "%s: expected the error line %s inside the page %s on screen (see %s)"
                   % (scheme, box, doc, picture))
            # Its top padding, over the rows that pass beneath: the page's own background.
            _expect_colour("%s: error line background" % scheme,
                           s.screen.pixel(picture, box[0] + box[2] // 2, box[1] + 2),
                           PALETTES[scheme]["page"], picture)


if __name__ == "__main__":
    run(light_by_default, dark_from_the_gtk_theme, dark_from_the_desktop_colour_scheme,
        error_line_over_a_long_list)
