"""Harness sessions for the benchmarks: the fake service's port is fixed in the test build, so
a session waits while another run (an app test) holds it instead of failing at once."""

import contextlib
import sys
import time

PORT_WAIT_SECONDS = 300


@contextlib.contextmanager
def session(name, **options):
    from harness import Session
    deadline = time.monotonic() + PORT_WAIT_SECONDS
    while True:
        s = Session(name, **options)
        try:
            s.__enter__()
            break
        except AssertionError as error:
            if "fake cloud service" not in str(error) or time.monotonic() > deadline:
                raise
            print("  (the fake service's port is busy; waiting)", flush=True)
            time.sleep(5)
    try:
        yield s
    except BaseException:
        s.__exit__(*sys.exc_info())  # keeps the logs and a screenshot of the failure
        raise
    s.__exit__(None, None, None)


def wait_for_port(port, start):
    """Starts a FakeCloud on `port` through `start()`, waiting while the port is busy."""
    deadline = time.monotonic() + PORT_WAIT_SECONDS
    while True:
        try:
            return start()
        except AssertionError:
            if time.monotonic() > deadline:
                raise
            print("  (the fake service's port is busy; waiting)", flush=True)
            time.sleep(5)
