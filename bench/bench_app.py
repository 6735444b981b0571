#!/usr/bin/python3
"""Benchmarks of the whole program against references run side by side (`make bench`):

  pss      total PSS of the process tree 30 s after start, against the bare engine window
           (bare_engine.c), MiniBrowser and Chromium in app mode showing the same page
  paint    process start to the page's first paint, against MiniBrowser
  refresh  a refresh of 5,000 tasks (25 pages of 200), from the press of the refresh button
           to the badge 5000, against the same 26 requests made by a plain client; over http
           and over https (a build with the test root), and over http with an accessibility
           client connected to the page
  calls    the round trip of a page call that does no work, timed in the page, and what each
           further step of a call adds
  idle     CPU over two idle minutes with the window hidden, as a share of one core; over
           http and over https

Each figure is the median of five runs (--repeats). Runs that measure memory or start-up run
one at a time, alone on the machine, since shared library pages split PSS between processes;
the idle runs run side by side, each on its own screen and bus, sharing one fake service.

Usage: bench_app.py --build BUILD_DIR [--only pss,refresh,calls,idle] [--repeats N]
       [--settle S] [--idle S] [--programs quillbox,bare engine,...]
"""

import argparse
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def _setup_paths(build):
    os.environ["QUILLBOX_BUILD_DIR"] = os.path.abspath(build)
    # The fake service answers where the test build looks for it: the build's own port.
    if "QUILLBOX_TEST_PORT" not in os.environ:
        try:
            with open(os.path.join(build, "CMakeCache.txt")) as cache:
                for line in cache:
                    if line.startswith("QUILLBOX_TEST_PORT:"):
                        os.environ["QUILLBOX_TEST_PORT"] = line.split("=", 1)[1].strip()
        except OSError:
            pass
    os.environ.setdefault("QUILLBOX_ARTIFACTS", os.path.join(os.path.abspath(build),
                                                             "artifacts", "bench"))
    sys.path[:0] = [HERE, os.path.join(ROOT, "tests", "app")]


def _arguments(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--only", default="pss,refresh,calls,idle")
    parser.add_argument("--repeats", type=int, default=5)
    parser.add_argument("--settle", type=float, default=30.0)
    parser.add_argument("--idle", type=float, default=120.0)
    parser.add_argument("--tasks", type=int, default=5000)
    parser.add_argument("--programs", default=None,
                        help="the programs of the memory runs (default: all that are present)")
    parser.add_argument("--idle-worker", type=int, default=None, help=argparse.SUPPRESS)
    parser.add_argument("--idle-https", action="store_true", help=argparse.SUPPRESS)
    return parser.parse_args(argv)


def _https_service():
    """(certificate, key, root) of the https fake service, or None when the build has no test
    root or no https program."""
    import programs
    from harness import test_tls_files
    files = test_tls_files("server")
    if files is None or not programs.available("quillbox https"):
        return None
    return files + (os.path.join(os.path.dirname(files[0]), "root.pem"),)


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def _fmt(value, unit="", digits=1):
    return "n/a" if value is None else "%.*f%s" % (digits, value, unit)


def _ratio_line(label, ours, reference, reference_name, unit, target, digits=1):
    ratio = ours / reference if ours is not None and reference else None
    verdict = "" if ratio is None else ("  ok" if ratio <= target else "  MISSED")
    print("%s: quillbox %s, %s %s, ratio %s (target <= %.2f)%s"
          % (label, _fmt(ours, unit, digits), reference_name, _fmt(reference, unit, digits),
             _fmt(ratio, "", 2), target, verdict), flush=True)


# ----- memory and first paint -----

def pss_and_paint(args):
    import programs
    from harness import PORT
    from fake_cloud import API_TOKEN
    from reference_page import ReferencePage

    page = ReferencePage(os.path.join(ROOT, "src"), "http://127.0.0.1:%d" % PORT,
                         {"apiToken": API_TOKEN, "environment": "development"}).start()
    chosen = args.programs.split(",") if args.programs else programs.NAMES
    compared = [n for n in programs.NAMES if n in chosen and programs.available(n)]
    pss = {n: [] for n in compared}
    paint = {n: [] for n in compared}
    # Web engines already running stay for every run alike; ones that start meanwhile do not.
    settled = set(_web_engine_processes(set()))
    retries_left = NOT_ALONE_RETRIES
    crowded = []
    try:
        for repeat in range(args.repeats):
            # A different program goes first in each round, so none always runs on a cold cache.
            order = compared[repeat % len(compared):] + compared[:repeat % len(compared)]
            for name in order:
                while True:
                    total, painted, comms, parts, others = _pss_run(args, page, name, repeat,
                                                                    settled)
                    if not others:
                        break
                    again = retries_left > 0
                    retries_left -= 1
                    if not again:
                        crowded.append("%s %d" % (name, repeat + 1))
                    print("    (not alone: %s started on the machine meanwhile, sharing "
                          "library pages; %s)" % (", ".join(others), "measuring again" if again
                                                  else "kept"), flush=True)
                    if not again:
                        break
                pss[name].append(total)
                paint[name].append(painted)
                print("  run %d %-11s pss %6.1f MB  first paint %s  (%s)"
                      % (repeat + 1, name, total, _fmt(painted, " s", 3),
                         ", ".join("%s %.0f" % (comms[p], kib / 1024)
                                   for p, kib in sorted(parts.items()) if kib > 1024)),
                      flush=True)
    finally:
        page.stop()
    if crowded:
        print("  (runs kept although other web engines started meanwhile: %s)"
              % ", ".join(crowded), flush=True)
    return {n: median(v) for n, v in pss.items()}, {n: median(v) for n, v in paint.items()}


def _pss_run(args, page, name, repeat, settled):
    """One run of `name`: (PSS MB, first paint s, {pid: comm}, {pid: KiB}, others), where
    `others` names the web-engine processes outside the run and outside `settled` (those that
    ran before the benchmark) that ran meanwhile."""
    import programs
    from page_actions import wait_first_paint
    from process_tree import names, tree_pss_mb
    from screen_grab import ScreenGrab
    from sessions import session

    before = _web_engine_processes(settled)
    # No blank in the session's name: it becomes part of the bus's socket path.
    with session("pss-%s-%d" % (name.replace(" ", "-"), repeat)) as s:
        grab = ScreenGrab(s.display)
        try:
            app, started = programs.launch(s, name, page.url)
            painted = wait_first_paint(grab, started, timeout=args.settle)
        finally:
            grab.close()
        programs.match_page_size(s, name, app)
        time.sleep(max(0.0, started + args.settle - time.monotonic()))
        if not app.alive():
            raise AssertionError("%s ended during the settle: %s" % (name, app.stderr()[-1500:]))
        total, parts = tree_pss_mb(app.process.pid)
        comms = names(parts)
        during = _web_engine_processes(settled | set(parts))
        s.screenshot("settled")
    others = {**before, **during}
    return total, painted, comms, parts, sorted(set(others.values()))


# Processes that map a web engine's libraries ("main" is the program's own name for itself).
_WEB_ENGINES = ("WebKit", "chromium", "quillbox", "MiniBrowser", "main", "bench_bare")
# Re-measurements allowed in all, when a run was not alone; past them runs are kept and named.
NOT_ALONE_RETRIES = 5


def _web_engine_processes(excluded):
    """{pid: comm} of the web-engine processes on the machine outside `excluded`."""
    from process_tree import names
    pids = [int(p) for p in os.listdir("/proc") if p.isdigit() and int(p) not in excluded]
    return {pid: comm for pid, comm in names(pids).items() if comm.startswith(_WEB_ENGINES)}


# ----- idle CPU -----

IDLE_TASKS = 20
# Share of one core, in per cent.
IDLE_TARGET = 0.15


def idle_worker(args):
    """One idle run (a child process of the benchmark): prints 'cpu SECONDS'."""
    import programs
    from fake_cloud import FakeCloud
    from harness import PORT
    from page_actions import TimedBadges, sign_in
    from process_tree import cpu_between, names, tree_cpu_seconds
    from screen_grab import ScreenGrab
    from sessions import session

    service = FakeCloud(PORT)  # not started: the parent's service answers on this port
    with session("idle-%d" % args.idle_worker, wm=True, cloud=False) as s:
        grab = ScreenGrab(s.display)
        badges = TimedBadges(s.bus).start()
        app, _ = programs.launch(s, "quillbox https" if args.idle_https else "quillbox")
        sign_in(s, service, grab, badges, IDLE_TASKS, add_token=False)
        grab.close()
        window = s.screen.main_window()
        s.screen.close_by_wm()
        if not s.screen.wait_viewable(window, False):
            raise AssertionError("expected the window hidden after the close request")
        time.sleep(5)
        before = tree_cpu_seconds(app.process.pid)
        time.sleep(args.idle)
        after = tree_cpu_seconds(app.process.pid)
        if not app.alive():
            raise AssertionError("the program ended while idle: %s" % app.stderr()[-1500:])
        comms = names(after)
        by_process = {}
        for pid, seconds in after.items():
            by_process[comms[pid]] = by_process.get(comms[pid], 0.0) + seconds - before.get(pid, 0.0)
        print("cpu %.3f %s" % (cpu_between(before, after),
                               ", ".join("%s %.2f" % kv for kv in sorted(by_process.items())
                                         if kv[1] >= 0.005)), flush=True)


def idle(args, tls=None):
    from fake_cloud import FakeCloud
    from harness import PORT
    from page_actions import TOKEN

    from sessions import wait_for_port

    service = FakeCloud(PORT, tls=tls[:2] if tls else None)
    wait_for_port(PORT, service.start)
    for i in range(IDLE_TASKS):
        service.add_record("task-%02d" % i, "タスク %d" % i, 1700000000000 + i * 1000)
    service.add_token(TOKEN)
    workers = []
    try:
        for i in range(args.repeats):
            command = [sys.executable, os.path.abspath(__file__), "--build", args.build,
                       "--idle", str(args.idle), "--idle-worker", str(i)]
            if tls:
                command.append("--idle-https")
            workers.append(subprocess.Popen(command, stdout=subprocess.PIPE,
                                            stderr=subprocess.PIPE, text=True))
            time.sleep(1)
        shares = []
        for i, worker in enumerate(workers):
            out, err = worker.communicate(timeout=args.idle + 180)
            lines = [l for l in out.splitlines() if l.startswith("cpu ")]
            if worker.returncode != 0 or not lines:
                print("  idle run %d failed: %s" % (i + 1, (err or out)[-1500:]), flush=True)
                continue
            seconds = float(lines[-1].split()[1])
            shares.append(100.0 * seconds / args.idle)
            print("  run %d idle cpu %.3f s in %.0f s (%.3f %% of one core; %s)"
                  % (i + 1, seconds, args.idle, shares[-1],
                     lines[-1].split(None, 2)[2] if len(lines[-1].split()) > 2 else ""),
                  flush=True)
    finally:
        for worker in workers:
            if worker.poll() is None:
                worker.kill()
        service.stop()
    return median(shares)


def main(argv):
    args = _arguments(argv)
    _setup_paths(args.build)
    if args.idle_worker is not None:
        idle_worker(args)
        return 0
    only = set(args.only.split(","))
    started = time.monotonic()
    lines = []
    if "pss" in only:
        print("== memory (PSS %.0f s after start) and first paint, %d runs each"
              % (args.settle, args.repeats), flush=True)
        pss, paint = pss_and_paint(args)
        lines.append(lambda: _ratio_line("pss vs bare engine", pss.get("quillbox"),
                                         pss.get("bare engine"), "bare engine", " MB", 1.03,
                                         digits=1))
        lines.append(lambda: _ratio_line("pss vs MiniBrowser", pss.get("quillbox"),
                                         pss.get("MiniBrowser"), "MiniBrowser", " MB", 0.60))
        lines.append(lambda: _ratio_line("pss vs Chromium", pss.get("quillbox"),
                                         pss.get("Chromium"), "Chromium", " MB", 0.45))
        lines.append(lambda: _ratio_line("first paint", paint.get("quillbox"),
                                         paint.get("MiniBrowser"), "MiniBrowser", " s", 1.00,
                                         digits=3))
        if paint.get("Chromium") is not None:
            lines.append(lambda: print("  (first paint of Chromium in app mode: %s)"
                                       % _fmt(paint["Chromium"], " s", 3)))
    https = _https_service()
    schemes = [("http", None)] + ([("https", https)] if https else [])
    if not https:
        print("== (https figures left out: the build has no test root or no quillbox-bench-tls)",
              flush=True)
    if "refresh" in only:
        import refresh_bench
        for scheme, tls in schemes:
            print("== refresh of %d tasks from the press over %s, %d runs"
                  % (args.tasks, scheme, args.repeats), flush=True)
            figures = refresh_bench.refresh(args, tls)
            lines.append(lambda figures=figures, scheme=scheme: refresh_bench.result_lines(
                figures, args.tasks, _ratio_line, scheme))
        print("== the same over http with an accessibility client connected to the page, %d "
              "runs" % args.repeats, flush=True)
        with_client = refresh_bench.refresh(args, a11y=True)
        lines.append(lambda: refresh_bench.result_lines(with_client, args.tasks, _ratio_line,
                                                        a11y=True))
    if "calls" in only:
        import page_calls
        print("== page calls through the program, %d runs" % args.repeats, flush=True)
        calls = page_calls.page_calls(args)
        lines.append(lambda: (page_calls.result_line(calls), page_calls.print_breakdown(calls)))
    if "idle" in only:
        for scheme, tls in schemes:
            print("== idle CPU over %.0f s with the window hidden, over %s, %d runs side by side"
                  % (args.idle, scheme, args.repeats), flush=True)
            share = idle(args, tls)
            lines.append(lambda share=share, scheme=scheme: print(
                "idle cpu, %s: quillbox %s of one core (target <= %.2f %%)%s"
                % (scheme, _fmt(share, " %", 3), IDLE_TARGET, "" if share is None
                   else ("  ok" if share <= IDLE_TARGET else "  MISSED"))))
    print("== results (medians; took %.0f s)" % (time.monotonic() - started))
    for line in lines:
        line()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
