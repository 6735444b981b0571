"""Browser sign-in end to end: the page asks sign_in, the default browser gets the address
and opens the callback link through the desktop, which starts a second launch; the running
program answers the token to the page, shows its window, and the second launch ends with 0."""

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
    run(sign_in_through_the_browser, browser_gets_the_address_as_written)
