"""A keyboard user's list in the real program, the focus read on the accessibility bus: one
refresh for each activation of the window, the focus kept on its record's button through a
refresh and a copy, and no focused button hidden under the error line."""

import os
import time

from a11y import by_id
from harness import Session, expect, run, wait_until
from task_page import (COPY_BUTTON, DELETE_BUTTON, database_requests, focused, tab_to,
                       wait_badge, wait_focused, wait_list)

RECORDS = [("rec-%02d" % i, "タスク %02d" % i, 1_700_000_000_000 + i * 1000) for i in range(40)]
# The page's own timer refreshes 30 s after it starts; what a test counts must end before.
TIMER_SECONDS = 30
COPIED_BUTTON = "✓"


def _signed_in(s, records):
    s.cloud.open_session()
    for record in records:
        s.cloud.add_record(*record)
    s.launch("test")
    window = s.shown_window()
    wait_badge(s, len(records), timeout=60)
    return window


def _checks(s):
    return database_requests(s, "users/current")


def _switch_away_and_back(s, window, other):
    s.screen.activate(other)
    time.sleep(0.5)
    s.screen.activate(window)
    time.sleep(1.5)  # the refresh that the activation starts


def one_refresh_per_activation():
    with Session("activations", wm=True, a11y=True) as s:
        window = _signed_in(s, RECORDS[:3])
        other, other_window = s.screen.other_window("other-program",
                                                    os.path.join(s.folder, "other.log"))
        try:
            time.sleep(1.5)  # the start's own focus events have come and gone
            started = _checks(s)[0]["time"]
            before = len(_checks(s))
            for activation in range(1, 5):
                _switch_away_and_back(s, window, other_window)
                expect(s.screen.active_window() == window, "expected our window active after "
                       "activation %d, saw %s" % (activation, s.screen.active_window()))
            checks = _checks(s)
            expect(checks[-1]["time"] - started < TIMER_SECONDS,
                   "expected the four activations within the page's first %d s, they took "
                   "longer; a timer refresh may be among them" % TIMER_SECONDS)
            gaps = ["%.3f" % (b["time"] - a["time"]) for a, b in zip(checks[before:],
                                                                      checks[before + 1:])]
            expect(len(checks) - before == 4, "expected four users/current checks for four "
                   "activations, saw %d (seconds between them: %s)"
                   % (len(checks) - before, gaps))
        finally:
            other.kill()
            other.wait(5)


def focus_stays_on_its_button():
    with Session("focus-kept", wm=True, a11y=True) as s:
        records = RECORDS[:3]
        window = _signed_in(s, records)
        other, other_window = s.screen.other_window("other-program",
                                                    os.path.join(s.folder, "other.log"))
        try:
            wait_list(s, [title for _, title, _ in records])
            s.screen.activate(window)
            middle = records[1][1]
            tab_to(s, (middle, DELETE_BUTTON))
            before = len(_checks(s))
            _switch_away_and_back(s, window, other_window)
            expect(wait_until(lambda: len(database_requests(s, "records/query")) > before, 10),
                   "expected the activation to refresh the list")
            wait_list(s, [title for _, title, _ in records])
            wait_focused(s, (middle, DELETE_BUTTON))
        finally:
            other.kill()
            other.wait(5)

        s.screen.press_key("shift+Tab")
        wait_focused(s, (middle, COPY_BUTTON))
        s.screen.press_key("space")
        # The mark shows for 1.5 s, which a slow read of the tree can miss: the focus must be
        # on the row's copy button whichever glyph it shows, and stay there after the mark.
        s.page.wait(lambda nodes: focused(nodes) in ((middle, COPIED_BUTTON),
                                                     (middle, COPY_BUTTON)) and nodes, 15,
                    "the focus on %r's copy button" % middle)
        time.sleep(2)
        wait_focused(s, (middle, COPY_BUTTON))
        s.screen.press_key("Tab")
        wait_focused(s, (middle, DELETE_BUTTON))


def no_focus_under_the_error_line():
    with Session("error-line", wm=True, a11y=True) as s:
        window = _signed_in(s, RECORDS)
        s.cloud.stop()  # the service is down
        s.screen.activate(window)
        tab_to(s, (None, "⟳"))
        s.screen.press_key("Return")
        line = s.page.wait(lambda nodes: by_id(nodes, "error-message"), 20, "the error line")
        s.screenshot("error-line", window)
        stops = []
        for stop in range(2 * len(RECORDS)):
            s.screen.press_key("Tab")
            time.sleep(0.2)  # the focus moves, and the list scrolls, in the web process
            # The timer's refresh hides the line for the moment its request takes.
            nodes = s.page.wait(lambda nodes: by_id(nodes, "error-message") and nodes, 10,
                                "the error line at Tab stop %d" % stop)
            line = by_id(nodes, "error-message")
            node = next((n for n in nodes if n.get("focused") and n["role"] == "push button"),
                        None)
            if node is None:
                continue
            stops.append(focused(nodes))
            bottom, line_top = node["box"][1] + node["box"][3], line["box"][1]
            if bottom > line_top:
                s.screenshot("under-the-line", window)
            expect(bottom <= line_top, "Tab stop %d: expected the focused %s to show above the "
                   "error line (top %d), its bottom is at %d; see under-the-line.png"
                   % (stop, focused(nodes), line_top, bottom))
            if stops[-1] == (RECORDS[-1][1], DELETE_BUTTON):
                break
        last = RECORDS[-1][1]
        expect((last, DELETE_BUTTON) in stops, "expected the Tab stops to reach the last row's "
               "%s, they were %s" % (DELETE_BUTTON, stops[-6:]))


if __name__ == "__main__":
    run(one_refresh_per_activation, focus_stays_on_its_button, no_focus_under_the_error_line)
