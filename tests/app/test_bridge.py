"""The page's commands through the real bridge: the launcher badge signal, build_epoch,
unknown names (lone surrogates included), messages without the shell's key, unreadable
arguments, and quit_app. The badge also answers a dock that asks for it, and goes when the
program ends."""

import time

from harness import (Session, expect, expect_rejected, expect_resolved, run,
                     wait_probe_loaded, wait_until)
from task_page import wait_badge

APP_URI = "application://com.kelm.quillbox.desktop.desktop"


def _badge_after(s, seen, what):
    signals = s.badges.wait_count(seen, 10)
    expect(len(signals) > seen, "%s: expected a LauncherEntry.Update signal, saw none" % what)
    return signals[-1]


def badge_follows_set_badge():
    with Session("badge") as s:
        s.launch("probe")
        wait_probe_loaded(s)
        for count, visible in ((3, True), (0, False), (5, True), (-3, False)):
            seen = len(s.badges.signals())
            value = expect_resolved(s.cloud.run_step("set_badge", {"count": count}),
                                    "set_badge %d" % count)
            expect(value is None, "set_badge %d: expected null, saw %r" % (count, value))
            uri, props, types = _badge_after(s, seen, "set_badge %d" % count)
            expect(uri == APP_URI, "set_badge %d: expected the signal for %s, saw %s"
                   % (count, APP_URI, uri))
            expect(props.get("count-visible") is visible and types.get("count-visible") == "b",
                   "set_badge %d: expected count-visible %s (boolean), saw %s %s"
                   % (count, visible, props, types))
            if visible:
                expect(props.get("count") == count and types.get("count") == "x",
                       "set_badge %d: expected count %d as int64, saw %s %s"
                       % (count, count, props, types))

        seen = len(s.badges.signals())
        # 1e19 reaches the program as the integer 10000000000000000000, above int64.
        for bad in (2.5, "5", None, 1e19):
            outcome = s.cloud.run_step("set_badge", {"count": bad})
            expect_rejected(outcome, "invalid args `count` for command `set_badge`: ",
                            "set_badge %r" % (bad,), prefix=True)
        time.sleep(1)
        expect(len(s.badges.signals()) == seen, "expected refused set_badge calls to leave "
               "the badge alone, saw signals %s" % s.badges.signals()[seen:])


def commands_answer_and_refuse():
    with Session("commands") as s:
        app = s.launch("probe")
        wait_probe_loaded(s)
        epoch = expect_resolved(s.cloud.run_step("build_epoch"), "build_epoch")
        expect(isinstance(epoch, int) and epoch > 1500000000,
               "build_epoch: expected a number of seconds since 1970, saw %r" % (epoch,))
        again = expect_resolved(s.cloud.run_step("build_epoch", {"extra": 1}), "build_epoch")
        expect(again == epoch, "build_epoch with extra args: expected %r, saw %r"
               % (epoch, again))
        for name in ("Ck_request", "ck_request2", "quit", "QUIT_APP", "build_epoch\x00"):
            expect_rejected(s.cloud.run_step(name), "Command %s not found" % name, name)

        # Without the shell's key (or with a wrong one) a message must not run. WebKit may
        # settle the message's promise itself; what counts is that no command answered.
        seen = len(s.badges.signals())
        for mode in ("nokey", "badkey"):
            outcome = s.cloud.run_step("build_epoch", mode=mode, timeout=6)
            answered = (outcome.get("value") is not None
                        or isinstance(outcome.get("error"), str))
            expect(not answered, "%s build_epoch: expected no answer from the command, saw %s"
                   % (mode, outcome))
            for cmd, args in (("set_badge", {"count": 7}), ("quit_app", {})):
                s.cloud.run_step(cmd, args, mode=mode, timeout=6)
        time.sleep(1)
        expect(len(s.badges.signals()) == seen,
               "expected set_badge without the key not run, saw badge signals %s"
               % s.badges.signals()[seen:])
        expect(app.alive(), "expected quit_app without the key not run, the program ended "
               "with %s" % app.wait(0))

        s.cloud.send_step("quit_app")
        app.expect_exit(0, 20, "quit_app from the page")


def unreadable_arguments_reject_with_a_text():
    # Lone surrogates travel as JSON escapes from the service to the page, which parses them
    # into real strings; the other kinds the probe builds itself.
    cases = (
        ("lone high surrogate in a value", "invoke", {"count": 7, "note": "\ud800"}),
        ("lone low surrogate in a value", "invoke", {"count": 7, "note": "a\udc00b"}),
        ("lone surrogate in a key", "invoke", {"count": 7, "\udbff": 1}),
        ("cyclic arguments", "made", {"kind": "cycle", "count": 7}),
        ("a BigInt", "made", {"kind": "bigint", "count": 7}),
        ("a function instead of an object", "made", {"kind": "function"}),
        ("a toJSON that throws what cannot be a text", "made", {"kind": "throwing-tojson",
                                                                "count": 7}),
    )
    with Session("unreadable") as s:
        s.launch("probe")
        wait_probe_loaded(s)
        seen = len(s.badges.signals())
        for what, mode, args in cases:
            outcome = s.cloud.run_step("set_badge", args, mode=mode)
            expect_rejected(outcome, "invalid args for command `set_badge`: ", what, prefix=True)
        for what, args in (("a byte payload", {"kind": "bytes", "bytes": [7]}),
                           ("a 20 MiB byte payload", {"kind": "zero-bytes",
                                                      "size": 20 * 1024 * 1024})):
            outcome = s.cloud.run_step("set_badge", args, mode="made")
            expect_rejected(outcome, "invalid args `count` for command `set_badge`: command "
                            "set_badge expected a value for key count but the IPC call used a "
                            "bytes payload", what)
        # Signals keep their order: the first after the refused calls must be this one's.
        expect_resolved(s.cloud.run_step("set_badge", {"count": 3}), "set_badge 3")
        props = _badge_after(s, seen, "set_badge 3")[1]
        expect(props.get("count") == 3 and len(s.badges.signals()) == seen + 1,
               "expected the refused calls to leave the badge alone, saw signals %s"
               % s.badges.signals()[seen:])


def names_with_lone_surrogates_run_nothing():
    # Before, inside and after a real command's name: none may run that command.
    names = ("\udfffset_badge", "set_\ud800badge", "set_badge\udfffx", "set_badge\ud800",
             "quit_app\ud800zzz", "\ud800whatever", "plugin:app|version\udc00")
    with Session("surrogates") as s:
        app = s.launch("probe")
        wait_probe_loaded(s)
        seen = len(s.badges.signals())
        for name in names:
            shown = "".join("\ufffd" if 0xD800 <= ord(ch) <= 0xDFFF else ch for ch in name)
            outcome = s.cloud.run_step(name, {"count": 42})
            expect_rejected(outcome, "Command %s not found" % shown, ascii(name))
        time.sleep(1)
        expect(app.alive(), "expected no name to end the program, it ended with %s"
               % app.wait(0))
        expect(len(s.badges.signals()) == seen, "expected no name to set the badge, saw "
               "signals %s" % s.badges.signals()[seen:])


def badge_answers_a_dock_started_later_and_goes_at_exit():
    with Session("badge_query") as s:
        s.cloud.open_session()
        for i, title in enumerate(("牛乳を買う", "Call Ann")):
            s.cloud.add_record("task-%d" % i, title, 1700000000000 + i)
        app = s.launch("test")
        wait_badge(s, 2, 40)  # the page's first refresh
        # A dock that starts now asks the entry behind the signals.
        answer = s.badges.query_last_sender()
        expect(answer == {"count": 2, "count-visible": True},
               "expected Query to answer the count 2, shown, after the refresh; saw %s" % answer)
        tray = s.watcher.tray_item(s.watcher.wait_item())
        quit_id = [i for i, label, _ in tray.menu_entries() if label == "終了"][0]
        seen = len(s.badges.signals())
        tray.click(quit_id)
        app.expect_exit(0, 20, "終了 in the tray menu")
        signals = wait_until(lambda: s.badges.signals()[seen:], 10)
        expect(signals and signals[-1][1].get("count-visible") is False,
               "expected the badge hidden on the way out, the signals after 終了 were %s"
               % signals)


if __name__ == "__main__":
    run(badge_follows_set_badge, commands_answer_and_refuse,
        unreadable_arguments_reject_with_a_text, names_with_lone_surrogates_run_nothing,
        badge_answers_a_dock_started_later_and_goes_at_exit)
