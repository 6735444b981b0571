"""The real page reads the tasks from the cloud service through the program's relay: the
window lists the service's tasks oldest first, the title bar counts them, the badge shows
the count, and the service saw exactly the requests the page is meant to send."""

from harness import Session, expect, run
from task_page import (QUERY_BODY, database_requests, expect_api_token_only,
                       expect_count_shown, wait_badge, wait_list)

# Stored in an order other than their creation times, so the sort shows.
RECORDS = [("rec-b", "Buy milk", 1_700_000_300_000),
           ("rec-a", "Call the bank", 1_700_000_100_000),
           ("rec-c", "牛乳を買う", 1_700_000_200_000)]
OLDEST_FIRST = ["Call the bank", "牛乳を買う", "Buy milk"]


def list_comes_from_the_service():
    with Session("list", wm=True, a11y=True) as s:
        s.cloud.open_session()  # the service answers 200 to users/current without a token
        for name, title, created in RECORDS:
            s.cloud.add_record(name, title, created)
        s.launch("test")
        window = s.shown_window()
        wait_list(s, OLDEST_FIRST)
        expect_count_shown(s, len(RECORDS), "list-title-bar")
        wait_badge(s, len(RECORDS))
        s.screenshot("list-screen", window)

        checks = database_requests(s, "users/current")
        queries = database_requests(s, "records/query")
        expect(checks and queries, "expected a sign-in check and a task query, saw %s"
               % [(r["method"], r["path"]) for r in s.cloud.requests()])
        check, query = checks[0], queries[0]
        expect(check["method"] == "GET" and check["body"] == "",
               "users/current: expected a GET without a body, saw %s %r"
               % (check["method"], check["body"]))
        expect_api_token_only(check, "users/current")
        expect(query["method"] == "POST", "records/query: expected a POST, saw %s"
               % query["method"])
        expect_api_token_only(query, "records/query")
        expect(query["body"] == QUERY_BODY, "records/query: expected the body %s, saw %s"
               % (QUERY_BODY, query["body"]))
        expect(check["time"] < query["time"], "expected the sign-in check before the query")


if __name__ == "__main__":
    run(list_comes_from_the_service)
