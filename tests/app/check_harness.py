"""Checks the test desktop itself, without the program: run it by hand
(/usr/bin/python3 tests/app/check_harness.py) after changing the harness or the machine."""

import json
import os
import subprocess
import tempfile
import urllib.error
import urllib.request

from fake_cloud import API_TOKEN, DATABASE_PREFIX
from harness import Session, expect, run, wait_until
from x11 import read_text


def _get(url, body=None):
    request = urllib.request.Request(url, data=body.encode() if body else None)
    try:
        with urllib.request.urlopen(request, timeout=5) as answer:
            return answer.status, json.loads(answer.read())
    except urllib.error.HTTPError as error:
        return error.code, json.loads(error.read())


def fake_cloud_answers_like_the_service():
    with Session("fake_cloud", cloud=True) as s:
        base = s.cloud.base_url + DATABASE_PREFIX
        status, body = _get(base + "users/current?ckAPIToken=" + API_TOKEN)
        expect(status == 421 and body["redirectURL"].startswith("https://"), (status, body))
        s.cloud.add_token("tok en+1")
        auth = "?ckAPIToken=%s&ckWebAuthToken=tok%%20en%%2B1" % API_TOKEN
        status, _ = _get(base + "users/current" + auth)
        expect(status == 200, "known token: expected 200, saw %s" % status)
        for i in range(5):
            s.cloud.add_record("r%d" % i, "task %d" % i, 1000 + i)
        status, page = _get(base + "records/query" + auth, json.dumps({"resultsLimit": 2}))
        expect([r["recordName"] for r in page["records"]] == ["r0", "r1"]
               and page["continuationMarker"] == "2", page)
        _, page = _get(base + "records/query" + auth,
                       json.dumps({"resultsLimit": 2, "continuationMarker": "4"}))
        expect(len(page["records"]) == 1 and "continuationMarker" not in page, page)
        _get(base + "records/modify" + auth, json.dumps(
            {"operations": [{"operationType": "forceDelete", "record": {"recordName": "r1"}}]}))
        expect(s.cloud.record_names() == ["r0", "r2", "r3", "r4"], s.cloud.record_names())
        s.cloud.open_session()
        status, _ = _get(base + "users/current?ckAPIToken=" + API_TOKEN)
        expect(status == 200, "open session, no token: expected 200, saw %s" % status)
        step = s.cloud.send_step("build_epoch")
        _, next_step = _get(s.cloud.base_url + "/probe/next")
        expect(next_step["step"]["id"] == step, next_step)
        _get(s.cloud.base_url + "/probe/result", json.dumps({"id": step, "outcome": "resolved"}))
        expect(s.cloud.wait_result(step, 2)["outcome"] == "resolved", "result not recorded")


def watcher_and_badge_recorder_see_the_bus():
    with Session("bus", cloud=False) as s:
        gdbus = ["gdbus", "call", "--session", "--dest", "org.kde.StatusNotifierWatcher",
                 "--object-path", "/StatusNotifierWatcher", "--method",
                 "org.kde.StatusNotifierWatcher.RegisterStatusNotifierItem", "/some/item"]
        subprocess.run(gdbus, env=s.env, check=True, timeout=10, capture_output=True)
        expect(s.watcher.wait_item(5)[1] == "/some/item", s.watcher.items())
        subprocess.run(["gdbus", "emit", "--session", "--object-path", "/x", "--signal",
                        "com.canonical.Unity.LauncherEntry.Update",
                        "'application://com.kelm.quillbox.desktop.desktop'",
                        "{'count': <int64 3>, 'count-visible': <true>}"],
                       env=s.env, check=True, timeout=10)
        signals = s.badges.wait_count(0, 5)
        expect(signals == [("application://com.kelm.quillbox.desktop.desktop",
                            {"count": 3, "count-visible": True},
                            {"count": "x", "count-visible": "b"})], signals)


def browser_and_desktop_entry_are_defaults():
    with Session("browser", wm=True, cloud=False) as s:
        s.browser_callback("cloudkit-icloud.com.kelm.quillbox://callback?ckWebAuthToken=T")
        subprocess.run(["gio", "open", "https://idmsa.example/a?b=c"], env=s.env, timeout=10,
                       check=True)
        opened = wait_until(s.browser_opened, 5)
        expect(opened == ["https://idmsa.example/a?b=c"], opened)
        # The link starts our entry's launcher (the program then runs on its own).
        launches = wait_until(s.second_launches, 10)
        expect(launches and launches[0][0].startswith("cloudkit-icloud.com.kelm.quillbox://"),
               launches)
        expect(s.screenshot("empty-screen") is not None, "screenshot failed")


def ocr_reads_a_title_bar():
    font = subprocess.run(["fc-match", "-f", "%{file}", "sans-serif:lang=ja"],
                          capture_output=True, text=True).stdout
    with tempfile.TemporaryDirectory() as folder:
        picture = os.path.join(folder, "bar.png")
        subprocess.run(["convert", "-size", "200x40", "xc:#f5f7f6", "-font", font,
                        "-pointsize", "14", "-fill", "#17664d", "-annotate", "+16+25",
                        "Quillbox 3件", picture], check=True, timeout=30)
        text = read_text(picture, [0, 0, 200, 40])
        expect(text.replace(" ", "") == "Quillbox3件", text)


def refusing_bus_and_window_watcher_work():
    with Session("refusing_bus", cloud=False) as s:
        refusing = s.start_bus("refusing-bus", refused_names=["com.kelm.quillbox.desktop"])
        env = dict(s.env, DBUS_SESSION_BUS_ADDRESS=refusing.address)
        own = subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                              "--object-path", "/org/freedesktop/DBus", "--method",
                              "org.freedesktop.DBus.RequestName", "com.kelm.quillbox.desktop",
                              "0"], env=env, timeout=10, capture_output=True, text=True)
        expect(own.returncode != 0 and "AccessDenied" in own.stderr, (own.returncode, own.stderr))
        created = s.screen.watch_created(os.path.join(s.folder, "created.log"))
        try:
            subprocess.run(["xmessage", "-geometry", "300x200", "-timeout", "1", "x"],
                           env=s.env, timeout=10, capture_output=True)
        finally:
            created.stop()
        expect((300, 200) in created.sizes(), created.sizes())


def weston_takes_wayland_clients():
    with Session("weston", cloud=False, display="wayland") as s:
        info = subprocess.run(["weston-info"], env=s.env, timeout=10, capture_output=True,
                              text=True)
        expect(info.returncode == 0 and "xdg_wm_base" in info.stdout,
               "expected weston-info to list xdg_wm_base, saw %d %s"
               % (info.returncode, (info.stdout + info.stderr)[-500:]))
        expect("DISPLAY" not in s.env and s.screen is None, "expected no X server in it")


def accessibility_bus_starts():
    with Session("a11y", cloud=False, a11y=True) as s:
        expect(s.page.nodes() == [], "expected no program in the tree yet")


if __name__ == "__main__":
    run(fake_cloud_answers_like_the_service, watcher_and_badge_recorder_see_the_bus,
        browser_and_desktop_entry_are_defaults, ocr_reads_a_title_bar,
        refusing_bus_and_window_watcher_work, weston_takes_wayland_clients,
        accessibility_bus_starts)
