"""A simulated Binance for tests, demos and benchmarks (127.0.0.1 only).

One object runs two servers:
  - REST over HTTP/1.1: server time, spot and futures orders, listen keys.
    Signed requests are checked with the secret the simulator was given
    (HMAC-SHA256 over the query or body up to "&signature="); a wrong or
    missing signature gets Binance's -1022 error with status 401.
  - WebSockets: market streams on /ws (SUBSCRIBE/UNSUBSCRIBE answered with
    {"result": null, "id": ...}; every subscribed stream then gets fixture
    events), account streams on /ws/<listenKey>, equity streams on
    /equity/ws/<stream>, and the WebSocket API on /ws-api/v3, /ws-fapi/v1 and
    /ws-dapi/v1, whose signed requests are checked with the HMAC secret or the
    Ed25519 public key.

A REST base URL may end in /m/<tag> (for example {http_url}/m/futures): the
tag is stripped from the path and recorded, so tests see which market's host
a request went to.

Everything received is recorded: `http_requests` (dicts), `ws_messages`
(path, text) and `ws_paths` (one entry per accepted socket). Knobs:
  - `push_on_subscribe`: events sent per subscribed stream (default 1)
  - `push_interval`: seconds between those events, and between the frames
    of `api_flood` (default 0: back to back)
  - `api_flood`: frames pushed right after a WebSocket-API connect (default 0)
  - `api_silent`: methods the WebSocket API never answers
  - `close_after_subscribe`: the market stream closes after answering, an
    account stream after its first event
  - `flood_on_subscribe`: frames per subscribed stream written straight to
    the socket, pre-built and in large batches, so that the simulator is
    never the bottleneck of a client that reads them (benchmarks)
Later exchanges reuse this shape: fixtures and checks change, the servers,
recording and knobs stay.
"""

from __future__ import annotations

import asyncio
import base64
import hashlib
import hmac
import json
import socket
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qsl, urlsplit

import websockets
from websockets.asyncio.server import serve

ORDER_FIXTURE = {
    "symbol": "BTCUSDT",
    "orderId": 28,
    "orderListId": -1,
    "clientOrderId": "6gCrw2kRUAF9CvJDGP16IP",
    "transactTime": 1507725176595,
    "price": "0.00000000",
    "origQty": "10.00000000",
    "executedQty": "10.00000000",
    "cummulativeQuoteQty": "10.00000000",
    "status": "FILLED",
    "timeInForce": "GTC",
    "type": "MARKET",
    "side": "SELL",
}

TRADE_EVENT = {
    "e": "trade",
    "E": 1672515782136,
    "s": "BNBBTC",
    "t": 12345,
    "p": "0.001",
    "q": "100",
    "T": 1672515782136,
    "m": True,
    "M": True,
}

ACCOUNT_EVENT = {"e": "ORDER_TRADE_UPDATE", "E": 1568879465651, "T": 1568879465650, "o": {"s": "BTCUSDT", "X": "NEW"}}

LISTEN_KEY_PATHS = {
    "/fapi/v1/listenKey",
    "/dapi/v1/listenKey",
    "/eapi/v1/listenKey",
    "/papi/v1/listenKey",
    "/sapi/v1/margin/listen-key",
    "/api/v3/userDataStream",
}


def hmac_hex(secret: str, text: str) -> str:
    return hmac.new(secret.encode(), text.encode(), hashlib.sha256).hexdigest()


def split_signature(text: str):
    """(signed text, signature) of a query or body ending in &signature=..."""
    marker = "&signature="
    at = text.rfind(marker)
    if at < 0:
        if text.startswith("signature="):
            return "", text[len("signature="):]
        return text, None
    return text[:at], text[at + len(marker):]


class _Rest(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def setup(self):
        super().setup()
        self.connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def _send(self, status, data):
        body = json.dumps(data, separators=(",", ":")).encode() if data is not None else b""
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def _handle(self):
        sim: BinanceSim = self.server.sim
        n = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(n).decode() if n else ""
        parts = urlsplit(self.path)
        path = parts.path
        # Base URLs of the form {http_url}/m/<tag> let a test tell the
        # markets apart: the tag is recorded and stripped.
        tag = None
        if path.startswith("/m/"):
            _, _, tag, rest = path.split("/", 3)
            path = "/" + rest
        text = parts.query if self.command in ("GET", "DELETE") else body
        signed_text, signature = split_signature(text)
        record = {
            "method": self.command,
            "path": path,
            "tag": tag,
            "query": parts.query,
            "body": body,
            "headers": {k.lower(): v for k, v in self.headers.items()},
            "params": dict(parse_qsl(signed_text)),
            "signature": signature,
            "signature_ok": signature is not None and hmac.compare_digest(hmac_hex(sim.api_secret, signed_text), signature),
        }
        if sim.record:
            sim.http_requests.append(record)
        if path.endswith("/time"):
            return self._send(200, {"serverTime": int(time.time() * 1000)})
        if path.startswith("/status/"):
            code = int(path.split("/")[2])
            return self._send(code, None if code == 204 else {"code": -1000, "msg": "simulated"})
        needs_key = path in LISTEN_KEY_PATHS or signature is not None or path.endswith("/order")
        if needs_key and record["headers"].get("x-mbx-apikey") != sim.api_key:
            return self._send(401, {"code": -2015, "msg": "Invalid API-key, IP, or permissions for action."})
        if path in LISTEN_KEY_PATHS:
            if self.command == "POST":
                sim.listen_key_seq += 1
                return self._send(200, {"listenKey": sim.listen_key_answer or f"simKey{sim.listen_key_seq}"})
            return self._send(200, {})
        if signature is not None and not record["signature_ok"]:
            return self._send(401, {"code": -1022, "msg": "Signature for this request is not valid."})
        if path in ("/api/v3/order", "/fapi/v1/order"):
            if signature is None:
                return self._send(400, {"code": -1102, "msg": "Mandatory parameter 'signature' was not sent."})
            if record["params"].get("symbol") == "REJECT":
                return self._send(400, {"code": -1121, "msg": "Invalid symbol."})
            return self._send(200, ORDER_FIXTURE)
        if path == "/api/v3/order/cancelReplace":
            return self._send(400, {"code": -2022, "msg": "Order cancel-replace failed.",
                                    "data": {"cancelResult": "FAILURE", "newOrderResult": "NOT_ATTEMPTED",
                                             "cancelResponse": {"code": -2011, "msg": "Unknown order sent."},
                                             "newOrderResponse": None}})
        if path.endswith("/ticker/bookTicker"):
            return self._send(200, {"symbol": record["params"].get("symbol"), "bidPrice": "1.0", "askPrice": "1.1"})
        if path == "/api/v3/ticker/price":
            return self._send(200, {"symbol": record["params"].get("symbol", "BTCUSDT"), "price": "42000.10"})
        if path.endswith("/empty"):
            return self._send(200, None)
        return self._send(404, {"code": -1, "msg": "not found"})

    do_GET = do_POST = do_PUT = do_DELETE = _handle


class _RestServer(ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 512  # many concurrent clients connect at once


class BinanceSim:
    def __init__(self, api_key: str = "sim-key", api_secret: str = "sim-secret", ed25519_public_key: bytes | None = None):
        self.api_key = api_key
        self.api_secret = api_secret
        self.ed25519_public_key = ed25519_public_key
        self.record = True
        self.http_requests: list[dict] = []
        self.ws_messages: list[tuple[str, str]] = []
        self.ws_paths: list[str] = []
        self.listen_key_seq = 0
        self.listen_key_answer = None
        self.push_on_subscribe = 1
        self.push_interval = 0.0
        self.api_flood = 0
        self.api_silent: set[str] = set()
        self.close_after_subscribe = False
        self.flood_on_subscribe = 0
        self._loop = None
        self._ws_server = None
        self._thread = None
        self._http = None
        self._http_thread = None
        self._ready = threading.Event()
        self.ws_port = 0

    # ---- lifecycle ----

    def start(self) -> "BinanceSim":
        self._http = _RestServer(("127.0.0.1", 0), _Rest)
        self._http.sim = self
        self._http_thread = threading.Thread(target=self._http.serve_forever, daemon=True)
        self._http_thread.start()
        self._thread = threading.Thread(target=self._run_loop, daemon=True)
        self._thread.start()
        self._ready.wait(10)
        return self

    def stop(self) -> None:
        if self._loop:
            fut = asyncio.run_coroutine_threadsafe(self._shutdown(), self._loop)
            fut.result(10)
            self._loop.call_soon_threadsafe(self._loop.stop)
            self._thread.join(10)
        if self._http:
            self._http.shutdown()
            self._http.server_close()

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    @property
    def http_url(self) -> str:
        return f"http://127.0.0.1:{self._http.server_address[1]}"

    @property
    def ws_url(self) -> str:
        return f"ws://127.0.0.1:{self.ws_port}"

    # ---- WebSocket side ----

    def _run_loop(self):
        self._loop = asyncio.new_event_loop()
        asyncio.set_event_loop(self._loop)

        async def boot():
            self._ws_server = await serve(self._ws_handler, "127.0.0.1", 0, max_size=None, compression=None,
                                          process_request=self._ws_accepting)
            self.ws_port = self._ws_server.sockets[0].getsockname()[1]
            self._ready.set()

        self._loop.run_until_complete(boot())
        self._loop.run_forever()

    async def _shutdown(self):
        self._ws_server.close()
        try:
            await asyncio.wait_for(self._ws_server.wait_closed(), 3)
        except asyncio.TimeoutError:
            pass

    def _ws_accepting(self, ws, request):
        # Recorded during the handshake, before the answer: a client whose
        # connect has returned finds its socket in ws_paths.
        self.ws_paths.append(request.path)
        return None

    async def _ws_handler(self, ws):
        path = ws.request.path
        try:
            if path.startswith("/ws-api/") or path.startswith("/ws-fapi/") or path.startswith("/ws-dapi/"):
                await self._api(ws, path)
            elif path == "/ws" or path.endswith("/ws"):
                await self._market(ws, path)
            elif path.startswith("/equity/ws/"):
                await ws.send(json.dumps({"stream": path[len("/equity/ws/"):], "data": {"e": "equity"}}))
                await ws.wait_closed()
            elif "/ws/" in path:
                await ws.send(json.dumps(ACCOUNT_EVENT))
                if self.close_after_subscribe:
                    await ws.close()
                await ws.wait_closed()
            else:
                await ws.close(1008, "unknown path")
        except websockets.ConnectionClosed:
            pass

    async def _market(self, ws, path):
        async for text in ws:
            if self.record:
                self.ws_messages.append((path, text))
            msg = json.loads(text)
            await ws.send(json.dumps({"result": None, "id": msg.get("id")}))
            if self.close_after_subscribe:
                await ws.close()
                return
            if msg.get("method") == "SUBSCRIBE":
                for stream in msg.get("params", []):
                    event = dict(TRADE_EVENT, s=stream.split("@")[0].upper())
                    # Trade ids count up, so that a client can tell every
                    # event apart and see their order.
                    for i in range(self.push_on_subscribe):
                        await ws.send(json.dumps(dict(event, t=TRADE_EVENT["t"] + i)))
                        if self.push_interval:
                            await asyncio.sleep(self.push_interval)
                    if self.flood_on_subscribe:
                        await _flood(ws, json.dumps(event).encode(), self.flood_on_subscribe)

    def _api_signature_ok(self, params: dict) -> bool:
        signature = params.get("signature")
        if signature is None:
            return False
        payload = "&".join(
            f"{k}={_scalar(v)}" for k, v in sorted((k, v) for k, v in params.items() if k != "signature")
        )
        if self.ed25519_public_key is not None and len(signature) == 88:
            from cryptography.exceptions import InvalidSignature
            from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PublicKey

            try:
                Ed25519PublicKey.from_public_bytes(self.ed25519_public_key).verify(
                    base64.b64decode(signature), payload.encode()
                )
                return True
            except (InvalidSignature, ValueError):
                return False
        return hmac.compare_digest(hmac_hex(self.api_secret, payload), signature)

    async def _api(self, ws, path):
        for i in range(self.api_flood):
            await ws.send(json.dumps({"flood": i}))
            if self.push_interval:
                await asyncio.sleep(self.push_interval)
        async for text in ws:
            self.ws_messages.append((path, text))
            msg = json.loads(text)
            method = msg.get("method")
            if method in self.api_silent:
                continue
            params = msg.get("params", {})
            if "signature" in params:
                if not self._api_signature_ok(params):
                    await ws.send(json.dumps({"id": msg.get("id"), "status": 401,
                                              "error": {"code": -1022, "msg": "Signature for this request is not valid."}}))
                    continue
            if method == "order.place":
                result = dict(ORDER_FIXTURE, symbol=params.get("symbol"), side=params.get("side"))
            elif method == "session.logon":
                result = {"apiKey": params.get("apiKey"), "authorizedSince": params.get("timestamp")}
            else:
                result = {}
            await ws.send(json.dumps({"id": msg.get("id"), "status": 200, "result": result}))


async def _flood(ws, payload: bytes, count: int, batch: int = 256) -> None:
    """Writes `count` unmasked text frames of `payload` to the socket itself,
    `batch` at a time, waiting for the transport to drain in between."""
    n = len(payload)
    if n < 126:
        head = bytes([0x81, n])
    elif n < 65536:
        head = bytes([0x81, 126]) + n.to_bytes(2, "big")
    else:
        head = bytes([0x81, 127]) + n.to_bytes(8, "big")
    block = (head + payload) * batch
    transport = ws.transport
    while count > 0:
        take = min(batch, count)
        transport.write(block if take == batch else (head + payload) * take)
        count -= take
        while transport.get_write_buffer_size() > (1 << 20):
            await asyncio.sleep(0.0005)


def _scalar(v) -> str:
    if isinstance(v, bool):
        return "true" if v else "false"
    if isinstance(v, str):
        return v
    return json.dumps(v)


if __name__ == "__main__":
    import argparse
    import sys

    parser = argparse.ArgumentParser(description="simulated Binance on 127.0.0.1")
    parser.add_argument("--api-key", default="sim-key")
    parser.add_argument("--api-secret", default="sim-secret")
    parser.add_argument("--push", type=int, default=1, help="events sent per subscribed stream")
    parser.add_argument("--flood", type=int, default=0, help="frames per subscribed stream written in raw batches")
    parser.add_argument("--quiet", action="store_true", help="record nothing (for benchmarks)")
    args = parser.parse_args()
    sim = BinanceSim(api_key=args.api_key, api_secret=args.api_secret).start()
    sim.push_on_subscribe = args.push
    sim.flood_on_subscribe = args.flood
    sim.record = not args.quiet
    print(f"REST {sim.http_url} WebSocket {sim.ws_url}", flush=True)
    print("(Ctrl-C stops)", file=sys.stderr)
    try:
        threading.Event().wait()
    except KeyboardInterrupt:
        sim.stop()
