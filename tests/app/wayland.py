"""The Wayland side of a test desktop: a private weston on its headless backend, which a
program reaches through WAYLAND_DISPLAY as it would a real Wayland session. Nothing of it is
visible to the X tools; tests look at the program through its page and the session bus."""

import os
import socket
import subprocess
import time

from desktop_bus import die_with_parent

SOCKET = "wayland-quillbox-test"


class Weston:
    def __init__(self, runtime_dir, log_path):
        self.runtime_dir = runtime_dir
        self.log_path = log_path
        self.process = None

    def start(self, env, timeout=15):
        """Starts weston in `runtime_dir`; returns the WAYLAND_DISPLAY name once it accepts
        clients."""
        run_env = dict(env, XDG_RUNTIME_DIR=self.runtime_dir)
        run_env.pop("DISPLAY", None)
        run_env.pop("WAYLAND_DISPLAY", None)
        self.process = subprocess.Popen(
            ["weston", "--backend=headless-backend.so", "--socket=" + SOCKET, "--no-config",
             "--idle-time=0", "--width=1280", "--height=1024", "--log=" + self.log_path],
            env=run_env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, preexec_fn=die_with_parent)
        path = os.path.join(self.runtime_dir, SOCKET)
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                break
            if os.path.exists(path):
                probe = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                try:
                    probe.connect(path)
                    return SOCKET
                except OSError:
                    pass
                finally:
                    probe.close()
            time.sleep(0.1)
        raise AssertionError("expected weston to accept clients on %s within %ds, it did not "
                             "(see %s)" % (path, timeout, self.log_path))
