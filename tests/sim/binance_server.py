"""A simulated Binance for tests, demos and benchmarks (127.0.0.1 only), on
the shared simulator base (base.py):
  - REST: server time, spot and futures orders, listen keys. Signed requests
    are checked with the secret the simulator was given (HMAC-SHA256 over the
    query or body up to "&signature="); a wrong or missing signature gets
    Binance's -1022 error with status 401.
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
(path, text) and `ws_paths` (one entry per accepted socket). Knobs beyond
the base's:
  - `api_flood`: frames pushed right after a WebSocket-API connect (default
    0), `push_interval` seconds apart
  - `api_silent`: methods the WebSocket API never answers
  - `close_after_subscribe`: the market stream closes after answering, an
    account stream after its first event
  - `listen_key_answer`: the listen key handed out instead of simKey<n>
  - `accept_paths`: further REST paths answered 200 with {"accepted": true}
    once their key and signature check out
"""

from __future__ import annotations

import asyncio
import base64
import hashlib
import hmac
import json
import threading
import time
from urllib.parse import parse_qsl

try:
    from .base import Reply, SimExchange, Subscription
except ImportError:  # run as a script
    from base import Reply, SimExchange, Subscription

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


API_PATHS = ("/ws-api/", "/ws-fapi/", "/ws-dapi/")


def _is_market(path: str) -> bool:
    return path == "/ws" or path.endswith("/ws")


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


class BinanceSim(SimExchange):
    def __init__(self, api_key: str = "sim-key", api_secret: str = "sim-secret", ed25519_public_key: bytes | None = None):
        super().__init__()
        self.api_key = api_key
        self.api_secret = api_secret
        self.ed25519_public_key = ed25519_public_key
        self.listen_key_seq = 0
        self.listen_key_answer = None
        self.api_flood = 0
        self.api_silent: set[str] = set()
        self.accept_paths: set[str] = set()

    # The names the tests and benchmarks use.
    http_url = SimExchange.rest_url
    ws_url = SimExchange.ws_base

    @property
    def http_requests(self) -> list[dict]:
        return self.requests

    @property
    def ws_messages(self) -> list[tuple[str, str]]:
        return self.frames

    @property
    def ws_paths(self) -> list[str]:
        return self.paths

    @property
    def close_after_subscribe(self) -> bool:
        return self.drop_after_subscribe

    @close_after_subscribe.setter
    def close_after_subscribe(self, value: bool) -> None:
        self.drop_after_subscribe = value

    # ---- REST ----

    def rest_request(self, req: dict) -> None:
        # Base URLs of the form {http_url}/m/<tag> let a test tell the
        # markets apart: the tag is recorded and stripped.
        path, tag = req["path"], None
        if path.startswith("/m/"):
            _, _, tag, rest = path.split("/", 3)
            path = "/" + rest
        text = req["query"] if req["method"] in ("GET", "DELETE") else req["body"]
        signed_text, signature = split_signature(text)
        req.update(
            path=path,
            tag=tag,
            params=dict(parse_qsl(signed_text)),
            signature=signature,
            signature_ok=signature is not None and hmac.compare_digest(hmac_hex(self.api_secret, signed_text), signature),
        )

    def status_body(self, code: int):
        return None if code == 204 else {"code": -1000, "msg": "simulated"}

    def rest_answer(self, req: dict) -> Reply:
        path, signature = req["path"], req["signature"]
        if path.endswith("/time"):
            return Reply.json(200, {"serverTime": int(time.time() * 1000)})
        needs_key = path in LISTEN_KEY_PATHS or signature is not None or path.endswith("/order")
        if needs_key and req["headers"].get("x-mbx-apikey") != self.api_key:
            return Reply.json(401, {"code": -2015, "msg": "Invalid API-key, IP, or permissions for action."})
        if path in LISTEN_KEY_PATHS:
            if req["method"] == "POST":
                self.listen_key_seq += 1
                return Reply.json(200, {"listenKey": self.listen_key_answer or f"simKey{self.listen_key_seq}"})
            return Reply.json(200, {})
        if signature is not None and not req["signature_ok"]:
            return Reply.json(401, {"code": -1022, "msg": "Signature for this request is not valid."})
        if path in ("/api/v3/order", "/fapi/v1/order"):
            if signature is None:
                return Reply.json(400, {"code": -1102, "msg": "Mandatory parameter 'signature' was not sent."})
            if req["params"].get("symbol") == "REJECT":
                return Reply.json(400, {"code": -1121, "msg": "Invalid symbol."})
            return Reply.json(200, ORDER_FIXTURE)
        if path == "/api/v3/order/cancelReplace":
            return Reply.json(400, {"code": -2022, "msg": "Order cancel-replace failed.",
                                    "data": {"cancelResult": "FAILURE", "newOrderResult": "NOT_ATTEMPTED",
                                             "cancelResponse": {"code": -2011, "msg": "Unknown order sent."},
                                             "newOrderResponse": None}})
        if path.endswith("/ticker/bookTicker"):
            return Reply.json(200, {"symbol": req["params"].get("symbol"), "bidPrice": "1.0", "askPrice": "1.1"})
        if path == "/api/v3/ticker/price":
            return Reply.json(200, {"symbol": req["params"].get("symbol", "BTCUSDT"), "price": "42000.10"})
        if path in self.accept_paths:
            return Reply.json(200, {"accepted": True})
        return Reply.json(404, {"code": -1, "msg": "not found"})

    # ---- WebSocket side ----

    async def ws_open(self, ws, path: str) -> bool:
        if path.startswith(API_PATHS):
            for i in range(self.api_flood):
                await ws.send(json.dumps({"flood": i}))
                if self.push_interval:
                    await asyncio.sleep(self.push_interval)
        elif _is_market(path):
            pass
        elif path.startswith("/equity/ws/"):
            await ws.send(json.dumps({"stream": path[len("/equity/ws/"):], "data": {"e": "equity"}}))
        elif "/ws/" in path:
            await ws.send(json.dumps(ACCOUNT_EVENT))
            if self.drop_after_subscribe:
                await ws.close()
        else:
            await ws.close(1008, "unknown path")
            return False
        return True

    def subscription(self, path: str, msg: dict) -> Subscription | None:
        if not _is_market(path):
            return None
        streams = msg.get("params", []) if msg.get("method") == "SUBSCRIBE" else []
        return Subscription([json.dumps({"result": None, "id": msg.get("id")})], streams)

    def channel_message(self, path: str, stream: str, i: int) -> str:
        # Trade ids count up, so that a client can tell every event apart
        # and see their order.
        return json.dumps(dict(TRADE_EVENT, s=stream.split("@")[0].upper(), t=TRADE_EVENT["t"] + i))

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

    async def ws_answer(self, ws, path: str, msg: dict) -> None:
        """The WebSocket API."""
        if not path.startswith(API_PATHS):
            return
        method = msg.get("method")
        if method in self.api_silent:
            return
        params = msg.get("params", {})
        if "signature" in params:
            if not self._api_signature_ok(params):
                await ws.send(json.dumps({"id": msg.get("id"), "status": 401,
                                          "error": {"code": -1022, "msg": "Signature for this request is not valid."}}))
                return
        if method == "order.place":
            result = dict(ORDER_FIXTURE, symbol=params.get("symbol"), side=params.get("side"))
        elif method == "session.logon":
            result = {"apiKey": params.get("apiKey"), "authorizedSince": params.get("timestamp")}
        else:
            result = {}
        await ws.send(json.dumps({"id": msg.get("id"), "status": 200, "result": result}))


def _scalar(v) -> str:
    if isinstance(v, bool):
        return "true" if v else "false"
    if isinstance(v, str):
        return v
    return json.dumps(v)


# The instrument lists of the product-table fetch, as Binance answers them.
BinanceSim.LISTINGS = [
    ("GET", "/api/v3/exchangeInfo", [], {"timezone": "UTC", "serverTime": 1765700000000, "symbols": [
        {"symbol": "BTCUSDT", "status": "TRADING", "baseAsset": "BTC", "quoteAsset": "USDT", "filters": [
            {"filterType": "PRICE_FILTER", "minPrice": "0.01000000", "tickSize": "0.01000000"},
            {"filterType": "LOT_SIZE", "minQty": "0.00001000", "stepSize": "0.00001000"},
            {"filterType": "NOTIONAL", "minNotional": "5.00000000", "applyMinToMarket": True}]},
        {"symbol": "ETHBTC", "status": "BREAK", "baseAsset": "ETH", "quoteAsset": "BTC", "filters": [
            {"filterType": "PRICE_FILTER", "tickSize": "0.00001000"},
            {"filterType": "LOT_SIZE", "minQty": "0.00010000", "stepSize": "0.00010000"}]}]}),
    ("GET", "/fapi/v1/exchangeInfo", [], {"timezone": "UTC", "symbols": [
        {"symbol": "BTCUSDT", "contractType": "PERPETUAL", "status": "TRADING", "baseAsset": "BTC",
         "quoteAsset": "USDT", "filters": [{"filterType": "PRICE_FILTER", "tickSize": "0.10"},
                                           {"filterType": "LOT_SIZE", "stepSize": "0.001", "minQty": "0.001"},
                                           {"filterType": "MIN_NOTIONAL", "notional": "100"}]},
        {"symbol": "BTCUSDT_251226", "contractType": "CURRENT_QUARTER", "status": "TRADING", "baseAsset": "BTC",
         "quoteAsset": "USDT", "filters": [{"filterType": "MIN_NOTIONAL", "notional": "5"}]},
        {"symbol": "XAUUSDT", "contractType": "TRADIFI_PERPETUAL", "status": "TRADING", "baseAsset": "XAU",
         "quoteAsset": "USDT", "filters": []}]}),
    ("GET", "/dapi/v1/exchangeInfo", [], {"timezone": "UTC", "symbols": [
        {"symbol": "BTCUSD_PERP", "pair": "BTCUSD", "contractType": "PERPETUAL", "contractStatus": "TRADING",
         "contractSize": 100, "baseAsset": "BTC", "quoteAsset": "USD",
         "filters": [{"filterType": "PRICE_FILTER", "tickSize": "0.1"},
                     {"filterType": "LOT_SIZE", "stepSize": "1", "minQty": "1"}]},
        {"symbol": "BTCUSD_251226", "pair": "BTCUSD", "contractType": "CURRENT_QUARTER",
         "contractStatus": "TRADING", "contractSize": 100, "baseAsset": "BTC", "quoteAsset": "USD"},
        {"symbol": "ETHUSD_PERP", "contractType": "PERPETUAL", "contractStatus": "PENDING_TRADING",
         "baseAsset": "ETH", "quoteAsset": "USD"}]}),
    ("GET", "/eapi/v1/exchangeInfo", [], {"timezone": "UTC", "optionSymbols": [
        {"symbol": "BTC-251226-95000-C", "status": "TRADING", "quoteAsset": "USDT", "unit": 1,
         "filters": [{"filterType": "PRICE_FILTER", "tickSize": "5"},
                     {"filterType": "LOT_SIZE", "stepSize": "0.01", "minQty": "0.01"}]},
        {"symbol": "BTC-251226-90000-P", "status": "UNTRADED", "quoteAsset": "USDT"},
        {"symbol": "BTC-251226-0-C", "status": "TRADING", "quoteAsset": "USDT"},
        {"symbol": "BTC-251226-95000-C-X", "status": "TRADING", "quoteAsset": "USDT"}]}),
    ("GET", "/sapi/v1/equity/market/exchangeInfo", [], {"symbols": [
        {"symbol": "AAPL", "status": "TRADING", "stepSize": "0.0001", "minQty": "0.0001", "minNotional": "1"}]}),
]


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
