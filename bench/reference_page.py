"""The page as the reference browsers see it: a copy of src/ with config.js filled in the way
the test build fills it (the fake service's address, its token, "development"), served over
HTTP on 127.0.0.1 from a thread of the benchmark."""

import functools
import os
import re
import shutil
import tempfile
import threading
from http.server import SimpleHTTPRequestHandler, ThreadingHTTPServer

PAGE_FILES = ("config.js", "index.html", "main.js", "style.css")


def _fill(script, key, value):
    pattern = re.compile(r'(\b%s\s*:\s*)"[^"\n]*"' % re.escape(key))
    if not pattern.search(script):
        raise AssertionError("config.js: expected a setting %s, saw none" % key)
    return pattern.sub(lambda m: m.group(1) + '"%s"' % value, script, count=1)


class _QuietHandler(SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class ReferencePage:
    def __init__(self, source_dir, settings):
        self._source = source_dir
        self._settings = settings
        self.folder = None
        self._server = None
        self.url = None

    def start(self):
        self.folder = tempfile.mkdtemp(prefix="qb-bench-page-")
        for name in PAGE_FILES:
            shutil.copy(os.path.join(self._source, name), self.folder)
        path = os.path.join(self.folder, "config.js")
        with open(path) as f:
            script = f.read()
        for key, value in self._settings.items():
            script = _fill(script, key, value)
        with open(path, "w") as f:
            f.write(script)
        handler = functools.partial(_QuietHandler, directory=self.folder)
        self._server = ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self._server.daemon_threads = True
        threading.Thread(target=self._server.serve_forever, daemon=True).start()
        self.url = "http://127.0.0.1:%d/index.html" % self._server.server_address[1]
        return self

    def stop(self):
        if self._server is not None:
            self._server.shutdown()
            self._server.server_close()
        if self.folder:
            shutil.rmtree(self.folder, ignore_errors=True)
