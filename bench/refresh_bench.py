"""The refresh of 5,000 tasks (25 pages of 200) timed from the press of the refresh button, as
a person meets it, to the launcher badge 5000; against the same 26 requests made bare by a
plain client. Over http, or over https to a fake service whose root the test build adds (the
plain client then verifies against that root, parsed once). The press goes to the X server
through XTest, so no helper program's start-up sits between the moment taken and the click.
Over http it is also timed with an accessibility client connected to the page
(a11y_client.py), as a screen reader is, for which the engine keeps the page's accessibility
tree."""

import ctypes
import ctypes.util
import os
import sys
import time

TARGET_RATIO = 1.50
A11Y_TARGET_RATIO = 2.00
PAGE_WORK_TARGET_S = 0.040
A11Y_CLIENT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "a11y_client.py")

_x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
_x11.XOpenDisplay.restype = ctypes.c_void_p
_x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x11.XFlush.argtypes = [ctypes.c_void_p]
_x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
_x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
_xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
_xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                       ctypes.c_int, ctypes.c_ulong]
_xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                       ctypes.c_ulong]


class Pointer:
    """A pointer on one X display, moved and clicked through XTest."""

    def __init__(self, display):
        self._display = _x11.XOpenDisplay(display.encode())
        if not self._display:
            raise AssertionError("expected to open X display %s, could not" % display)

    def move(self, x, y):
        _xtst.XTestFakeMotionEvent(self._display, -1, x, y, 0)
        _x11.XSync(self._display, 0)

    def click(self):
        """Presses and releases the left button; returns the monotonic time of the press."""
        pressed = time.monotonic()
        _xtst.XTestFakeButtonEvent(self._display, 1, 1, 0)
        _xtst.XTestFakeButtonEvent(self._display, 1, 0, 0)
        _x11.XFlush(self._display)
        return pressed

    def close(self):
        if self._display:
            _x11.XCloseDisplay(self._display)
            self._display = None


def _bare_requests(base_url, token, pages, root=None):
    """Wall seconds of the refresh's requests made one after another by a plain client,
    each on a fresh connection (as the relay makes them); https verified against `root`."""
    import http.client
    import json
    import ssl
    import urllib.parse
    from fake_cloud import API_TOKEN, DATABASE_PREFIX

    query = urllib.parse.urlencode([("ckAPIToken", API_TOKEN), ("ckWebAuthToken", token)])
    host = urllib.parse.urlsplit(base_url)
    context = ssl.create_default_context(cafile=root) if host.scheme == "https" else None

    def send(method, operation, body=None):
        if context:
            connection = http.client.HTTPSConnection(host.hostname, host.port, timeout=30,
                                                     context=context)
        else:
            connection = http.client.HTTPConnection(host.hostname, host.port, timeout=30)
        try:
            connection.request(method, DATABASE_PREFIX + operation + "?" + query,
                               body=body.encode() if body is not None else None,
                               headers={"Content-Type": "application/json"} if body else {})
            answer = connection.getresponse()
            data = answer.read()
        finally:
            connection.close()
        if answer.status != 200:
            raise AssertionError("bare request %s: expected 200, saw %d" % (operation,
                                                                            answer.status))
        return json.loads(data)

    started = time.monotonic()
    send("GET", "users/current")
    marker = None
    for _ in range(pages):
        body = {"zoneID": {"zoneName": "com.apple.coredata.cloudkit.zone"},
                "query": {"recordType": "CD_TaskItem"}, "desiredKeys": ["CD_title"],
                "resultsLimit": 200}
        if marker:
            body["continuationMarker"] = marker
        marker = send("POST", "records/query", json.dumps(body, separators=(",", ":")))\
            .get("continuationMarker")
    elapsed = time.monotonic() - started
    if marker:
        raise AssertionError("bare requests: expected the last page without a marker")
    return elapsed


def _one_refresh(s, badges, pointer, count, timeout=60):
    """Presses refresh; (press to badge, press to the service seeing users/current, press to
    the service seeing the last query) in seconds, or None when another refresh (the 30 s
    timer) overlapped this one."""
    seen_before = len(s.cloud.requests())
    pressed = pointer.click()
    badge = badges.wait_for(count, timeout, after=pressed)
    if badge is None:
        raise AssertionError("refresh: expected the badge %d within %ds of pressing refresh, "
                             "saw %s" % (count, timeout, badges.counts()[-5:]))
    during = [r for r in s.cloud.requests()[seen_before:] if r["time"] <= badge]
    checks = [r for r in during if r["path"].endswith("users/current")]
    queries = [r for r in during if r["path"].endswith("records/query")]
    if len(checks) != 1 or len(queries) != (count + 199) // 200:
        return None
    return badge - pressed, checks[0]["time"] - pressed, queries[-1]["time"] - pressed


def _connect_a11y_client(s, timeout=120):
    """Starts the accessibility client in the session; returns it once it has read the page's
    tree (it is ended with the session's programs)."""
    from a11y import APPLICATION
    from harness import AppRun

    client = AppRun([sys.executable, A11Y_CLIENT, APPLICATION], dict(s.env), s.folder,
                    "a11y-client")
    s._apps.append(client)
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        with open(client.stdout_path) as out:
            ready = [line for line in out if line.startswith("ready ")]
        if ready:
            print("  (accessibility client connected; it read %s nodes)"
                  % ready[0].split()[1], flush=True)
            return client
        if not client.alive():
            break
        time.sleep(0.2)
    raise AssertionError("expected the accessibility client to read the page's tree within "
                         "%ds; it wrote: %s" % (timeout, open(client.stdout_path).read()[-500:]
                                                + client.stderr()[-1000:]))


def refresh(args, tls=None, a11y=False):
    """Medians over `args.repeats` presses: {"ours", "bare", "to_check", "requests",
    "after_last"} in seconds. With `tls` (certificate, key, root) over https; with `a11y`, an
    accessibility client is connected to the page before the presses."""
    import statistics

    import programs
    from page_actions import TOKEN, TimedBadges, refresh_button_centre, sign_in
    from screen_grab import ScreenGrab
    from sessions import session

    runs = []
    name = "refresh" + ("-https" if tls else "") + ("-a11y" if a11y else "")
    with session(name, a11y=a11y, cloud_tls=tls[:2] if tls else None) as s:
        for i in range(args.tasks):
            s.cloud.add_record("task-%05d" % i, "タスク %d" % i, 1700000000000 + i * 1000)
        grab = ScreenGrab(s.display)
        badges = TimedBadges(s.bus).start()
        programs.launch(s, "quillbox https" if tls else "quillbox")
        sign_in(s, s.cloud, grab, badges, args.tasks)
        if a11y:
            _connect_a11y_client(s)
        time.sleep(2)
        button = refresh_button_centre(grab, s.screen.info(s.screen.main_window()))
        grab.close()
        if button is None:
            raise AssertionError("expected the refresh button in the title bar, saw none")
        pointer = Pointer(s.display)
        pages = (args.tasks + 199) // 200
        attempts = 0
        try:
            pointer.move(*button)
            while len(runs) < args.repeats and attempts < args.repeats * 3:
                attempts += 1
                bare_seconds = _bare_requests(s.cloud.base_url, TOKEN, pages,
                                              tls[2] if tls else None)
                time.sleep(0.5)
                measured = _one_refresh(s, badges, pointer, args.tasks)
                if measured is None:
                    print("  (a timer refresh overlapped; measuring again)", flush=True)
                    time.sleep(3)
                    continue
                seconds, to_check, to_last = measured
                runs.append({"ours": seconds, "bare": bare_seconds, "to_check": to_check,
                             "requests": to_last - to_check, "after_last": seconds - to_last})
                print("  run %d refresh %.3f s from the press: %.3f s to users/current, %.3f s "
                      "of requests to the last query, %.3f s from it to the badge; bare "
                      "requests %.3f s" % (len(runs), seconds, to_check, to_last - to_check,
                                           seconds - to_last, bare_seconds), flush=True)
                # The list's layout and paint follow the badge; let them end before the next.
                time.sleep(3)
        finally:
            pointer.close()
    if not runs:
        return None
    return {key: statistics.median(run[key] for run in runs) for key in runs[0]}


def result_lines(figures, tasks, ratio_line, scheme="http", a11y=False):
    """Prints the refresh figure against its target, and the page's share of it."""
    label = "refresh %d tasks from the press, %s%s" % (tasks, scheme, ", accessibility client"
                                                      if a11y else "")
    target = A11Y_TARGET_RATIO if a11y else TARGET_RATIO
    if figures is None:
        ratio_line(label, None, None, "bare requests", " s", target, digits=3)
        return
    ratio_line(label, figures["ours"], figures["bare"], "bare requests", " s", target,
               digits=3)
    after = figures["after_last"]
    print("  press to users/current %.3f s, requests %.3f s, last query to the badge %.3f s "
          "(page work after the last answer, target <= %.3f s)%s"
          % (figures["to_check"], figures["requests"], after, PAGE_WORK_TARGET_S,
             "  ok" if after <= PAGE_WORK_TARGET_S else "  MISSED"), flush=True)
