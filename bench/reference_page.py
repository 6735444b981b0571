"""The page as the reference browsers see it: a copy of src/ served over HTTP on 127.0.0.1
from a thread of the benchmark. config.js is filled in the way the test build fills it, with
this server's own address as the service: the server passes /database/ requests on to the
fake cloud service. A small stand-in for the shell's bridge, loaded before config.js, answers
ck_request with fetch(), so the references show the same screens as the program (the
sign-in screen, then the list)."""

import functools
import http.client
import os
import re
import shutil
import tempfile
import threading
import urllib.parse
from http.server import SimpleHTTPRequestHandler, ThreadingHTTPServer

PAGE_FILES = ("config.js", "index.html", "main.js", "style.css")
BRIDGE_FILE = "bench-bridge.js"
BRIDGE_SCRIPT = """// Stand-in for the desktop shell's bridge: the cloud relay through fetch(), nothing else.
window.shell = {
  invoke(name, args) {
    if (name !== "ck_request") return Promise.reject("Command " + name + " not found");
    const init = { method: args.method };
    if (args.body !== null && args.body !== undefined) init.body = args.body;
    return fetch(args.url, init).then(async (r) => ({ status: r.status, body: await r.text() }));
  },
  app: { getVersion: () => Promise.resolve("0.0.0") },
};
"""


def _fill(script, key, value):
    pattern = re.compile(r'(\b%s\s*:\s*)"[^"\n]*"' % re.escape(key))
    if not pattern.search(script):
        raise AssertionError("config.js: expected a setting %s, saw none" % key)
    return pattern.sub(lambda m: m.group(1) + '"%s"' % value, script, count=1)


class _QuietServer(ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        pass  # a browser that ends mid-request, at the end of a run, is expected here


def _handler(service_url):
    service = urllib.parse.urlsplit(service_url)

    class Handler(SimpleHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def _pass_on(self, method):
            length = int(self.headers.get("Content-Length") or 0)
            body = self.rfile.read(length) if length else None
            connection = http.client.HTTPConnection(service.hostname, service.port, timeout=30)
            try:
                connection.request(method, self.path, body=body,
                                   headers={"Content-Type": "text/plain"} if body else {})
                answer = connection.getresponse()
                data = answer.read()
                status = answer.status
            finally:
                connection.close()
            self.send_response(status)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        def do_GET(self):
            if self.path.startswith("/database/"):
                return self._pass_on("GET")
            return super().do_GET()

        def do_POST(self):
            if self.path.startswith("/database/"):
                return self._pass_on("POST")
            self.send_error(404)

    return Handler


class ReferencePage:
    def __init__(self, source_dir, service_url, settings):
        self._source = source_dir
        self._service_url = service_url
        self._settings = settings
        self.folder = None
        self._server = None
        self.url = None

    def start(self):
        self.folder = tempfile.mkdtemp(prefix="qb-bench-page-")
        for name in PAGE_FILES:
            shutil.copy(os.path.join(self._source, name), self.folder)
        with open(os.path.join(self.folder, BRIDGE_FILE), "w") as f:
            f.write(BRIDGE_SCRIPT)
        handler = functools.partial(_handler(self._service_url), directory=self.folder)
        self._server = _QuietServer(("127.0.0.1", 0), handler)
        self._server.daemon_threads = True
        origin = "http://127.0.0.1:%d" % self._server.server_address[1]
        self._edit("config.js", lambda script: self._configure(script, origin))
        self._edit("index.html", _with_bridge)
        threading.Thread(target=self._server.serve_forever, daemon=True).start()
        self.url = origin + "/index.html"
        return self

    def _configure(self, script, origin):
        for key, value in dict(self._settings, serviceURL=origin).items():
            script = _fill(script, key, value)
        return script

    def _edit(self, name, change):
        path = os.path.join(self.folder, name)
        with open(path, encoding="utf-8") as f:
            text = f.read()
        with open(path, "w", encoding="utf-8") as f:
            f.write(change(text))

    def stop(self):
        if self._server is not None:
            self._server.shutdown()
            self._server.server_close()
        if self.folder:
            shutil.rmtree(self.folder, ignore_errors=True)


def _with_bridge(document):
    tag = '<script src="config.js"></script>'
    if tag not in document:
        raise AssertionError("index.html: expected %s, saw none" % tag)
    return document.replace(tag, '<script src="%s"></script>\n%s' % (BRIDGE_FILE, tag), 1)
