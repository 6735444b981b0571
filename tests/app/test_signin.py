"""Browser sign-in end to end: the page asks sign_in, the default browser gets the address
and opens the callback link through the desktop, which starts a second launch; the running
program answers the token to the page, shows its window, and the second launch ends with 0.
The same link while no sign-in waits for it is dropped: the window stays as it was."""

import subprocess
import urllib.parse

from fake_cloud import SIGN_IN_ADDRESS
from harness import (Session, expect, expect_rejected, expect_resolved, run, wait_probe_loaded,
                     wait_until)

# A token with characters that the link must carry encoded.
TOKEN = "tok+en/1=a b"
LINK = ("cloudkit-icloud.com.kelm.quillbox://callback?other=1&ckWebAuthToken="
        + urllib.parse.quote(TOKEN, safe=""))


def sign_in_through_the_browser():
    with Session("sign_in", wm=True) as s:
        app = s.launch("probe")
        window = s.shown_window()
        wait_probe_loaded(s)
        s.screen.close_by_wm()
        expect(s.screen.wait_viewable(window, False), "expected the window hidden before "
               "sign-in, so that showing it can be seen")
        s.browser_callback(LINK)

        step = s.cloud.send_step("sign_in", {"authUrl": SIGN_IN_ADDRESS}, timeout_ms=60000)
        opened = wait_until(s.browser_opened, 20)
        expect(opened == [SIGN_IN_ADDRESS], "expected the browser asked to open %s once, saw %s"
               % (SIGN_IN_ADDRESS, opened))
        outcome = s.cloud.wait_result(step, 40)
        expect(outcome is not None, "expected sign_in answered after the callback link, saw no "
               "answer; launches through the desktop: %s" % s.second_launches())
        token = expect_resolved(outcome, "sign_in")
        expect(token == TOKEN, "sign_in: expected the token %r, saw %r" % (TOKEN, token))
        expect(s.screen.wait_viewable(window, True),
               "expected the window shown after the sign-in, saw %s" % s.screen.info(window))
        s.screenshot("after-sign-in")

        launches = wait_until(lambda: [l for l in s.second_launches() if l[1] is not None], 20)
        expect(launches == [(LINK, 0)], "expected one second launch with the link, ending "
               "with 0, saw %s" % (launches or s.second_launches()))
        expect(app.alive(), "expected the first program still running, it ended with %s"
               % app.wait(0))


def stray_link_is_dropped_and_the_same_link_then_signs_in():
    with Session("stray_link", wm=True) as s:
        app = s.launch("probe")
        window = s.shown_window()
        wait_probe_loaded(s)
        s.screen.close_by_wm()
        expect(s.screen.wait_viewable(window, False), "expected the window hidden")

        # A link opened by hand, no sign-in waiting: handed over by a later launch, dropped.
        subprocess.run(["gio", "open", LINK], env=s.env, timeout=10, check=True)
        launches = wait_until(lambda: [l for l in s.second_launches() if l[1] is not None], 20)
        expect(launches == [(LINK, 0)], "expected one later launch with the link, ending with "
               "0, saw %s" % (launches or s.second_launches()))
        # The link was handled when the later launch ended; the page's answer comes after.
        shape = expect_resolved(s.cloud.run_step("shape", mode="page"), "page after the link")
        expect(shape.get("visibility") == "hidden" and not s.screen.is_viewable(window),
               "stray link: expected the window still hidden, saw %s and %s"
               % (shape.get("visibility"), s.screen.info(window)))
        expect(app.alive(), "expected the program running, it ended with %s" % app.wait(0))

        # The same link once a sign-in waits for it completes the sign-in.
        s.browser_callback(LINK)
        step = s.cloud.send_step("sign_in", {"authUrl": SIGN_IN_ADDRESS}, timeout_ms=60000)
        outcome = s.cloud.wait_result(step, 40)
        expect(outcome is not None, "expected sign_in answered after the callback link")
        expect(expect_resolved(outcome, "sign_in") == TOKEN, "sign_in: expected %r, saw %s"
               % (TOKEN, outcome))
        expect(s.screen.wait_viewable(window, True),
               "expected the window shown after the sign-in, saw %s" % s.screen.info(window))


def browser_gets_the_address_as_written():
    # Any valid percent sequence, or a literal "%", may come from the sign-in service.
    address = SIGN_IN_ADDRESS + "&x=%FF&y=%00&z=%zz#100%"
    with Session("sign_in_address") as s:
        s.launch("probe")
        wait_probe_loaded(s)
        for refused in ("javascript:alert(1)//" + address, LINK, "https:///no-host"):
            expect_rejected(s.cloud.run_step("sign_in", {"authUrl": refused}),
                            "ブラウザを開けませんでした: cannot open ", refused, prefix=True)
        s.cloud.send_step("sign_in", {"authUrl": address}, timeout_ms=60000)
        opened = wait_until(s.browser_opened, 20)
        expect(opened == [address], "expected the browser asked to open %s alone, saw %s"
               % (address, opened))


if __name__ == "__main__":
    run(sign_in_through_the_browser, stray_link_is_dropped_and_the_same_link_then_signs_in,
        browser_gets_the_address_as_written)
