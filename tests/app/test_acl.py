"""Plugin commands through the real bridge and permission check: what the page may call,
what it is refused with, and the opener's address scope."""

import time

from harness import (Session, expect, expect_rejected, expect_resolved, run,
                     wait_probe_loaded, wait_until)


def _refused(s, plugin, command, args=None):
    name = "plugin:%s|%s" % (plugin, command)
    expect_rejected(s.cloud.run_step(name, args or {}), "Command %s not allowed by ACL" % name,
                    name)


def plugin_commands_follow_the_permissions():
    with Session("acl", wm=True) as s:
        s.launch("probe")
        window = s.shown_window()
        wait_probe_loaded(s)
        version = expect_resolved(s.cloud.run_step("plugin:app|version"), "plugin:app|version")
        expect(version == "1.0.0", "plugin:app|version: expected '1.0.0', saw %r" % (version,))
        page_version = expect_resolved(s.cloud.run_step("version", mode="page"),
                                       "shell.app.getVersion()")
        expect(page_version == "1.0.0", "shell.app.getVersion(): expected '1.0.0', saw %r"
               % (page_version,))

        for command in ("get_current", "register", "unregister", "is_registered"):
            _refused(s, "deep-link", command, {"protocol": "cloudkit-icloud.com.kelm.quillbox"})

        title = expect_resolved(s.cloud.run_step("plugin:window|title", {"label": "main"}),
                                "plugin:window|title")
        expect(title == "Quillbox", "plugin:window|title: expected 'Quillbox', saw %r" % title)
        _refused(s, "window", "set_title", {"label": "main", "value": "changed"})
        _refused(s, "window", "close", {"label": "main"})
        _refused(s, "window", "hide", {"label": "main"})
        time.sleep(0.5)
        expect(s.screen.is_viewable(window) and window in s.screen.windows_named("Quillbox"),
               "expected the window still shown and titled 'Quillbox' after the refused calls")

        address = "https://example.test/acl?x=1"
        expect_resolved(s.cloud.run_step("plugin:opener|open_url", {"url": address}),
                        "plugin:opener|open_url " + address)
        opened = wait_until(s.browser_opened, 10)
        expect(opened == [address], "expected the browser asked to open %s, saw %s"
               % (address, opened))
        expect_rejected(s.cloud.run_step("plugin:opener|open_url", {"url": "file:///etc/passwd"}),
                        "Not allowed to open url file:///etc/passwd",
                        "plugin:opener|open_url file:///etc/passwd", prefix=True)
        _refused(s, "opener", "open_path", {"path": "/etc/passwd"})
        time.sleep(1)
        expect(s.browser_opened() == [address], "expected nothing more opened after the "
               "refused calls, saw %s" % s.browser_opened())


if __name__ == "__main__":
    run(plugin_commands_follow_the_permissions)
