"""The page's web process runs inside bubblewrap: among the program's descendants the
WebKitWebProcess has a bwrap parent, lives in namespaces of its own (no network, its own
processes and file system), cannot see the user's files, and the page still works."""

import os

from harness import Session, expect, run
from task_page import wait_list

BWRAP = "/usr/bin/bwrap"
WEB_PROCESS = "WebKitWebProcess"
TITLES = ["Feed the cat"]


def _processes():
    """{pid: (parent pid, executable)} of every process we may look at."""
    table = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                # The command name may hold blanks and parentheses: split after the last ')'.
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
            table[int(entry)] = (parent, os.readlink("/proc/%s/exe" % entry))
        except OSError:
            continue  # ended meanwhile, or not ours to read
    return table


def _ancestors(table, pid, stop):
    """The executables from pid's parent up to (not including) `stop`; None when `stop` is
    not an ancestor."""
    chain = []
    pid = table.get(pid, (None, None))[0]
    while pid is not None and pid != stop:
        if pid not in table:
            return None
        chain.append(table[pid][1])
        pid = table[pid][0]
    return chain if pid == stop else None


def _namespace(pid, kind):
    return os.readlink("/proc/%s/ns/%s" % (pid, kind))


def web_process_runs_in_bubblewrap():
    if not os.access(BWRAP, os.X_OK):
        raise AssertionError("expected bubblewrap at %s (package bubblewrap), saw none" % BWRAP)
    with Session("sandbox", wm=True, a11y=True) as s:
        private = os.path.join(s.home, "private-notes.txt")
        with open(private, "w") as f:
            f.write("not for the web process\n")
        s.cloud.open_session()
        s.cloud.add_record("rec-1", TITLES[0], 1_700_000_000_000)
        app = s.launch("test")
        window = s.shown_window()
        wait_list(s, TITLES)
        s.screenshot("list-in-sandbox", window)

        table = _processes()
        program = app.process.pid
        web = {pid: _ancestors(table, pid, program) for pid, (_, exe) in table.items()
               if os.path.basename(exe) == WEB_PROCESS}
        web = {pid: chain for pid, chain in web.items() if chain is not None}
        expect(web, "expected a %s among the program's descendants, saw %s"
               % (WEB_PROCESS, sorted(exe for pid, (_, exe) in table.items()
                                      if _ancestors(table, pid, program) is not None)))
        for pid, chain in web.items():
            expect(BWRAP in chain, "expected the web process %d to descend from %s, its "
                   "ancestors up to the program are %s" % (pid, BWRAP, chain))
            for kind in ("net", "pid", "mnt"):
                expect(_namespace(pid, kind) != _namespace(program, kind),
                       "expected the web process %d in a %s namespace of its own, it shares "
                       "the program's %s" % (pid, kind, _namespace(program, kind)))
            seen_from_inside = "/proc/%d/root%s" % (pid, private)
            expect(not os.path.exists(seen_from_inside),
                   "expected %s hidden from the web process %d, it can see it"
                   % (private, pid))
        expect(os.path.exists("/proc/%d/root%s" % (program, private)),
               "expected the program itself to see %s (the check above would mean nothing "
               "otherwise)" % private)


if __name__ == "__main__":
    run(web_process_runs_in_bubblewrap)
