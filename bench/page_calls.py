"""Page calls through the real program: a page of its own (page_calls/) times series of calls
one after another with performance.now() and hands them to the fake service. Printed: the round
trip of a call that does no work (target <= 0.3 ms median) and what each further step adds,
against the same requests made bare."""

import http.client
import os
import statistics
import time

# The program built from page_calls/ by bench/CMakeLists.txt.
PROGRAM = "quillbox-bench-calls"
TARGET_MS = 0.3
RECORDS = 200

# (series, what it adds) in the order of the breakdown.
STEPS = (
    ("promise", "a promise settled in the page (the floor)"),
    ("build_epoch", "page -> main thread -> page, a command that does no work"),
    ("app_version", "the same through the shell's plugin table"),
    ("build_epoch_40k_arg", "the same with a 40 KB argument"),
    ("ck_request_arg_error", "main thread -> worker -> main thread (rejected, no request)"),
    ("ck_request_small", "a request with a small answer"),
    ("ck_request_page", "a request answered with 200 records"),
    ("ck_request_page_parsed", "the same, its body parsed by the page"),
)


def program_path(name=PROGRAM):
    return os.path.join(os.environ["QUILLBOX_BUILD_DIR"], "bench", name)


def _bare_reply_ms(s, page_body, timeout=120):
    """Median milliseconds per call of the engine's own reply path (bench_bare_reply, built
    beside the program): (a small reply, a reply carrying `page_body` parsed by the page), or
    (None, None) when it is not built."""
    import json
    import subprocess

    path = program_path("bench_bare_reply")
    if not os.access(path, os.X_OK):
        return None, None
    body_path = os.path.join(s.folder, "page-body.json")
    with open(body_path, "wb") as out:
        out.write(page_body)
    done = subprocess.run([path, body_path], env=dict(s.env), cwd=s.folder,
                          capture_output=True, text=True, timeout=timeout,
                          stdin=subprocess.DEVNULL)
    lines = [l for l in done.stdout.splitlines() if l.startswith("{")]
    if not lines:
        raise AssertionError("bare reply: expected a line of figures, saw %r" % done.stderr[-800:])
    found = json.loads(lines[-1])
    return statistics.median(found["build_epoch"]), statistics.median(found["page_reply"])


def _bare_ms(port, method, path, body, count):
    """(median milliseconds of `count` requests, each on a fresh connection as the relay makes
    them, the last answer's body)."""
    times = []
    data = b""
    for _ in range(count):
        started = time.perf_counter()
        connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
        try:
            connection.request(method, path, body=body,
                               headers={"Content-Type": "application/json"} if body else {})
            data = connection.getresponse().read()
        finally:
            connection.close()
        times.append((time.perf_counter() - started) * 1000)
    return statistics.median(times), data


def _one_run(index, timeout=180):
    from fake_cloud import API_TOKEN, DATABASE_PREFIX
    from harness import AppRun, PORT
    from sessions import session

    if not os.access(program_path(), os.X_OK):
        raise AssertionError("page calls: expected the program at %s (cmake --build BUILD "
                             "--target %s)" % (program_path(), PROGRAM))

    with session("page-calls-%d" % index) as s:
        s.cloud.open_session()
        for i in range(RECORDS):
            s.cloud.add_record("task-%05d" % i, "タスク %d" % i, 1700000000000 + i * 1000)
        app = AppRun([program_path()], dict(s.env), s.folder, "page-calls")
        s._apps.append(app)  # stopped with the session
        events = s.cloud.wait_event("page-calls", timeout=timeout)
        found = events[0]
        if "error" in found:
            raise AssertionError("page calls: the page failed: %s" % found["error"])
        medians = {name: statistics.median(times) for name, times in found["results"].items()}
        query = "?ckAPIToken=" + API_TOKEN
        body = ('{"zoneID":{"zoneName":"com.apple.coredata.cloudkit.zone"},"query":'
                '{"recordType":"CD_TaskItem"},"desiredKeys":["CD_title"],"resultsLimit":200}')
        medians["bare_small"], _ = _bare_ms(PORT, "GET", "/bench/small", None, 300)
        medians["bare_page"], page_body = _bare_ms(
            PORT, "POST", DATABASE_PREFIX + "records/query" + query, body.encode(), 100)
        app.stop()
        medians["bare_reply"], medians["bare_page_reply"] = _bare_reply_ms(s, page_body)
    return medians


def page_calls(args):
    """Runs the page `args.repeats` times; returns the medians of each series' medians (ms)."""
    runs = []
    for i in range(args.repeats):
        medians = _one_run(i)
        runs.append(medians)
        print("  run %d page call %.3f ms vs the engine's bare reply %s ms (plugin %.3f ms), "
              "request small %.3f ms vs bare %.3f ms, 200 records %.3f ms vs bare %.3f ms"
              % (i + 1, medians["build_epoch"], "n/a" if medians["bare_reply"] is None else
                 "%.3f" % medians["bare_reply"], medians["app_version"],
                 medians["ck_request_small"], medians["bare_small"], medians["ck_request_page"],
                 medians["bare_page"]), flush=True)
    return {name: (None if any(run[name] is None for run in runs) else
                   statistics.median(run[name] for run in runs)) for name in runs[0]}


def print_breakdown(figures):
    print("page call breakdown (medians, ms; each line is one series, the step column what it "
          "adds to the line it builds on):")
    builds_on = {"build_epoch": "promise", "app_version": "build_epoch",
                 "build_epoch_40k_arg": "build_epoch", "ck_request_arg_error": "build_epoch",
                 "ck_request_small": "ck_request_arg_error",
                 "ck_request_page": "ck_request_small",
                 "ck_request_page_parsed": "ck_request_page"}
    for name, what in STEPS:
        ms = figures[name]
        base = builds_on.get(name)
        step = "" if base is None else "%+8.3f" % (ms - figures[base])
        print("  %-24s %8.3f %8s  %s" % (name, ms, step, what))
    if figures["bare_reply"] is not None:
        print("  %-24s %8.3f vs the engine's bare reply %.3f: the program adds %.3f ms, ratio %.2f"
              % ("build_epoch", figures["build_epoch"], figures["bare_reply"],
                 figures["build_epoch"] - figures["bare_reply"],
                 figures["build_epoch"] / figures["bare_reply"]))
    if figures["bare_page_reply"] is not None:
        # The request made bare plus the engine carrying its answer to the page and back.
        floor = figures["bare_page"] + figures["bare_page_reply"]
        print("  %-24s %8.3f vs bare request + the engine's reply of the same answer, parsed "
              "by the page, %.3f (%.3f + %.3f): the program adds %.3f ms, ratio %.2f"
              % ("ck_request_page_parsed", figures["ck_request_page_parsed"], floor,
                 figures["bare_page"], figures["bare_page_reply"],
                 figures["ck_request_page_parsed"] - floor,
                 figures["ck_request_page_parsed"] / floor))
    for ours, bare in (("ck_request_small", "bare_small"), ("ck_request_page", "bare_page")):
        print("  %-24s %8.3f vs bare %.3f: the program adds %.3f ms, ratio %.2f"
              % (ours, figures[ours], figures[bare], figures[ours] - figures[bare],
                 figures[ours] / figures[bare]))


def result_line(figures):
    ms = figures["build_epoch"]
    print("page call round trip: quillbox %.3f ms median (target <= %.2f ms)%s"
          % (ms, TARGET_MS, "  ok" if ms <= TARGET_MS else "  MISSED"), flush=True)
