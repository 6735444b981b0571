"""The relay speaks https as the real service asks: through the real program, a call to a
local TLS service whose certificate the test build's root signs is verified and answered,
and a service whose certificate no root signs is refused with the relay's failure text
before any request reaches it."""

import json

from fake_cloud import API_TOKEN, DATABASE_PREFIX, FakeCloud
from harness import (Session, Skip, expect, expect_rejected, expect_resolved, run,
                     test_tls_files, wait_probe_loaded)


def https_is_verified_against_the_compiled_in_roots():
    signed, stranger_files = test_tls_files("server"), test_tls_files("stranger")
    if signed is None or stranger_files is None:
        raise Skip("the build adds no test root (QUILLBOX_TEST_ROOT)")
    trusted = FakeCloud(0, tls=signed)
    stranger = FakeCloud(0, tls=stranger_files)
    trusted.start()
    stranger.start()
    trusted.open_session()
    path = DATABASE_PREFIX + "users/current?ckAPIToken=" + API_TOKEN
    try:
        with Session("https", wm=True) as s:
            s.launch("probe")
            s.shown_window()
            wait_probe_loaded(s)

            answer = s.cloud.run_step("ck_request", {"method": "GET",
                                                     "url": trusted.base_url + path})
            value = expect_resolved(answer, "an https call to a service the roots vouch for")
            expect(value == {"status": 200, "body": json.dumps({"userRecordName": "_fake_user"})},
                   "expected status 200 and the service's user record, saw %s" % value)
            seen = [(r["method"], r["path"]) for r in trusted.requests()]
            expect(seen == [("GET", DATABASE_PREFIX + "users/current")],
                   "expected the service to see one GET of users/current, saw %s" % seen)

            refused = s.cloud.run_step("ck_request", {"method": "GET",
                                                      "url": stranger.base_url + path})
            expect_rejected(refused, "HTTP request failed: SSL certificate problem: ",
                            "an https call to a certificate no root signs", prefix=True)
            expect(stranger.requests() == [], "expected no request to reach the unverified "
                   "service, saw %s" % stranger.requests())
    finally:
        trusted.stop()
        stranger.stop()


if __name__ == "__main__":
    run(https_is_verified_against_the_compiled_in_roots)
