"""A cloud host that accepts connections and never answers holds up nothing else: with more
such calls under way than the program has workers, a call to a healthy host still answers, a
later launch still brings the hidden window back and a sign-in still opens the browser; when
the silent host hangs up, its calls fail with the relay's text."""

import os
import socket
import threading

from fake_cloud import SIGN_IN_ADDRESS
from harness import (Session, expect, expect_rejected, expect_resolved, run, wait_probe_loaded,
                     wait_until)


class SilentHost:
    """Listens on 127.0.0.1, reads each request and never answers until hang_up()."""

    def __init__(self):
        self._listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self._listener.bind(("127.0.0.1", 0))
        self._listener.listen(128)
        self.port = self._listener.getsockname()[1]
        self._lock = threading.Lock()
        self._connections = []
        self._requests = 0
        threading.Thread(target=self._accept, daemon=True).start()

    def url(self, path):
        return "http://127.0.0.1:%d%s" % (self.port, path)

    def requests(self):
        with self._lock:
            return self._requests

    def hang_up(self):
        self._listener.close()
        with self._lock:
            for connection in self._connections:
                connection.shutdown(socket.SHUT_RDWR)
                connection.close()

    def _accept(self):
        while True:
            try:
                connection, _ = self._listener.accept()
            except OSError:
                return
            with self._lock:
                self._connections.append(connection)
            threading.Thread(target=self._read, args=(connection,), daemon=True).start()

    def _read(self, connection):
        data = b""
        while b"\r\n\r\n" not in data:
            try:
                chunk = connection.recv(4096)
            except OSError:
                return
            if not chunk:
                return
            data += chunk
        with self._lock:
            self._requests += 1


def silent_host_holds_up_nothing():
    silent = SilentHost()
    with Session("under-way", wm=True) as s:
        s.launch("probe")
        window = s.shown_window()
        wait_probe_loaded(s)
        # More than the run time's workers, max(2, cores).
        calls = max(2, os.cpu_count() or 1) + 4
        steps = [s.cloud.send_step("ck_request", {"method": "GET", "url": silent.url("/%d" % i)},
                                   timeout_ms=120000) for i in range(calls)]
        sent = wait_until(lambda: silent.requests() == calls, 30)
        expect(sent, "expected %d calls sent to the silent host, saw %d"
               % (calls, silent.requests()))

        healthy = s.cloud.run_step("ck_request", {"method": "GET",
                                                  "url": s.cloud.base_url + "/elsewhere"})
        value = expect_resolved(healthy, "a call beside the silent ones")
        expect(value.get("status") == 404, "expected the fake service's 404, saw %s" % value)

        s.screen.close_by_wm()
        expect(s.screen.wait_viewable(window, False), "expected the window hidden")
        s.launch("probe").expect_exit(0, 30, "later launch beside the silent calls")
        expect(s.screen.wait_viewable(window, True),
               "expected a later launch to show the window beside the silent calls")

        s.cloud.send_step("sign_in", {"authUrl": SIGN_IN_ADDRESS}, timeout_ms=60000)
        opened = wait_until(s.browser_opened, 20)
        expect(opened == [SIGN_IN_ADDRESS], "expected the browser asked to open %s beside the "
               "silent calls, saw %s" % (SIGN_IN_ADDRESS, opened))

        silent.hang_up()
        for step in steps:
            outcome = s.cloud.wait_result(step, 30)
            expect(outcome is not None, "expected an outcome of the silent call %s once the "
                   "host hung up, saw none" % step)
            expect_rejected(outcome, "HTTP request failed: ", "a call to the host that hung up",
                            prefix=True)


if __name__ == "__main__":
    run(silent_host_holds_up_nothing)
