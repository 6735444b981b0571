"""The program in a Wayland session (weston's headless backend, no X server at all): it
starts, its page answers through the bridge and the relay, a later launch hands over and
ends with 0 and the window is shown, and 終了 in the tray menu ends it with 0."""

from harness import Session, expect, expect_resolved, run, wait_probe_loaded


def runs_in_a_wayland_session():
    with Session("wayland", display="wayland") as s:
        app = s.launch("probe")
        wait_probe_loaded(s)
        shape = expect_resolved(s.cloud.run_step("shape", mode="page"), "page under Wayland")
        expect(shape.get("visibility") == "visible" and shape.get("invoke") == "function",
               "expected a visible page with the bridge, saw %s" % shape)
        version = expect_resolved(s.cloud.run_step("version", mode="page"), "getVersion")
        expect(version == "1.0.0", "expected the version 1.0.0 through the bridge, saw %r"
               % version)

        second = s.launch("probe", name="later-launch")
        second.expect_exit(0, 30, "later launch under Wayland")
        expect(app.alive(), "expected the first program running after the later launch, it "
               "ended with %s; stderr: %s" % (app.wait(0), app.stderr()[-800:]))
        shape = expect_resolved(s.cloud.run_step("shape", mode="page"), "page after it")
        expect(shape.get("visibility") == "visible", "expected the window shown, saw %s"
               % shape)
        loads = s.cloud.events("loaded")
        expect(len(loads) == 1, "expected the page loaded once, saw %s" % loads)

        tray = s.watcher.tray_item(s.watcher.wait_item())
        quit_id = [entry_id for entry_id, label, _ in tray.menu_entries() if label == "終了"]
        expect(len(quit_id) == 1, "expected one tray entry 終了, saw %s" % tray.menu_entries())
        tray.click(quit_id[0])
        app.expect_exit(0, 20, "終了 under Wayland")


if __name__ == "__main__":
    run(runs_in_a_wayland_session)
