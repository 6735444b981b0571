"""The session-bus side of the desktop, as the tests see it: a private bus, a stand-in
StatusNotifierWatcher that tray items register with, a dbusmenu client that reads and
clicks the tray menu, and a recorder of launcher-badge signals.

D-Bus callbacks run on one GLib main-loop thread (GlibLoop); the public methods are called
from the test's thread and are thread-safe.
"""

import os
import subprocess
import threading
import time

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%s</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
%s  </policy>
</busconfig>
"""

WATCHER_NAME = "org.kde.StatusNotifierWatcher"
WATCHER_XML = """<node>
 <interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <signal name="StatusNotifierItemRegistered"><arg name="service" type="s"/></signal>
  <signal name="StatusNotifierItemUnregistered"><arg name="service" type="s"/></signal>
  <signal name="StatusNotifierHostRegistered"/>
 </interface>
</node>"""

LAUNCHER_ENTRY_INTERFACE = "com.canonical.Unity.LauncherEntry"


def die_with_parent():
    """preexec_fn: the child gets SIGKILL when the test process dies, even when CTest kills
    the test at its time-out, so no Xvfb or bus outlives it."""
    import ctypes
    import signal
    ctypes.CDLL("libc.so.6", use_errno=True).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


class PrivateBus:
    """A dbus-daemon of the test's own, with no service activation."""

    def __init__(self, directory, refused_names=()):
        """refused_names: well-known names that this bus lets nobody own."""
        self.directory = directory
        self.refused_names = refused_names
        self.process = None
        self.address = None

    def start(self, timeout=10):
        config = os.path.join(self.directory, "bus.conf")
        refusals = "".join('    <deny own="%s"/>\n' % name for name in self.refused_names)
        with open(config, "w") as f:
            f.write(BUS_CONFIG % (self.directory, refusals))
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["dbus-daemon", "--config-file=" + config, "--nofork", "--nopidfile",
             "--print-address=%d" % write_end],
            pass_fds=(write_end,), stdin=subprocess.DEVNULL, preexec_fn=die_with_parent,
            stderr=open(os.path.join(self.directory, "..",
                                     os.path.basename(self.directory) + ".log"), "wb"))
        os.close(write_end)
        self.address = _read_line(read_end, timeout, "dbus-daemon's address")
        return self.address

    def connect(self):
        flags = (Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
                 | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)
        return Gio.DBusConnection.new_for_address_sync(self.address, flags, None, None)


def _read_line(fd, timeout, what):
    """One line from a pipe, within `timeout` seconds; the pipe is closed afterwards."""
    deadline = time.monotonic() + timeout
    data = b""
    try:
        import select
        while b"\n" not in data:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([fd], [], [], left)[0]:
                raise AssertionError("expected %s within %ds, saw %r" % (what, timeout, data))
            chunk = os.read(fd, 256)
            if not chunk:
                raise AssertionError("expected %s, saw the pipe closed after %r" % (what, data))
            data += chunk
    finally:
        os.close(fd)
    return data.decode().strip()


class GlibLoop:
    """Runs the default GLib main context on a thread of its own."""

    def __init__(self):
        self._loop = GLib.MainLoop()
        self._thread = threading.Thread(target=self._loop.run, daemon=True)

    def start(self):
        self._thread.start()

    def stop(self):
        self._loop.quit()
        self._thread.join(5)


def _request_name(connection, name):
    reply = connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                 "org.freedesktop.DBus", "RequestName",
                                 GLib.Variant("(su)", (name, 4)), GLib.VariantType("(u)"),
                                 Gio.DBusCallFlags.NONE, 5000, None)
    if reply.unpack()[0] != 1:
        raise AssertionError("expected to own %s on the private bus, saw reply %s"
                             % (name, reply.unpack()))


class StatusNotifierWatcher:
    """Stand-in for the desktop's tray host: records the items that register."""

    def __init__(self, bus):
        self._connection = bus.connect()
        self._cond = threading.Condition()
        self._items = []  # (bus name, object path)

    def start(self):
        info = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML).interfaces[0]
        self._connection.register_object("/StatusNotifierWatcher", info, self._on_call,
                                         self._on_get_property, None)
        _request_name(self._connection, WATCHER_NAME)
        _request_name(self._connection, "org.kde.StatusNotifierHost-%d" % os.getpid())

    def _on_call(self, connection, sender, path, interface, method, parameters, invocation):
        if method == "RegisterStatusNotifierItem":
            service = parameters.unpack()[0]
            if service.startswith("/"):
                item = (sender, service)
            else:
                item = (service, "/StatusNotifierItem")
            with self._cond:
                self._items.append(item)
                self._cond.notify_all()
            invocation.return_value(None)
            connection.emit_signal(None, "/StatusNotifierWatcher", WATCHER_NAME,
                                   "StatusNotifierItemRegistered",
                                   GLib.Variant("(s)", (item[0] + item[1],)))
        elif method == "RegisterStatusNotifierHost":
            invocation.return_value(None)
        else:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)

    def _on_get_property(self, connection, sender, path, interface, name):
        with self._cond:
            items = [b + p for b, p in self._items]
        if name == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", items)
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        if name == "ProtocolVersion":
            return GLib.Variant("i", 0)
        return None

    def items(self):
        with self._cond:
            return list(self._items)

    def wait_item(self, timeout=30):
        """The first registered item (bus name, object path); fails when none registers."""
        deadline = time.monotonic() + timeout
        with self._cond:
            while not self._items:
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError("tray: expected a StatusNotifierItem to register with "
                                         "the watcher within %ds, saw none" % timeout)
                self._cond.wait(left)
            return self._items[0]

    def tray_item(self, item):
        return TrayItem(self._connection, item[0], item[1])


class TrayItem:
    """A registered StatusNotifierItem and its dbusmenu, read and clicked over D-Bus."""

    def __init__(self, connection, bus_name, path):
        self._connection = connection
        self.bus_name = bus_name
        self.path = path
        self._menu = None

    def _call(self, path, interface, method, args, reply_type):
        reply = self._connection.call_sync(self.bus_name, path, interface, method, args,
                                           GLib.VariantType(reply_type) if reply_type else None,
                                           Gio.DBusCallFlags.NONE, 5000, None)
        return reply.unpack() if reply is not None else None

    def properties(self):
        return self._call(self.path, "org.freedesktop.DBus.Properties", "GetAll",
                          GLib.Variant("(s)", ("org.kde.StatusNotifierItem",)), "(a{sv})")[0]

    def menu_path(self):
        if self._menu is None:  # fixed for the item's life
            self._menu = self.properties()["Menu"]
        return self._menu

    def menu_entries(self):
        """The visible top-level entries as (id, label, properties), in menu order."""
        _, layout = self._call(self.menu_path(), "com.canonical.dbusmenu", "GetLayout",
                               GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")
        entries = []
        for child_id, props, _children in layout[2]:
            if props.get("visible", True):
                entries.append((child_id, props.get("label"), props))
        return entries

    def click(self, entry_id):
        menu = self.menu_path()
        try:
            self._call(menu, "com.canonical.dbusmenu", "AboutToShow",
                       GLib.Variant("(i)", (0,)), None)
        except GLib.Error:
            pass  # optional for the item; the click below is what counts
        self._call(menu, "com.canonical.dbusmenu", "Event", self._clicked(entry_id), None)

    def click_quickly(self, entry_id, times):
        """`times` clicks sent at once, without waiting for any answer in between, as a
        hurried double click would reach the program."""
        menu = self.menu_path()
        for _ in range(times):
            self._connection.call(self.bus_name, menu, "com.canonical.dbusmenu", "Event",
                                  self._clicked(entry_id), None, Gio.DBusCallFlags.NONE, 5000,
                                  None, None, None)
        self._connection.flush_sync(None)

    @staticmethod
    def _clicked(entry_id):
        return GLib.Variant("(isvu)", (entry_id, "clicked", GLib.Variant("i", 0),
                                       int(time.time()) & 0xFFFFFFFF))


class BadgeRecorder:
    """Records every com.canonical.Unity.LauncherEntry.Update signal on the bus."""

    def __init__(self, bus):
        self._connection = bus.connect()
        self._cond = threading.Condition()
        self._signals = []  # (app uri, properties dict, property types)
        self._origins = []  # (sender, object path) of each signal

    def start(self):
        self._connection.signal_subscribe(None, LAUNCHER_ENTRY_INTERFACE, "Update", None, None,
                                          Gio.DBusSignalFlags.NONE, self._on_signal)
        # A round trip, so the match rule is in place before the test goes on.
        self._connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                   "org.freedesktop.DBus", "GetId", None, None,
                                   Gio.DBusCallFlags.NONE, 5000, None)

    def _on_signal(self, connection, sender, path, interface, signal, parameters):
        with self._cond:
            self._origins.append((sender, path))
        if parameters.get_type_string() != "(sa{sv})":
            with self._cond:  # kept, so a test can say what it saw
                self._signals.append((parameters.get_type_string(), parameters.unpack(), {}))
                self._cond.notify_all()
            return
        uri, properties = parameters.unpack()
        # The D-Bus type of each property, e.g. {"count": "x", "count-visible": "b"}.
        types = {}
        entries = parameters.get_child_value(1)
        for i in range(entries.n_children()):
            entry = entries.get_child_value(i)
            types[entry.get_child_value(0).get_string()] = \
                entry.get_child_value(1).get_variant().get_type_string()
        with self._cond:
            self._signals.append((uri, properties, types))
            self._cond.notify_all()

    def signals(self):
        with self._cond:
            return list(self._signals)

    def query_last_sender(self):
        """What the LauncherEntry object behind the latest signal answers to Query, as a dock
        started after it would ask: the properties dict."""
        with self._cond:
            sender, path = self._origins[-1]
        reply = self._connection.call_sync(sender, path, LAUNCHER_ENTRY_INTERFACE, "Query", None,
                                           GLib.VariantType("(a{sv})"), Gio.DBusCallFlags.NONE,
                                           5000, None)
        return reply.unpack()[0]

    def wait_count(self, count, timeout=10):
        """Waits for more than `count` signals in all; returns the list."""
        deadline = time.monotonic() + timeout
        with self._cond:
            while len(self._signals) <= count:
                left = deadline - time.monotonic()
                if left <= 0:
                    break
                self._cond.wait(left)
            return list(self._signals)


class CallWatcher:
    """Counts the method calls to one bus name (`destination`), as a bus monitor sees them,
    so that a test can wait until a call is on its way."""

    def __init__(self, bus, destination):
        self._connection = bus.connect()
        self._cond = threading.Condition()
        self._seen = 0
        self._connection.add_filter(self._on_message)
        rule = "type='method_call',destination='%s'" % destination
        self._connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                   "org.freedesktop.DBus.Monitoring", "BecomeMonitor",
                                   GLib.Variant("(asu)", ([rule], 0)), None,
                                   Gio.DBusCallFlags.NONE, 5000, None)

    def _on_message(self, connection, message, incoming):
        if not incoming or message.get_message_type() != Gio.DBusMessageType.METHOD_CALL:
            return message
        with self._cond:
            self._seen += 1
            self._cond.notify_all()
        return None  # a copy for the monitor, not a call to answer

    def wait_calls(self, count, timeout=30):
        """Waits until `count` calls were seen; the number seen."""
        deadline = time.monotonic() + timeout
        with self._cond:
            while self._seen < count:
                left = deadline - time.monotonic()
                if left <= 0:
                    break
                self._cond.wait(left)
            return self._seen


def name_owner_pid(bus_connection, name):
    """The process id of the owner of `name`, or None while nobody owns it."""
    try:
        owner = name_owner(bus_connection, name)
        reply = bus_connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                         "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                                         GLib.Variant("(s)", (owner,)), GLib.VariantType("(u)"),
                                         Gio.DBusCallFlags.NONE, 5000, None)
    except GLib.Error:
        return None
    return reply.unpack()[0]


def name_owner(bus_connection, name):
    """The unique bus name that owns `name`."""
    reply = bus_connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                     "org.freedesktop.DBus", "GetNameOwner",
                                     GLib.Variant("(s)", (name,)), GLib.VariantType("(s)"),
                                     Gio.DBusCallFlags.NONE, 5000, None)
    return reply.unpack()[0]
