"""A fake cloud database service on 127.0.0.1 for the whole-program tests.

It answers the few CloudKit-like operations the page uses, under
/database/1/iCloud.com.kelm.Quillbox/development/private/, and the probe page's own
channel under /probe/. Every request is recorded. The server runs on its own threads;
every method here is thread-safe. Given a certificate and key it speaks https.
"""

import json
import queue
import ssl
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

API_TOKEN = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"
DATABASE_PREFIX = "/database/1/iCloud.com.kelm.Quillbox/development/private/"
SIGN_IN_ADDRESS = "https://idmsa.example/sign-in?container=iCloud.com.kelm.Quillbox"
# How long a probe's GET /probe/next waits for a step before answering "no step".
PROBE_HOLD_SECONDS = 0.4


class FakeCloud:
    def __init__(self, port, tls=None):
        """port 0 takes a free one (known once started); tls: (certificate file, key file)."""
        self.port = port
        self._tls = tls
        self._lock = threading.Condition()
        self._requests = []
        self._tokens = set()
        self._open_session = False
        self._records = []  # kept in creation order
        self._steps = queue.Queue()
        self._results = {}
        self._events = []
        self._server = None
        self._thread = None

    @property
    def base_url(self):
        return "%s://127.0.0.1:%d" % ("https" if self._tls else "http", self.port)

    # ----- life -----

    def start(self, wait_for_port=90):
        """Listens on the port, waiting (bounded) while something else on the machine holds
        it: the port is compiled into the test builds, so it cannot be chosen freely."""
        handler = _make_handler(self)
        deadline = time.monotonic() + wait_for_port
        while self._server is None:
            try:
                self._server = _QuietServer(("127.0.0.1", self.port), handler)
            except OSError as error:
                if time.monotonic() > deadline:
                    raise AssertionError(
                        "fake cloud service: expected to listen on 127.0.0.1:%d, saw %s for "
                        "%ds (another program holds the port)" % (self.port, error,
                                                                 wait_for_port))
                time.sleep(0.5)
        self.port = self._server.server_address[1]
        if self._tls:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(*self._tls)
            # The handshake runs on the request's own thread, not in the accept loop.
            self._server.socket = context.wrap_socket(self._server.socket, server_side=True,
                                                      do_handshake_on_connect=False)
        self._server.daemon_threads = True
        self._thread = threading.Thread(target=self._server.serve_forever,
                                        kwargs={"poll_interval": 0.1}, daemon=True)
        self._thread.start()

    def stop(self):
        if self._server is not None:
            self._server.shutdown()
            self._server.server_close()
            self._server = None

    # ----- cloud data -----

    def add_token(self, token):
        with self._lock:
            self._tokens.add(token)

    def open_session(self):
        """From now on a request counts as signed in even without a web sign-in token, as
        for a user whose session the service still knows."""
        with self._lock:
            self._open_session = True

    def add_record(self, record_name, title, created_ms):
        with self._lock:
            self._records.append({
                "recordName": record_name,
                "recordType": "CD_TaskItem",
                "fields": {"CD_title": {"value": title, "type": "STRING"}},
                "created": {"timestamp": created_ms, "userRecordName": "_fake_user"},
            })

    def record_names(self):
        with self._lock:
            return [r["recordName"] for r in self._records]

    def requests(self, path_part=None):
        """Recorded requests (dicts: method, path, query, body, headers), optionally filtered."""
        with self._lock:
            return [r for r in self._requests if path_part is None or path_part in r["path"]]

    # ----- probe channel -----

    def send_step(self, cmd, args=None, mode="invoke", timeout_ms=20000):
        """Queues one step for the probe page; returns its id."""
        step_id = "s%d-%d" % (int(time.monotonic() * 1000), self._steps.qsize())
        self._steps.put({"id": step_id, "cmd": cmd, "args": {} if args is None else args,
                         "mode": mode, "timeoutMs": timeout_ms})
        return step_id

    def wait_result(self, step_id, timeout):
        """The probe's outcome dict for a step, or None when none came within `timeout`."""
        deadline = time.monotonic() + timeout
        with self._lock:
            while step_id not in self._results:
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self._lock.wait(left)
            return self._results[step_id]

    def run_step(self, cmd, args=None, mode="invoke", timeout=25):
        """Sends a step and waits for its outcome; fails clearly when the probe never answers."""
        step_id = self.send_step(cmd, args, mode, timeout_ms=int(timeout * 1000) - 2000)
        outcome = self.wait_result(step_id, timeout)
        if outcome is None:
            raise AssertionError(
                "probe: expected an outcome of %s %s (mode %s) within %ds, saw none; "
                "probe events so far: %s" % (cmd, json.dumps(args), mode, timeout,
                                             self.events()))
        return outcome

    def events(self, kind=None):
        with self._lock:
            return [e for e in self._events if kind is None or e.get("type") == kind]

    def wait_event(self, kind, count=1, timeout=30):
        """Waits until at least `count` probe events of `kind` arrived; returns them all."""
        deadline = time.monotonic() + timeout
        with self._lock:
            while True:
                found = [e for e in self._events if e.get("type") == kind]
                if len(found) >= count:
                    return found
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError(
                        "probe: expected %d '%s' event(s) within %ds, saw %d; all events: %s; "
                        "requests to the service: %d" % (count, kind, timeout, len(found),
                                                         self._events, len(self._requests)))
                self._lock.wait(left)

    # ----- request handling (server threads) -----

    def _record(self, entry):
        with self._lock:
            self._requests.append(entry)

    def _next_step(self):
        try:
            return self._steps.get(timeout=PROBE_HOLD_SECONDS)
        except queue.Empty:
            return None

    def _probe_post(self, kind, body):
        try:
            value = json.loads(body)
        except ValueError:
            return 400, {"error": "not JSON"}
        with self._lock:
            if kind == "result":
                self._results.setdefault(value.get("id"), value)
            else:
                self._events.append(value)
            self._lock.notify_all()
        return 200, {}

    def _database(self, operation, query, body):
        if query.get("ckAPIToken") != [API_TOKEN]:
            return 401, {"serverErrorCode": "AUTHENTICATION_FAILED", "reason": "bad API token"}
        with self._lock:
            signed_in = self._open_session or any(
                t in self._tokens for t in query.get("ckWebAuthToken", []))
        if not signed_in:
            return 421, {"serverErrorCode": "AUTHENTICATION_REQUIRED",
                         "reason": "request needs authorization",
                         "redirectURL": SIGN_IN_ADDRESS}
        if operation == "users/current":
            return 200, {"userRecordName": "_fake_user"}
        try:
            request = json.loads(body or "{}")
        except ValueError:
            return 400, {"serverErrorCode": "BAD_REQUEST", "reason": "body is not JSON"}
        if operation == "records/query":
            return 200, self._query(request)
        if operation == "records/modify":
            return 200, self._modify(request)
        return 404, {"serverErrorCode": "NOT_FOUND"}

    def _query(self, request):
        limit = int(request.get("resultsLimit", 200))
        start = int(request.get("continuationMarker", "0"))
        with self._lock:
            page = self._records[start:start + limit]
            more = start + limit < len(self._records)
        answer = {"records": page}
        if more:
            answer["continuationMarker"] = str(start + limit)
        return answer

    def _modify(self, request):
        done = []
        with self._lock:
            for op in request.get("operations", []):
                name = op.get("record", {}).get("recordName")
                if op.get("operationType") == "forceDelete":
                    self._records = [r for r in self._records if r["recordName"] != name]
                    done.append({"recordName": name, "deleted": True})
        return {"records": done}


class _QuietServer(ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        pass  # a program that ends mid-request (quit, teardown) is expected here

    def finish_request(self, request, client_address):
        if isinstance(request, ssl.SSLSocket):
            try:
                request.do_handshake()
            except (OSError, ValueError):
                return  # a client that refused the certificate, or hung up
        super().finish_request(request, client_address)


def _make_handler(cloud):
    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def _answer(self, status, value):
            data = json.dumps(value).encode()
            self.send_response(status)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        def _handle(self, method):
            length = int(self.headers.get("Content-Length") or 0)
            body = self.rfile.read(length).decode("utf-8", "replace") if length else ""
            parts = urllib.parse.urlsplit(self.path)
            query = urllib.parse.parse_qs(parts.query, keep_blank_values=True)
            cloud._record({"method": method, "path": parts.path, "query": query, "body": body,
                           "headers": dict(self.headers.items()), "time": time.monotonic()})
            if parts.path == "/probe/next":
                step = cloud._next_step()
                return self._answer(200, {"step": step})
            if method == "POST" and parts.path in ("/probe/result", "/probe/event"):
                return self._answer(*cloud._probe_post(parts.path[len("/probe/"):], body))
            if parts.path.startswith(DATABASE_PREFIX):
                return self._answer(*cloud._database(parts.path[len(DATABASE_PREFIX):],
                                                     query, body))
            return self._answer(404, {"serverErrorCode": "NOT_FOUND"})

        def do_GET(self):
            self._handle("GET")

        def do_POST(self):
            self._handle("POST")

    return Handler
