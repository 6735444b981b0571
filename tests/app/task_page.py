"""The real task page as a person sees it in a test desktop: its screens read through the
accessibility tree, the title bar's count read off the screen, its buttons clicked with the
pointer, and the launcher badge as the dock would show it.

Needs a Session started with a11y=True.
"""

import json
import time

from a11y import buttons, describe, first, task_rows
from fake_cloud import API_TOKEN
from harness import expect
from x11 import read_text

SIGN_IN_BUTTON = "Apple IDでサインイン"
VERSION_BUTTON = "ⓘ"
DELETE_BUTTON = "🗑"
COPY_BUTTON = "⧉"
ZONE = '{"zoneName":"com.apple.coredata.cloudkit.zone"}'
QUERY_BODY = ('{"zoneID":%s,"query":{"recordType":"CD_TaskItem"},"desiredKeys":["CD_title"],'
              '"resultsLimit":200}' % ZONE)


def delete_body(record_name):
    return ('{"zoneID":%s,"operations":[{"operationType":"forceDelete","record":'
            '{"recordName":%s}}]}' % (ZONE, json.dumps(record_name)))


def wait_list(session, titles, timeout=40):
    """Waits until the list screen shows exactly these rows (one or more), top to bottom,
    each with its copy and delete buttons; returns the rows (title, button labels, node)."""
    def listed(nodes):
        rows = task_rows(nodes)
        shown = [title for title, _, _ in rows]
        if shown != list(titles) or first(buttons(nodes), SIGN_IN_BUTTON):
            return None
        return rows
    rows = session.page.wait(listed, timeout, "the list %s" % (list(titles),))
    for title, labels, _ in rows:
        expect(labels == [COPY_BUTTON, DELETE_BUTTON],
               "expected the row %r with the buttons %s, saw %s"
               % (title, [COPY_BUTTON, DELETE_BUTTON], labels))
    return rows


def wait_sign_in_screen(session, timeout=40):
    """The sign-in screen: its button, and no list rows."""
    def signing_in(nodes):
        button = first(buttons(nodes), SIGN_IN_BUTTON)
        return button if button and not task_rows(nodes) else None
    return session.page.wait(signing_in, timeout, "the sign-in screen with %r" % SIGN_IN_BUTTON)


def click(session, node):
    x, y = node.centre()
    session.screen.click_at(x, y)


def title_bar_text(session, label):
    """What the title bar says left of its buttons ("Quillbox 3件"), read off a screenshot
    saved as the artifact <label>; OCR, so blanks may be missing or doubled."""
    nodes = session.page.document()
    version = first(buttons(nodes), VERSION_BUTTON)
    bars = [n for n in nodes if n["role"] == "landmark"]
    expect(version is not None and bars, "expected the title bar and its %s button, the page "
           "showed: %s" % (VERSION_BUTTON, describe(nodes)))
    bar = bars[0]["box"]
    screen = session.screenshot(label)
    return read_text(screen, [bar[0], bar[1], version["box"][0] - bar[0], bar[3]])


def expect_count_shown(session, count, label):
    """The title bar shows "<count>件" next to the product name."""
    deadline = time.monotonic() + 10
    while True:  # the count follows the rows at once; a retry only absorbs a torn picture
        text = title_bar_text(session, label)
        squeezed = text.replace(" ", "")
        if squeezed == "Quillbox%d件" % count:
            return
        if time.monotonic() > deadline:
            raise AssertionError("expected the title bar to read 'Quillbox %d件', OCR read %r "
                                 "(see %s.png)" % (count, text, label))
        time.sleep(0.5)


def wait_badge(session, count, timeout=10):
    """Waits until the latest launcher-badge signal shows `count` (count-visible true)."""
    deadline = time.monotonic() + timeout
    while True:
        signals = session.badges.signals()
        if signals:
            _, props, _ = signals[-1]
            if props.get("count") == count and props.get("count-visible") is True:
                return signals[-1]
        if time.monotonic() > deadline:
            raise AssertionError("expected the launcher badge to show %d, the last signals "
                                 "were %s" % (count, signals[-3:]))
        time.sleep(0.1)


def database_requests(session, operation):
    return session.cloud.requests("/private/" + operation)


def expect_api_token_only(request, what):
    expect(request["query"] == {"ckAPIToken": [API_TOKEN]},
           "%s: expected the query to hold ckAPIToken alone, saw %s" % (what, request["query"]))


def focused(nodes):
    """What has the keyboard focus on the page: (row title, button label) for a row's button,
    (None, label) for another node, or None when nothing on the page has it."""
    node = next((n for n in nodes if n.get("focused") and n["role"] != "document web"), None)
    if node is None:
        return None
    y = node.centre()[1]
    for title, _, row in task_rows(nodes):
        if node["role"] == "push button" and row["box"][1] <= y <= row["box"][1] + row["box"][3]:
            return title, node.label
    return None, node.label


def wait_focused(session, expected, timeout=15):
    """Waits until the page's focus is `expected` (as `focused` gives it)."""
    return session.page.wait(lambda nodes: focused(nodes) == expected and nodes, timeout,
                             "the focus on %s" % (expected,))


def tab_to(session, expected, key="Tab", most=100):
    """Presses `key` until the focus is `expected` (as `focused` gives it), as a keyboard user
    moves through the page; fails after `most` presses."""
    for _ in range(most):
        if focused(session.page.document()) == expected:
            return
        session.screen.press_key(key)
        time.sleep(0.2)  # the focus moves in the web process after the key event
    raise AssertionError("expected %d presses of %s to reach %s, the focus is on %s"
                         % (most, key, expected, focused(session.page.document())))
