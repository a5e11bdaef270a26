"""A simulated BingX host on 127.0.0.1 for tests and benchmarks, on the
shared simulator base (base.py).

REST side: every request is recorded. A request carrying "signature" (in
the query, or in a JSON body) is checked the way BingX checks it: the
lower-case hex HMAC-SHA256, under the simulator's secret, of the other
parameters as name=value joined by "&" (query: in the order sent, nothing
decoded beyond the URL encoding; JSON body: the members sorted by name,
arrays joined by ","), with the key in X-BX-APIKEY. The result lands in
`signature_ok`. Routes:
  a bad signature or key                    200, code 100001 "Signature verification failed"
  POST /openApi/user/auth/userDataStream    {"listenKey": "lk-<n>"} (unsigned, key header only)
  PUT/DELETE of it                          {"code": 0}
  /openApi/swap/v2/user/income/export       `export_reply` (status, content type, body bytes)
  /openApi/spot/v1/trade/order              an order ack (code 100400 when quantity is "999")
  /openApi/swap/v2/trade/order              an order ack
  anything else                             {"code": 0, "msg": "", "data": {}}
  (`forced_answer` (status, JSON value) or `forced_reply` (a Reply) answers every
  request past the signature check)
plus the base's /status/<n>, /empty, /html, /stall and /drop.

WebSocket side, one listener for every path (/market, /swap-market, and
either with ?listenKey=...): {"id", "reqType": "sub"|"unsub", "dataType"}
is acknowledged with {"id", "code": 0, "msg": "", "dataType"}; every event
and acknowledgement goes out gzip-compressed as a binary frame, as BingX
sends them. push_gzip(text) sends one such frame to every socket; ping()
sends a compressed "Ping", whose "Pong" answer lands in `frames`.
"""

from __future__ import annotations

import asyncio
import gzip
import hashlib
import hmac
import json
import threading
from urllib.parse import parse_qsl, unquote_plus

try:
    from .base import Reply, SimExchange, Subscription, flood, serve_forever
except ImportError:  # run as a script from tests/sim
    from base import Reply, SimExchange, Subscription, flood, serve_forever

XLSX = b"PK\x03\x04\x14\x00\x06\x00income-export-bytes\x00\xff"


def bingx_sign(secret: str, text: str) -> str:
    return hmac.new(secret.encode(), text.encode(), hashlib.sha256).hexdigest()


def value_text(v) -> str:
    if v is None:
        return ""
    if v is True:
        return "true"
    if v is False:
        return "false"
    if isinstance(v, str):
        return v
    return json.dumps(v, separators=(",", ":"))


class BingxSim(SimExchange):
    def __init__(self, api_key: str = "sim-key", secret: str = "sim-secret"):
        self.api_key = api_key
        self.secret = secret
        self._lock = threading.Lock()
        super().__init__()

    def _defaults(self) -> None:
        super()._defaults()
        self.push_on_subscribe = 0
        self.forced_answer: tuple[int, object] | None = None
        self.forced_reply: Reply | None = None
        self.export_reply: tuple[int, str | None, bytes] = (200, "application/vnd.ms-excel", XLSX)
        self.listen_keys: list[str] = []
        self._key_counter = 0

    def ws_url(self, path: str = "/market") -> str:
        return self.ws_base + path

    # ---- REST ----------------------------------------------------------------

    def rest_request(self, req: dict) -> None:
        pairs = parse_qsl(req["query"], keep_blank_values=True)
        req["pairs"] = pairs
        req["signature_ok"] = None
        req["json"] = None
        if req["body"]:
            try:
                req["json"] = json.loads(req["body"])
            except ValueError:
                pass
        body = req["json"] if isinstance(req["json"], dict) else None
        if body is not None and "signature" in body:
            fields = sorted((k, value_text(v) if not isinstance(v, list) else ",".join(value_text(e) for e in v))
                            for k, v in body.items() if k != "signature")
            text = "&".join(f"{k}={v}" for k, v in fields)
            req["signed_text"] = text
            req["signature_ok"] = (hmac.compare_digest(bingx_sign(self.secret, text), str(body["signature"]))
                                   and req["headers"].get("x-bx-apikey") == self.api_key)
        elif any(k == "signature" for k, _ in pairs):
            raw = [p for p in req["query"].split("&") if p]
            unsigned = [unquote_plus(p.split("=", 1)[0]) + "=" + unquote_plus(p.split("=", 1)[1] if "=" in p else "")
                        for p in raw if not p.startswith("signature=")]
            text = "&".join(unsigned)
            req["signed_text"] = text
            given = dict(pairs).get("signature", "")
            req["signature_ok"] = (hmac.compare_digest(bingx_sign(self.secret, text), given)
                                   and req["headers"].get("x-bx-apikey") == self.api_key)

    def rest_answer(self, req: dict) -> Reply:
        if req["signature_ok"] is False:
            return Reply.json(200, {"code": 100001, "msg": "Signature verification failed", "data": {}})
        if self.forced_reply is not None:
            return self.forced_reply
        if self.forced_answer is not None:
            status, body = self.forced_answer
            return Reply.json(status, body)
        path, method = req["path"], req["method"]
        params = dict(req["pairs"])
        if path == "/openApi/user/auth/userDataStream":
            if method == "POST":
                with self._lock:
                    self._key_counter += 1
                    key = f"lk-{self._key_counter}"
                self.listen_keys.append(key)
                return Reply.json(200, {"listenKey": key})
            return Reply.json(200, {"code": 0})
        if path == "/openApi/swap/v2/user/income/export":
            status, content_type, body = self.export_reply
            return Reply(status, body, content_type)
        if path == "/openApi/spot/v1/trade/order":
            if params.get("quantity") == "999":
                return Reply.json(200, {"code": 100400, "msg": "insufficient balance"})
            return Reply.json(200, {"code": 0, "msg": "", "data": {"symbol": params.get("symbol"),
                                                                 "orderId": 1730000000000000001,
                                                                 "status": "NEW"}})
        if path == "/openApi/swap/v2/trade/order":
            return Reply.json(200, {"code": 0, "msg": "", "data": {"order": {"orderId": 1730000000000000002,
                                                                             "symbol": params.get("symbol")}}})
        return Reply.json(200, {"code": 0, "msg": "", "data": {}})

    # ---- WebSocket -----------------------------------------------------------

    def subscription(self, path: str, msg: dict) -> Subscription | None:
        if msg.get("reqType") not in ("sub", "unsub"):
            return None
        ack = json.dumps({"id": msg.get("id"), "code": 0, "msg": "", "dataType": msg.get("dataType")},
                         separators=(",", ":"))
        streams = [msg.get("dataType")] if msg.get("reqType") == "sub" else []
        return Subscription(acks=[ack], streams=streams)

    def channel_message(self, path: str, stream: str, i: int) -> str | None:
        return json.dumps({"code": 0, "dataType": stream,
                           "data": {"e": "trade", "s": stream.split("@")[0], "p": "64000.5", "q": "0.010", "i": i}},
                          separators=(",", ":"))

    async def _subscribed(self, ws, path: str, sub: Subscription) -> bool:
        for ack in sub.acks:
            await ws.send(gzip.compress(ack.encode()))
        if self.drop_after_subscribe and sub.drops:
            await ws.close(self.drop_code, self.drop_reason)
            return False
        for stream in sub.streams:
            for i in range(self.push_on_subscribe):
                await ws.send(gzip.compress(self.channel_message(path, stream, i).encode()))
                if self.push_interval:
                    await asyncio.sleep(self.push_interval)
            if self.flood_on_subscribe:
                payload = gzip.compress(self.channel_message(path, stream, 0).encode())
                await flood(ws, payload, self.flood_on_subscribe, binary=True)
        return True

    def push_gzip(self, text: str | bytes) -> None:
        """One gzip-compressed binary frame of `text` to every open socket."""
        data = gzip.compress(text.encode() if isinstance(text, str) else text)
        self.push(data)

    def ping(self) -> None:
        self.push_gzip("Ping")

    def close_all(self) -> None:
        """Ends every open socket from the server side."""

        async def close():
            for ws in list(self._connections):
                await ws.close()

        asyncio.run_coroutine_threadsafe(close(), self._loop).result(5)


# The swap contracts and spot symbols of the product-table fetch, as BingX
# answers them; both requests carry a timestamp.
BingxSim.LISTING_ANY_VALUE = ("timestamp",)
BingxSim.LISTINGS = [
    ("GET", "/openApi/swap/v2/quote/contracts", [], {"code": 0, "msg": "", "data": [
        {"symbol": "ABC-USDT", "displayName": "ABC-USDT", "pricePrecision": 4, "quantityPrecision": 3,
         "tradeMinUSDT": "2", "size": "1"},
        {"symbol": "NCSKABC-USDT", "displayName": "ABC-USDT", "pricePrecision": 0, "quantityPrecision": 0},
        {"symbol": "BTC-USDT", "displayName": "BTC/USDT", "pricePrecision": 1, "quantityPrecision": 4,
         "tradeMinUSDT": "5"}]}),
    # As text: the exchange writes small steps out in full, where Python's
    # json would write 1e-06.
    ("GET", "/openApi/spot/v1/common/symbols", [], Reply(200, b'{"code":0,"data":{"symbols":[{"symbol":"BTC-USDT",'
                                                            b'"tickSize":0.01,"stepSize":0.000001,"minQty":0.00001,'
                                                            b'"minNotional":5}]}}')),
]


if __name__ == "__main__":
    import sys

    serve_forever(BingxSim(), sys.argv[1:])
