"""Prints, as one JSON list, what the accessibility tree of one application shows: every
showing node with its role, name, text and place on the screen. Run with the test desktop's
environment (DISPLAY, DBUS_SESSION_BUS_ADDRESS), which names the accessibility bus.

Usage: a11y_tree.py APPLICATION_NAME
"""

import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

MAX_DEPTH = 60


def _text(node, interfaces):
    if "Text" not in interfaces:
        return ""
    count = Atspi.Text.get_character_count(node)
    return Atspi.Text.get_text(node, 0, count) if count > 0 else ""


def _extents(node, interfaces):
    if "Component" not in interfaces:
        return None
    box = Atspi.Component.get_extents(node, Atspi.CoordType.SCREEN)
    return [box.x, box.y, box.width, box.height]


def _walk(node, depth, in_page, out):
    if depth > MAX_DEPTH:
        return
    try:
        states = node.get_state_set()
        # GTK's own containers do not report SHOWING; the page's nodes do.
        if in_page and not states.contains(Atspi.StateType.SHOWING):
            return  # out of the layout or off screen: a person does not see it
        role = node.get_role_name()
        in_page = in_page or role == "document web"
        interfaces = node.get_interfaces()
        attributes = node.get_attributes() or {}
        entry = {"role": role, "name": node.get_name() or "", "id": attributes.get("id", ""),
                 "text": _text(node, interfaces), "box": _extents(node, interfaces),
                 "depth": depth, "enabled": states.contains(Atspi.StateType.ENABLED),
                 "focused": states.contains(Atspi.StateType.FOCUSED)}
        children = [node.get_child_at_index(i) for i in range(node.get_child_count())]
    except GLib.Error:
        return  # the node went away while we read it (the page re-rendered)
    out.append(entry)
    for child in children:
        if child is not None:
            _walk(child, depth + 1, in_page, out)


def main():
    wanted = sys.argv[1]
    desktop = Atspi.get_desktop(0)
    out = []
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_name() == wanted:
            _walk(app, 0, False, out)
    json.dump(out, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()
