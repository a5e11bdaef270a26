"""A simulated Bybit v5 host on 127.0.0.1 for tests and benchmarks.

WebSocket side (the `websockets` package), one listener for every path:
  /v5/public/<category>, /v5/private, /v5/trade
  - "auth": args [key, expires, signature]; the signature is checked with the
    simulator's own secret (hex HMAC-SHA256 of "GET/realtime" + expires, the
    expiry in the future and within a minute); answered by `auth_mode`:
    "accept", "reject" (success false) or "code" (retCode 10004, no success).
    The trade endpoint answers with "reqId" and retCode, as Bybit does.
  - "subscribe"/"unsubscribe"/"ping": acknowledged with req_id echoed; with
    `drop_after_subscribe` the host then closes the connection.
  - "order.*" on /v5/trade: answered with retCode 0 and the order ids.
  - `stall`: frames are recorded but not answered.
  `flood(n)` sends n ticker frames to every open connection; with
  `flood_on_subscribe` that many frames follow each subscription's answer,
  written pre-built straight to the socket so that the simulator is never
  the bottleneck of a client that reads them (benchmarks).
REST side (plain HTTP): records every request, recomputes X-BAPI-SIGN over
timestamp + key + recv window + (query text for GET, body otherwise), and
answers:
  /v5/market/time          `time_answer` (status, body) or the current time
  /v5/order/create         POST, an order ack (retCode 110007 in a 200 when qty is "999")
  /status/<n>              that status with a small JSON body
  /empty, /html, /stall    an empty body, an HTML body, an answer after `stall_seconds`
  anything else            {"retCode":0,"retMsg":"OK","result":{},...}
  a bad signature          retCode 10004 "error sign!" in a 200
"""

from __future__ import annotations

import asyncio
import hashlib
import hmac
import json
import socket
import threading
import time
from http.server import BaseHTTPRequestHandler

from websockets.asyncio.server import serve

try:  # the REST server and raw-frame writer of the simulated hosts
    from sim.binance_server import _flood, _RestServer
except ImportError:  # run as a script from tests/sim
    from binance_server import _flood, _RestServer

TICKER = ('{"topic":"tickers.BTCUSDT","type":"snapshot","ts":1700000000000,"cs":1,"data":{"symbol":"BTCUSDT",'
          '"lastPrice":"60000.5","bid1Price":"60000.4","ask1Price":"60000.6","volume24h":"1234.5"}}')


def bybit_sign(secret: str, text: str) -> str:
    return hmac.new(secret.encode(), text.encode(), hashlib.sha256).hexdigest()


class BybitSim:
    def __init__(self, api_key: str = "sim-key", secret: str = "sim-secret"):
        self.api_key = api_key
        self.secret = secret
        self.record = True
        self.auth_mode = "accept"
        self.drop_after_subscribe = False
        self.stall = False
        self.stall_seconds = 5.0
        self.flood_on_subscribe = 0
        self.time_answer: tuple[int, str] | None = None
        self.time_requests = 0
        self.frames: list[tuple[str, str]] = []
        self.paths: list[str] = []
        self.auths: list[bool] = []  # signature and expiry accepted?
        self.requests: list[dict] = []
        self._connections: set = set()
        self._changed = threading.Condition()
        self._loop = asyncio.new_event_loop()
        self._ready = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._http = _RestServer(("127.0.0.1", 0), self._handler_class())
        self._http_thread = threading.Thread(target=self._http.serve_forever, daemon=True)

    # --- life cycle ---------------------------------------------------------
    def start(self) -> "BybitSim":
        self._thread.start()
        self._ready.wait(5)
        self._http_thread.start()
        return self

    def stop(self) -> None:
        self._http.shutdown()
        self._http.server_close()
        self._loop.call_soon_threadsafe(self._stop_event.set)
        self._thread.join(5)

    def _run(self) -> None:
        asyncio.set_event_loop(self._loop)
        self._loop.run_until_complete(self._main())

    async def _main(self) -> None:
        self._stop_event = asyncio.Event()
        async with serve(self._serve, "127.0.0.1", 0, compression=None) as server:
            self.ws_port = server.sockets[0].getsockname()[1]
            self._ready.set()
            await self._stop_event.wait()

    @property
    def ws_base(self) -> str:
        return f"ws://127.0.0.1:{self.ws_port}"

    def ws_url(self, path: str = "/v5/public/spot") -> str:
        return self.ws_base + path

    @property
    def rest_url(self) -> str:
        return f"http://127.0.0.1:{self._http.server_address[1]}"

    def reset(self) -> None:
        with self._changed:
            self.frames.clear()
            self.paths.clear()
            self.auths.clear()
            self.requests.clear()
        self.auth_mode = "accept"
        self.drop_after_subscribe = False
        self.stall = False
        self.time_answer = None
        self.time_requests = 0
        self.flood_on_subscribe = 0

    def wait_frames(self, n: int, timeout: float = 5.0) -> list[tuple[str, str]]:
        with self._changed:
            self._changed.wait_for(lambda: len(self.frames) >= n, timeout)
            return list(self.frames)

    def push(self, text: str) -> None:
        """Sends a frame to every open connection."""

        async def send_all():
            for ws in list(self._connections):
                await ws.send(text)

        asyncio.run_coroutine_threadsafe(send_all(), self._loop).result(5)

    def flood(self, n: int) -> None:
        """Sends n ticker frames to every open connection."""

        async def send_all():
            for ws in list(self._connections):
                for i in range(n):
                    await ws.send(
                        '{"topic":"tickers.BTCUSDT","type":"snapshot","ts":%d,"data":{"symbol":"BTCUSDT","lastPrice":"%d.5"}}'
                        % (i, 60000 + i)
                    )

        asyncio.run_coroutine_threadsafe(send_all(), self._loop).result(60)

    # --- WebSocket ----------------------------------------------------------
    async def _serve(self, ws) -> None:
        path = ws.request.path
        with self._changed:
            self.paths.append(path)
        self._connections.add(ws)
        try:
            async for message in ws:
                if self.record:
                    with self._changed:
                        self.frames.append((path, message))
                        self._changed.notify_all()
                if self.stall:
                    continue
                try:
                    msg = json.loads(message)
                except ValueError:
                    continue
                await self._answer(ws, path, msg)
        except Exception:
            pass
        finally:
            self._connections.discard(ws)

    async def _answer(self, ws, path: str, msg: dict) -> None:
        op = msg.get("op")
        trade = path.startswith("/v5/trade")
        if op == "auth":
            args = msg.get("args") or ["", 0, ""]
            key, expires, signature = (args + ["", 0, ""])[:3]
            now = int(time.time() * 1000)
            good = (
                key == self.api_key
                and isinstance(expires, int)
                and now < expires <= now + 60_000
                and hmac.compare_digest(str(signature), bybit_sign(self.secret, f"GET/realtime{expires}"))
            )
            with self._changed:
                self.auths.append(good)
            if trade:
                code = 0 if (good and self.auth_mode == "accept") else 10004
                await ws.send(json.dumps({"reqId": msg.get("reqId"), "retCode": code, "retMsg": "OK" if code == 0 else "Invalid sign",
                                          "op": "auth", "connId": "cs1"}))
            elif self.auth_mode == "code" or not good:
                await ws.send(json.dumps({"retCode": 10004, "ret_msg": "Invalid sign", "op": "auth", "conn_id": "cs1"}))
            else:
                ok = self.auth_mode == "accept"
                await ws.send(json.dumps({"success": ok, "ret_msg": "" if ok else "Params Error", "op": "auth",
                                          "conn_id": "cs1"}))
        elif op in ("subscribe", "unsubscribe", "ping"):
            await ws.send(json.dumps({"success": True, "ret_msg": "pong" if op == "ping" else "", "conn_id": "cs1",
                                      "req_id": msg.get("req_id"), "op": op}))
            if self.drop_after_subscribe and op == "subscribe":
                await ws.close(code=1001, reason="going away")
            elif self.flood_on_subscribe and op == "subscribe":
                await _flood(ws, TICKER.encode(), self.flood_on_subscribe)
        elif isinstance(op, str) and op.startswith("order."):
            args = (msg.get("args") or [{}])[0]
            await ws.send(json.dumps({"reqId": msg.get("reqId"), "retCode": 0, "retMsg": "OK", "op": op,
                                      "data": {"orderId": "1321003749386327552", "orderLinkId": args.get("orderLinkId", "")},
                                      "retExtInfo": {}, "header": {"X-Bapi-Limit": "10"}, "connId": "cs1"}))

    # --- REST ---------------------------------------------------------------
    def _handler_class(self):
        sim = self

        class Handler(BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def setup(self):
                super().setup()
                self.connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

            def _send(self, status, body=b"", content_type="application/json"):
                self.send_response(status)
                if content_type:
                    self.send_header("Content-Type", content_type)
                self.send_header("X-Bapi-Limit-Status", "99")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def _json(self, status, value):
                self._send(status, json.dumps(value, separators=(",", ":")).encode())

            def _ok(self, result):
                self._json(200, {"retCode": 0, "retMsg": "OK", "result": result, "retExtInfo": {},
                                 "time": int(time.time() * 1000)})

            def _handle(self):
                n = int(self.headers.get("Content-Length") or 0)
                body = self.rfile.read(n) if n else b""
                headers = {k.lower(): v for k, v in self.headers.items()}
                path, _, query = self.path.partition("?")
                if path == "/v5/market/time":
                    sim.time_requests += 1
                    if sim.time_answer is not None:
                        status, text = sim.time_answer
                        return self._send(status, text.encode())
                    now = time.time()
                    return self._json(200, {"retCode": 0, "retMsg": "OK", "result": {
                        "timeSecond": str(int(now)), "timeNano": str(int(now * 1e9))}, "time": int(now * 1000)})
                sign = headers.get("x-bapi-sign")
                signature_ok = None
                if sign is not None:
                    payload = query if self.command == "GET" else body.decode("utf-8", "replace")
                    prehash = headers.get("x-bapi-timestamp", "") + headers.get("x-bapi-api-key", "") + \
                        headers.get("x-bapi-recv-window", "") + payload
                    signature_ok = headers.get("x-bapi-api-key") == sim.api_key and \
                        headers.get("x-bapi-sign-type") == "2" and \
                        hmac.compare_digest(sign, bybit_sign(sim.secret, prehash))
                if sim.record:
                    sim.requests.append({"method": self.command, "path": path, "query": query, "headers": headers,
                                         "body": body.decode("latin-1"), "signature_ok": signature_ok})
                if signature_ok is False:
                    return self._json(200, {"retCode": 10004, "retMsg": "error sign!", "result": {}, "retExtInfo": {},
                                            "time": int(time.time() * 1000)})
                if path == "/v5/order/create":
                    order = json.loads(body or b"{}")
                    if order.get("qty") == "999":
                        return self._json(200, {"retCode": 110007, "retMsg": "ab not enough for new order",
                                                "result": {}, "retExtInfo": {}, "time": int(time.time() * 1000)})
                    return self._ok({"orderId": "1321003749386327552", "orderLinkId": order.get("orderLinkId", "")})
                if path.startswith("/status/"):
                    code = int(path.split("/")[2])
                    return self._json(code, {"retCode": 10001 if code >= 400 else 0, "retMsg": f"status {code}"})
                if path == "/empty":
                    return self._send(200, b"")
                if path == "/html":
                    return self._send(200, b"<html></html>", "text/html")
                if path == "/stall":
                    time.sleep(sim.stall_seconds)
                return self._ok({})

            do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = _handle

        return Handler


def serve_forever_in_child() -> None:
    """Entry point for benchmarks: serves until killed, printing the REST URL
    and the WebSocket base URL. --flood N: N ticker frames after each
    subscription's answer."""
    import argparse

    parser = argparse.ArgumentParser()
    parser.add_argument("--flood", type=int, default=0)
    args = parser.parse_args()
    sim = BybitSim()
    sim.record = False
    sim.flood_on_subscribe = args.flood
    sim.start()
    print(sim.rest_url, sim.ws_base, flush=True)
    threading.Event().wait()


if __name__ == "__main__":
    serve_forever_in_child()
