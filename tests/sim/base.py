"""The shape every simulated exchange shares (127.0.0.1 only): a REST server
and a WebSocket server, started and stopped together, recording everything
they receive. An exchange's simulator subclasses SimExchange and adds only
its own rules:

  REST
    rest_request(req)   fills in the exchange's fields of a request record
                        (the signature check, parsed parameters, ...)
    rest_answer(req)    the Reply to a request no shared route took
    status_body(code)   the body of /status/<code> (default {"status": code})
  WebSocket
    ws_open(ws, path)          runs when a socket opens; False ends it
    subscription(path, msg)    a Subscription for subscribe messages, else None
    channel_message(path, stream, i)   the i-th event text of a subscribed stream
    is_login(msg), login_ok(msg), login_answer(accepted)   a login exchange
    ws_answer(ws, path, msg)   any other message
    ws_text(ws, path, text)    a text frame that is not a JSON object

Shared REST routes, before the exchange's own:
  /status/<n>   that status with status_body(n)
  .../empty     200 with an empty body
  /html         200 with an HTML body
  /stall        waits `stall_seconds` before answering 200 {}
  /drop         closes the connection without an answer
Every request lands in `requests` as a dict: method, path, query, target,
headers (lower-case names), body (text), plus the exchange's fields.

Instrument lists: serve_listings() answers the exchange's listing requests
with its LISTINGS, rows of (method, path, params, document) where params are
the query's (name, value) pairs in any order or the members of a JSON body,
and the document a JSON value or a Reply;
each answer waits `listing_delay` seconds first.

Shared WebSocket behaviour: every socket's path lands in `paths` before its
handshake is answered, every frame in `frames` as (path, text); subscribe
messages are acknowledged, then each new stream gets `push_on_subscribe`
events (`push_interval` seconds apart) and `flood_on_subscribe` more written
pre-built straight to the socket in large batches (so that a reading client,
not the simulator, is the bottleneck); with `drop_after_subscribe` the socket
is closed right after the acknowledgement; with `ws_stall` nothing is
answered at all. Logins land in `logins` (was the signature good?) and are
answered by `login_mode` ("accept" or "reject"). push(text) sends a frame to
every open socket; wait_frames(n) waits until n frames have arrived.
"""

from __future__ import annotations

import asyncio
import json
import socket
import threading
import time
import weakref
from dataclasses import dataclass, field
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qsl, urlsplit

import websockets
from websockets.asyncio.server import serve


def compact_json(value) -> bytes:
    return json.dumps(value, separators=(",", ":")).encode()


@dataclass
class Reply:
    status: int
    body: bytes = b""
    content_type: str | None = "application/json"

    @staticmethod
    def json(status: int, value) -> "Reply":
        """`value` as compact JSON; None gives an empty body."""
        return Reply(status, b"" if value is None else compact_json(value))


# Closes the connection without an answer.
DROP = Reply(0)


@dataclass
class Subscription:
    """What a subscribe (or unsubscribe) message asks of the simulator:
    the frames that acknowledge it, the streams that start sending events,
    and whether `drop_after_subscribe` applies to it."""

    acks: list[str]
    streams: list[str] = field(default_factory=list)
    drops: bool = True


class _RestHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def setup(self):
        super().setup()
        # Head and body go out in separate writes: without this, Nagle and
        # delayed ACKs add 40 ms to every keep-alive request.
        self.connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def _handle(self):
        sim: SimExchange = self.server.sim
        n = int(self.headers.get("Content-Length") or 0)
        raw = self.rfile.read(n) if n else b""
        parts = urlsplit(self.path)
        req = {
            "method": self.command,
            "path": parts.path,
            "query": parts.query,
            "target": self.path,
            "headers": {k.lower(): v for k, v in self.headers.items()},
            "body": raw.decode(sim.body_encoding),
        }
        sim.rest_request(req)
        if sim.record:
            sim.requests.append(req)
        reply = sim._shared_route(req) or sim.rest_answer(req)
        if reply is DROP:
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        try:
            self.send_response(reply.status)
            if reply.content_type:
                self.send_header("Content-Type", reply.content_type)
            self.send_header("Content-Length", str(len(reply.body)))
            self.end_headers()
            self.wfile.write(reply.body)
        except (BrokenPipeError, ConnectionResetError):  # the client gave up (a stalled answer)
            self.close_connection = True

    do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = _handle


class _RestServer(ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 512  # many concurrent clients connect at once


class SimExchange:
    # The exchange's instrument lists as serve_listings() answers them, and
    # the query names a listing request may carry with any value.
    LISTINGS: list = []
    LISTING_ANY_VALUE: tuple = ()
    # How request bodies are read into text.
    body_encoding = "utf-8"
    # The close that drop_after_subscribe sends.
    drop_code = 1000
    drop_reason = ""

    def __init__(self):
        self.record = True
        self.requests: list[dict] = []
        self.frames: list[tuple[str, str]] = []
        self._generation = 0  # counts resets; see reset()
        self._opened_in = weakref.WeakKeyDictionary()  # socket -> reset count when its handshake was answered
        self.paths: list[str] = []
        self.logins: list[bool] = []
        self._defaults()
        self._changed = threading.Condition()
        self._connections: set = set()
        self._http: _RestServer | None = None
        self._loop: asyncio.AbstractEventLoop | None = None
        self._thread: threading.Thread | None = None
        self._ws_server = None
        self._ready = threading.Event()
        self.ws_port = 0

    def _defaults(self) -> None:
        self.push_on_subscribe = 1
        self.push_interval = 0.0
        self.flood_on_subscribe = 0
        self.drop_after_subscribe = False
        self.ws_stall = False
        self.login_mode = "accept"
        self.stall_seconds = 5.0
        self.listings: list = []
        self.listing_delay = 0.0

    # ---- life cycle ----------------------------------------------------------

    def start(self):
        self._http = _RestServer(("127.0.0.1", 0), _RestHandler)
        self._http.sim = self
        threading.Thread(target=self._http.serve_forever, daemon=True).start()
        self._thread = threading.Thread(target=self._run_loop, daemon=True)
        self._thread.start()
        self._ready.wait(10)
        return self

    def stop(self) -> None:
        if self._loop:
            asyncio.run_coroutine_threadsafe(self._shutdown(), self._loop).result(10)
            self._loop.call_soon_threadsafe(self._loop.stop)
            self._thread.join(10)
        if self._http:
            self._http.shutdown()
            self._http.server_close()

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    def reset(self) -> None:
        """Forgets what was recorded and puts the knobs back."""
        with self._changed:
            # Frames still arriving on sockets opened before now belong to an
            # earlier test: they are not recorded.
            self._generation += 1
            self.frames.clear()
            self.paths.clear()
            self.logins.clear()
            self.requests.clear()
        self._defaults()

    def serve_listings(self, listings: list | None = None):
        """Answers the listing requests with `listings` (default LISTINGS)."""
        self.listings = list(self.LISTINGS if listings is None else listings)
        return self

    def _listing(self, req: dict) -> Reply | None:
        for method, path, params, document in self.listings:
            if method != req["method"] or path != req["path"]:
                continue
            if method == "GET":
                pairs = parse_qsl(req["query"], keep_blank_values=True)
                if sorted(p for p in pairs if p[0] not in self.LISTING_ANY_VALUE) != sorted(params):
                    continue
            elif json.loads(req["body"] or "{}") != dict(params):
                continue
            if self.listing_delay:
                time.sleep(self.listing_delay)
            return document if isinstance(document, Reply) else Reply.json(200, document)
        return None

    @property
    def rest_url(self) -> str:
        return f"http://127.0.0.1:{self._http.server_address[1]}"

    @property
    def ws_base(self) -> str:
        return f"ws://127.0.0.1:{self.ws_port}"

    # ---- REST ----------------------------------------------------------------

    def rest_request(self, req: dict) -> None:
        pass

    def rest_answer(self, req: dict) -> Reply:
        return Reply.json(404, {"error": "not found"})

    def status_body(self, code: int):
        return {"status": code}

    def _shared_route(self, req: dict) -> Reply | None:
        path = req["path"]
        if path.startswith("/status/"):
            code = int(path.split("/")[2])
            return Reply.json(code, self.status_body(code))
        if path.endswith("/empty"):
            return Reply(200)
        if path == "/html":
            return Reply(200, b"<html></html>", "text/html")
        if path == "/stall":
            time.sleep(self.stall_seconds)
            return Reply.json(200, {})
        if path == "/drop":
            return DROP
        if self.listings:
            return self._listing(req)
        return None

    # ---- WebSocket -----------------------------------------------------------

    async def ws_open(self, ws, path: str) -> bool:
        return True

    def subscription(self, path: str, msg: dict) -> Subscription | None:
        return None

    def channel_message(self, path: str, stream: str, i: int) -> str | None:
        return None

    def is_login(self, msg: dict) -> bool:
        return False

    def login_ok(self, msg: dict) -> bool:
        return False

    def login_answer(self, accepted: bool) -> str:
        raise NotImplementedError

    async def ws_answer(self, ws, path: str, msg: dict) -> None:
        pass

    async def ws_text(self, ws, path: str, text: str) -> None:
        pass

    def push(self, data: str | bytes) -> None:
        """Sends a frame (text, or binary for bytes) to every open socket; a
        socket that is closing by then is passed over."""

        async def send_all():
            for ws in list(self._connections):
                try:
                    await ws.send(data)
                except websockets.ConnectionClosed:
                    pass

        asyncio.run_coroutine_threadsafe(send_all(), self._loop).result(5)

    def wait_frames(self, n: int, timeout: float = 5.0) -> list[tuple[str, str]]:
        with self._changed:
            self._changed.wait_for(lambda: len(self.frames) >= n, timeout)
            return list(self.frames)

    def _run_loop(self) -> None:
        self._loop = asyncio.new_event_loop()
        asyncio.set_event_loop(self._loop)

        async def boot():
            # A peer that does not answer a close frame is given up on after
            # a second.
            self._ws_server = await serve(self._serve, "127.0.0.1", 0, max_size=None, compression=None,
                                          close_timeout=1, process_request=self._opening)
            self.ws_port = self._ws_server.sockets[0].getsockname()[1]
            self._ready.set()

        self._loop.run_until_complete(boot())
        self._loop.run_forever()

    async def _shutdown(self) -> None:
        self._ws_server.close()
        try:
            await asyncio.wait_for(self._ws_server.wait_closed(), 3)
        except asyncio.TimeoutError:
            pass
        # Whatever still runs (a socket whose peer never answered the close)
        # ends here rather than with the interpreter.
        rest = [t for t in asyncio.all_tasks() if t is not asyncio.current_task()]
        for task in rest:
            task.cancel()
        await asyncio.wait(rest, timeout=2) if rest else None

    def _opening(self, connection, request):
        # Recorded before the handshake is answered: a client that has
        # connected finds its path there.
        with self._changed:
            self.paths.append(request.path)
            # The test that opened the socket: frames it sends after a later
            # reset are not recorded, even when the handler starts after it.
            self._opened_in[connection] = self._generation
        return None

    async def _serve(self, ws) -> None:
        path = ws.request.path
        with self._changed:
            generation = self._opened_in.pop(ws, self._generation)
        self._connections.add(ws)
        try:
            if await self.ws_open(ws, path) is False:
                return
            async for text in ws:
                if self.record:
                    with self._changed:
                        if generation == self._generation:
                            self.frames.append((path, text))
                            self._changed.notify_all()
                if self.ws_stall:
                    continue
                try:
                    msg = json.loads(text)
                except ValueError:
                    msg = None
                if not isinstance(msg, dict):
                    await self.ws_text(ws, path, text)
                    continue
                sub = self.subscription(path, msg)
                if sub is not None:
                    if not await self._subscribed(ws, path, sub):
                        return
                elif self.is_login(msg):
                    accepted = self.login_ok(msg)
                    with self._changed:
                        self.logins.append(accepted)
                    await ws.send(self.login_answer(accepted and self.login_mode == "accept"))
                else:
                    await self.ws_answer(ws, path, msg)
        except websockets.ConnectionClosed:
            pass
        finally:
            self._connections.discard(ws)

    async def _subscribed(self, ws, path: str, sub: Subscription) -> bool:
        for ack in sub.acks:
            await ws.send(ack)
        if self.drop_after_subscribe and sub.drops:
            await ws.close(self.drop_code, self.drop_reason)
            return False
        for stream in sub.streams:
            for i in range(self.push_on_subscribe):
                text = self.channel_message(path, stream, i)
                if text is None:
                    break
                await ws.send(text)
                if self.push_interval:
                    await asyncio.sleep(self.push_interval)
            if self.flood_on_subscribe:
                text = self.channel_message(path, stream, 0)
                if text is not None:
                    await flood(ws, text.encode(), self.flood_on_subscribe)
        return True


async def flood(ws, payload: bytes, count: int, batch: int = 256, binary: bool = False) -> None:
    """Writes `count` unmasked text (or binary) frames of `payload` to the
    socket itself, `batch` at a time, waiting for the transport to drain in
    between."""
    n = len(payload)
    op = 0x82 if binary else 0x81
    if n < 126:
        head = bytes([op, n])
    elif n < 65536:
        head = bytes([op, 126]) + n.to_bytes(2, "big")
    else:
        head = bytes([op, 127]) + n.to_bytes(8, "big")
    block = (head + payload) * batch
    transport = ws.transport
    while count > 0:
        take = min(batch, count)
        transport.write(block if take == batch else (head + payload) * take)
        count -= take
        while transport.get_write_buffer_size() > (1 << 20):
            await asyncio.sleep(0.0005)


def serve_forever(sim: SimExchange, argv: list[str], ws_url=None) -> None:
    """Serves `sim` until the process is killed: the entry point of the
    simulated exchanges that benchmarks start in a child process. Requests are
    not logged; "--flood N" writes N more frames after each subscription's
    first. Prints the REST URL and the WebSocket URL (`ws_url(sim)`, or the
    base URL)."""
    sim.record = False
    if "--flood" in argv:
        sim.flood_on_subscribe = int(argv[argv.index("--flood") + 1])
    sim.start()
    print(sim.rest_url, ws_url(sim) if ws_url else sim.ws_base, flush=True)
    threading.Event().wait()
