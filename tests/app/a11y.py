"""What the program's page shows, read the way a screen reader reads it: through the desktop's
accessibility bus (AT-SPI). The tests find text and buttons here, with their places on the
screen, and click those places with the pointer as a person would.

The accessibility bus of a test desktop is started by AccessibilityBus; the tree is read by
a11y_tree.py in a child process with the desktop's environment, so every read is fresh.
"""

import json
import os
import signal
import subprocess
import sys
import time

from desktop_bus import die_with_parent

BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
TREE_SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "a11y_tree.py")
APPLICATION = "com.kelm.quillbox.desktop"


class AccessibilityBus:
    """at-spi-bus-launcher on the test's session bus, with the registry started at once."""

    def __init__(self, env, log_path):
        self.env = env
        self.log_path = log_path
        self.process = None

    def start(self, timeout=15):
        if not os.access(BUS_LAUNCHER, os.X_OK):
            raise AssertionError("expected the accessibility bus launcher at %s (package "
                                 "at-spi2-core), saw none" % BUS_LAUNCHER)
        log = open(self.log_path, "wb")
        # A group of its own: the launcher starts the bus daemon and the registry, which
        # end with it in stop().
        self.process = subprocess.Popen([BUS_LAUNCHER, "--launch-immediately"], env=self.env,
                                        stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                        start_new_session=True, preexec_fn=die_with_parent)
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            result = subprocess.run(
                ["gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path",
                 "/org/a11y/bus", "--method", "org.a11y.Bus.GetAddress"],
                env=self.env, capture_output=True, text=True, timeout=10)
            if result.returncode == 0 and "unix:" in result.stdout:
                return
            time.sleep(0.2)
        raise AssertionError("expected the accessibility bus on the session bus within %ds, "
                             "saw none (see %s)" % (timeout, self.log_path))


    def stop(self):
        if self.process is None:
            return
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.process.wait(5)


class Node(dict):
    """One showing node: role, name, text, box [x, y, width, height] on the screen."""

    @property
    def label(self):
        return self["name"] or self["text"]

    def centre(self):
        x, y, width, height = self["box"]
        return x + width // 2, y + height // 2


class PageView:
    """The program's accessibility tree as it is now, and waits for what it should show."""

    def __init__(self, env):
        self.env = env

    def nodes(self):
        result = subprocess.run([sys.executable, TREE_SCRIPT, APPLICATION], env=self.env,
                                capture_output=True, text=True, timeout=30)
        if result.returncode != 0:
            raise AssertionError("reading the accessibility tree failed: %s"
                                 % result.stderr[-800:])
        return [Node(n) for n in json.loads(result.stdout or "[]")]

    def document(self):
        """The nodes of the web page (under its 'document web' node); [] before it shows."""
        nodes = self.nodes()
        for i, node in enumerate(nodes):
            if node["role"] == "document web":
                depth = node["depth"]
                inside = [node]
                for later in nodes[i + 1:]:
                    if later["depth"] <= depth:
                        break
                    inside.append(later)
                return inside
        return []

    def wait(self, predicate, timeout, what):
        """Reads the page until predicate(nodes) is true; returns its value, or fails saying
        what the page showed instead."""
        deadline = time.monotonic() + timeout
        while True:
            nodes = self.document()
            value = predicate(nodes)
            if value:
                return value
            if time.monotonic() > deadline:
                raise AssertionError("expected the page to show %s within %ds, it showed: %s"
                                     % (what, timeout, describe(nodes)))
            time.sleep(0.3)

    def wait_button(self, name, timeout=30):
        return self.wait(lambda nodes: first(buttons(nodes), name), timeout,
                         "a button %r" % name)

    def wait_texts(self, texts, timeout=30):
        """Waits until every one of `texts` shows somewhere on the page."""
        return self.wait(lambda nodes: all(shows(nodes, t) for t in texts) and nodes, timeout,
                         "the texts %s" % (texts,))


def buttons(nodes):
    return [n for n in nodes if n["role"] == "push button"]


def first(nodes, label):
    for node in nodes:
        if node.label == label:
            return node
    return None


def by_id(nodes, element_id):
    """The node of the page element with this id, or None."""
    return next((n for n in nodes if n["id"] == element_id), None)


def shows(nodes, text):
    """True when `text` is the whole or a part of a node's name or text."""
    return any(text in n["name"] or text in n["text"] for n in nodes)


def task_rows(nodes):
    """The list rows, top to bottom: (title, [button labels], row node)."""
    rows = []
    for i, node in enumerate(nodes):
        if node["role"] != "list item":
            continue
        inside = []
        for later in nodes[i + 1:]:
            if later["depth"] <= node["depth"]:
                break
            inside.append(later)
        labels = [b.label for b in buttons(inside)]
        # The row's text holds the title, and an object mark for each embedded button.
        title = "".join(ch for ch in node["text"] if ch != "\ufffc").strip()
        if not title:
            title = " ".join(n["text"] for n in inside if n["role"] != "push button").strip()
        rows.append((title, labels, node))
    rows.sort(key=lambda row: row[2]["box"][1])
    return rows


def describe(nodes):
    shown = ["%s %r" % (n["role"], n.label) for n in nodes if n.label]
    return "; ".join(shown)[:1500] or "nothing"
