"""An accessibility client connected to the program's page, as a screen reader is: it reads
the page's whole tree once, which makes the engine keep its accessibility tree from then on,
and then listens to the page's events until it is ended. Prints "ready NODES" once it has read
the tree. Run with the session's environment (DISPLAY, DBUS_SESSION_BUS_ADDRESS).

Usage: a11y_client.py APPLICATION_NAME
"""

import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

# What a screen reader listens to while the user reads the list.
EVENTS = ("object:children-changed", "object:text-changed", "object:state-changed",
          "object:property-change", "focus:")


def _read(node, depth=0):
    """Every node below `node`, with the name and text a screen reader would speak."""
    count = 1
    try:
        node.get_name()
        node.get_role_name()
        if "Text" in node.get_interfaces():
            Atspi.Text.get_text(node, 0, Atspi.Text.get_character_count(node))
        children = [node.get_child_at_index(i) for i in range(node.get_child_count())]
    except GLib.Error:
        return count
    for child in children:
        if child is not None and depth < 80:
            count += _read(child, depth + 1)
    return count


def main():
    wanted = sys.argv[1]
    desktop = Atspi.get_desktop(0)
    app = None
    for i in range(desktop.get_child_count()):
        child = desktop.get_child_at_index(i)
        if child is not None and child.get_name() == wanted:
            app = child
    if app is None:
        print("no application %s on the accessibility bus" % wanted, flush=True)
        return 1
    seen = [0]

    def on_event(event):
        seen[0] += 1

    listener = Atspi.EventListener.new(on_event)
    for kind in EVENTS:
        listener.register(kind)
    print("ready %d" % _read(app), flush=True)
    Atspi.event_main()
    return 0


if __name__ == "__main__":
    sys.exit(main())
