"""What a program and its helper processes cost, read from /proc: the process tree under a
root (every child, grandchild ...), plus any process left in the root's session that was
re-parented away from it (Chromium's crash handler, for one), its total PSS and its CPU time.
"""

import os

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def _children(pid):
    found = []
    try:
        tasks = os.listdir("/proc/%d/task" % pid)
    except OSError:
        return found
    for tid in tasks:
        try:
            with open("/proc/%d/task/%s/children" % (pid, tid)) as f:
                found.extend(int(c) for c in f.read().split())
        except OSError:
            pass
    return found


def _session_of(pid):
    stat = _stat_fields(pid)
    return int(stat[3]) if stat else None


def _stat_fields(pid):
    """Fields of /proc/PID/stat from the state on (index 0 = state), or None when gone."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            text = f.read()
    except OSError:
        return None
    return text[text.rfind(")") + 2:].split()


def tree(root):
    """Pids of `root` and every descendant, and of every other process in root's session."""
    seen = set()
    todo = [root]
    while todo:
        pid = todo.pop()
        if pid in seen:
            continue
        seen.add(pid)
        todo.extend(_children(pid))
    session = _session_of(root)
    if session is not None and session == root:
        for entry in os.listdir("/proc"):
            if entry.isdigit() and int(entry) not in seen and _session_of(int(entry)) == session:
                seen.add(int(entry))
    return sorted(seen)


def pss_kib(pid):
    """The process's proportional set size in KiB, or 0 when it is gone."""
    try:
        with open("/proc/%d/smaps_rollup" % pid) as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def tree_pss_mb(root):
    """Total PSS of the tree in MB (10^6 bytes), and the per-process figures {pid: KiB}."""
    parts = {pid: pss_kib(pid) for pid in tree(root)}
    return sum(parts.values()) * 1024 / 1e6, parts


def cpu_seconds(pid):
    """utime + stime of the process and of its reaped children, in seconds."""
    stat = _stat_fields(pid)
    if not stat:
        return 0.0
    # From the state field: utime is field 14 of stat, i.e. index 11 here; then stime,
    # cutime, cstime.
    return sum(int(v) for v in stat[11:15]) / CLOCK_TICKS


def tree_cpu_seconds(root):
    """CPU seconds of every process now in the tree, {pid: seconds}."""
    return {pid: cpu_seconds(pid) for pid in tree(root)}


def cpu_between(before, after):
    """CPU seconds spent between two tree_cpu_seconds readings; a process that appeared in
    between counts from 0, one that ended counts with what its parent reaped."""
    return sum(after[pid] - before.get(pid, 0.0) for pid in after)


def names(pids):
    out = {}
    for pid in pids:
        try:
            with open("/proc/%d/comm" % pid) as f:
                out[pid] = f.read().strip()
        except OSError:
            out[pid] = "?"
    return out
