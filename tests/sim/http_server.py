"""A local HTTP/1.1 server for tests and demos (127.0.0.1 only).

Routes:
  /echo...            JSON: method, path, raw query, headers (lower-case), body text
  /status/<n>         that status with a small JSON body
  /encoded/<gzip|deflate|br>  a JSON body compressed with that encoding
  /stall              sends the head, part of the body, then stalls
  /slow-head          waits before answering
  /redirect/<n>       n more redirects, then /echo
  /to/<port>/<path>   302 to the same path on another local port
  /dup-headers        repeated and non-ASCII response headers
  /empty, /blank      an empty body, a body of white space
  /deep               arrays nested 100,000 deep
  /big                a large JSON body
  /bomb/<gzip|br>     a small body that decodes to 300 MiB of zeros
  /endless            a chunked body that never ends
  /drop               a kept-alive answer, then the server closes the connection
Every request is recorded in `server.requests`; accepted connections count in
`server.opened`, closed ones in `server.closed`.
"""

from __future__ import annotations

import gzip
import json
import socket
import threading
import time
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit

_BOMBS: dict[str, bytes] = {}
_BOMB_LOCK = threading.Lock()


def bomb(kind: str) -> bytes:
    """300 MiB of zeros, compressed (made once)."""
    with _BOMB_LOCK:
        if kind not in _BOMBS:
            zeros = bytes(1 << 20)
            if kind == "gzip":
                c = zlib.compressobj(9, zlib.DEFLATED, 31)
                _BOMBS[kind] = b"".join(c.compress(zeros) for _ in range(300)) + c.flush()
            else:
                import brotli

                c = brotli.Compressor(quality=5)
                _BOMBS[kind] = b"".join(c.process(zeros) for _ in range(300)) + c.finish()
        return _BOMBS[kind]


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):  # quiet
        pass

    def setup(self):
        super().setup()
        # Head and body go out in separate writes: without this, Nagle and
        # delayed ACKs add 40 ms to every keep-alive request.
        self.connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        with self.server.count_lock:
            self.server.opened += 1

    def _send(self, status, body=b"", headers=()):
        self.send_response(status)
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def _body(self):
        n = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(n) if n else b""

    def _handle(self):
        body = self._body()
        parts = urlsplit(self.path)
        record = {
            "method": self.command,
            "path": parts.path,
            "query": parts.query,
            "target": self.path,
            "headers": [(k.lower(), v) for k, v in self.headers.items()],
            "body": body.decode("latin-1"),
        }
        if self.server.record:
            self.server.requests.append(record)
        path = parts.path
        if path.startswith("/echo") or path == "/":
            data = dict(record)
            data["headers"] = {k: v for k, v in record["headers"]}
            return self._send(200, json.dumps(data).encode(), [("Content-Type", "application/json")])
        if path.startswith("/status/"):
            code = int(path.split("/")[2])
            return self._send(code, json.dumps({"status": code}).encode())
        if path.startswith("/encoded/"):
            kind = path.split("/")[2]
            raw = json.dumps({"encoding": kind, "pad": "x" * 1000}).encode()
            if kind == "gzip":
                enc = gzip.compress(raw)
            elif kind == "deflate":
                enc = zlib.compress(raw)
            else:
                import brotli

                enc = brotli.compress(raw)
            return self._send(200, enc, [("Content-Encoding", kind)])
        if path.startswith("/bomb/"):
            kind = path.split("/")[2]
            return self._send(200, bomb(kind), [("Content-Encoding", kind)])
        if path == "/drop":
            # A kept-alive answer, then the connection closes while idle.
            self._send(200, b'{"dropped": true}', [("Content-Type", "application/json")])
            self.close_connection = True
            return
        if path == "/endless":
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            chunk = b"%x\r\n%s\r\n" % (1 << 20, b"x" * (1 << 20))
            try:
                while True:
                    self.wfile.write(chunk)
            except OSError:
                self.close_connection = True
            return
        if path == "/stall":
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(b"{")
            self.wfile.flush()
            time.sleep(float(self.server.stall_seconds))
            return
        if path == "/hold":
            # Waits for the client to go away; records that it did.
            deadline = time.monotonic() + float(self.server.stall_seconds)
            conn = self.connection
            while time.monotonic() < deadline:
                conn.settimeout(0.05)
                try:
                    if conn.recv(1, socket.MSG_PEEK) == b"":
                        self.server.client_closed.set()
                        self.close_connection = True
                        return
                except (socket.timeout, BlockingIOError):
                    pass
                except OSError:
                    self.server.client_closed.set()
                    self.close_connection = True
                    return
            conn.settimeout(None)
            return self._send(200, b"{}")
        if path == "/slow-head":
            time.sleep(float(self.server.stall_seconds))
            return self._send(200, b"{}")
        if path.startswith("/redirect/"):
            n = int(path.split("/")[2])
            target = f"/redirect/{n - 1}" if n > 1 else "/echo"
            return self._send(302, b"", [("Location", target)])
        if path.startswith("/to/"):
            _, _, port, rest = path.split("/", 3)
            return self._send(302, b"", [("Location", f"http://127.0.0.1:{port}/{rest}")])
        if path == "/dup-headers":
            self.send_response(200)
            self.send_header("X-Dup", "first")
            self.send_header("X-Dup", "second")
            self.send_header("X-Bin", "caf\xe9")
            self.send_header("Content-Length", "2")
            self.end_headers()
            self.wfile.write(b"{}")
            return
        if path == "/empty":
            return self._send(200, b"")
        if path == "/blank":
            return self._send(200, b"   \n ")
        if path == "/notjson":
            return self._send(200, b"{not json")
        if path == "/deep":
            return self._send(200, b"[" * 100_000 + b"]" * 100_000)
        if path == "/big":
            return self._send(200, self.server.big_body)
        return self._send(404, b'{"error": "not found"}')

    do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = _handle

    def finish(self):
        try:
            super().finish()
        finally:
            self.server.closed += 1


class LocalHttpServer(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 1024

    def __init__(self):
        super().__init__(("127.0.0.1", 0), Handler)
        self.requests: list[dict] = []
        self.record = True
        self.closed = 0
        self.opened = 0
        self.count_lock = threading.Lock()
        self.client_closed = threading.Event()
        self.stall_seconds = 5.0
        self.big_body = b"[]"
        self._thread = threading.Thread(target=self.serve_forever, daemon=True)

    @property
    def url(self) -> str:
        return f"http://127.0.0.1:{self.server_address[1]}"

    @property
    def port(self) -> int:
        return self.server_address[1]

    def start(self) -> "LocalHttpServer":
        self._thread.start()
        return self

    def stop(self) -> None:
        self.shutdown()
        self.server_close()


class ForwardProxy(ThreadingHTTPServer):
    """A minimal forward proxy for plain http: records the absolute-form
    targets it was asked for and answers them itself."""

    daemon_threads = True

    def __init__(self):
        outer = self

        class ProxyHandler(BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_GET(self):
                outer.targets.append(self.path)
                body = json.dumps({"via": "proxy", "target": self.path}).encode()
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

        super().__init__(("127.0.0.1", 0), ProxyHandler)
        self.targets: list[str] = []
        threading.Thread(target=self.serve_forever, daemon=True).start()

    @property
    def url(self) -> str:
        return f"http://127.0.0.1:{self.server_address[1]}"

    def stop(self) -> None:
        self.shutdown()
        self.server_close()


def free_port() -> int:
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def serve_forever_in_child(big_body_size: int = 0) -> None:
    """Entry point for benchmarks: serves until killed, printing the port."""
    server = LocalHttpServer()
    server.record = False
    server.start()
    print(server.port, flush=True)
    threading.Event().wait()


if __name__ == "__main__":
    serve_forever_in_child()
