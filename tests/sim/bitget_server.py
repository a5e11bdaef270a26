"""A simulated Bitget host on 127.0.0.1 for tests and benchmarks, on the
shared simulator base (base.py).

WebSocket side, one listener for every path (/v2/ws/public, /v2/ws/private,
/v3/ws/public, /v3/ws/private):
  - "login": args[0] holds apiKey, passphrase, timestamp (Unix seconds,
    within 30 s of now) and sign, the base64 HMAC-SHA256 of timestamp +
    "GET" + "/user/verify" under the simulator's secret; the result lands in
    `logins` and is answered by `login_mode` ("accept" gives
    {"event":"login","code":0}, "reject" an error event with code 30005).
  - "subscribe"/"unsubscribe": one {"event": op, "arg": arg} per argument;
    each subscribed argument is a stream whose pushes are snapshots of it.
  - the text "ping": answered with the text "pong".
  - "trade": answered like Bitget, the classic form (V2) with "arg" and the
    order ids in each argument's params, the UTA form (V3) with the id,
    topic and category echoed and the order ids in "args".
REST side: every request is recorded; ACCESS-SIGN is recomputed over
timestamp + method + request target (path and query as sent) + body into
`signature_ok`, with the key and passphrase checked. Routes:
  a bad signature                          400, code 40009 "sign signature error"
  /api/v2/spot/trade/place-order           an order ack (400 with code 43012 when size is "999")
  /api/v2/mix/order/place-order            an order ack
  /api/v2/spot/market/tickers              one ticker
  anything else                            {"code":"00000","msg":"success","data":{}}
  (with `forced_answer` (status, body) set, every signed-or-not request past
  the signature check gets that answer)
plus the base's /status/<n> (a "00000" envelope with that status), /empty,
/html, /stall and /drop.
"""

from __future__ import annotations

import base64
import hashlib
import hmac
import json
import sys
import time

try:
    from .base import Reply, SimExchange, Subscription, serve_forever
except ImportError:  # run as a script from tests/sim
    from base import Reply, SimExchange, Subscription, serve_forever

ORDER_ID = "1213193981948866560"


def bitget_sign(secret: str, prehash: str) -> str:
    return base64.b64encode(hmac.new(secret.encode(), prehash.encode(), hashlib.sha256).digest()).decode()


def now_ms() -> int:
    return int(time.time() * 1000)


def envelope(data, code: str = "00000", msg: str = "success") -> dict:
    return {"code": code, "msg": msg, "requestTime": now_ms(), "data": data}


class BitgetSim(SimExchange):
    def __init__(self, api_key: str = "sim-key", secret: str = "sim-secret", passphrase: str = "sim-pass"):
        self.api_key = api_key
        self.secret = secret
        self.passphrase = passphrase
        super().__init__()

    def _defaults(self) -> None:
        super()._defaults()
        self.push_on_subscribe = 0
        self.forced_answer: tuple[int, dict] | None = None

    def ws_url(self, path: str = "/v2/ws/public") -> str:
        return self.ws_base + path

    # ---- REST ----------------------------------------------------------------

    def rest_request(self, req: dict) -> None:
        headers = req["headers"]
        sign = headers.get("access-sign")
        req["signature_ok"] = None
        if sign is not None:
            prehash = headers.get("access-timestamp", "") + req["method"] + req["target"] + req["body"]
            req["signature_ok"] = (headers.get("access-key") == self.api_key
                                   and headers.get("access-passphrase") == self.passphrase
                                   and hmac.compare_digest(sign, bitget_sign(self.secret, prehash)))

    def status_body(self, code: int):
        return envelope(None)

    def rest_answer(self, req: dict) -> Reply:
        if req["signature_ok"] is False:
            return Reply.json(400, envelope(None, "40009", "sign signature error"))
        if self.forced_answer is not None:
            return Reply.json(*self.forced_answer)
        path = req["path"]
        if path in ("/api/v2/spot/trade/place-order", "/api/v2/mix/order/place-order"):
            order = json.loads(req["body"] or "{}")
            if order.get("size") == "999":
                return Reply.json(400, envelope(None, "43012", "Insufficient balance"))
            return Reply.json(200, envelope({"orderId": ORDER_ID, "clientOid": order.get("clientOid", "")}))
        if path == "/api/v2/spot/market/tickers":
            return Reply.json(200, envelope([{"symbol": "BTCUSDT", "lastPr": "60000.5", "bidPr": "60000.4",
                                              "askPr": "60000.6", "ts": "1700000000000"}]))
        return Reply.json(200, envelope({}))

    # ---- WebSocket -----------------------------------------------------------

    def is_login(self, msg: dict) -> bool:
        return msg.get("op") == "login"

    def login_ok(self, msg: dict) -> bool:
        args = msg.get("args") or [{}]
        arg = args[0] if isinstance(args[0], dict) else {}
        ts = str(arg.get("timestamp", ""))
        return (ts.isdigit() and abs(int(ts) - time.time()) <= 30
                and arg.get("apiKey") == self.api_key
                and arg.get("passphrase") == self.passphrase
                and hmac.compare_digest(str(arg.get("sign", "")), bitget_sign(self.secret, ts + "GET/user/verify")))

    def login_answer(self, accepted: bool) -> str:
        if accepted:
            return json.dumps({"event": "login", "code": 0})
        return json.dumps({"event": "error", "code": 30005, "msg": "Invalid sign"})

    def subscription(self, path: str, msg: dict) -> Subscription | None:
        op = msg.get("op")
        if op not in ("subscribe", "unsubscribe"):
            return None
        args = [a for a in msg.get("args") or [] if isinstance(a, dict)]
        acks = [json.dumps({"event": op, "arg": a}) for a in args]
        streams = [json.dumps(a, separators=(",", ":")) for a in args] if op == "subscribe" else []
        return Subscription(acks, streams=streams, drops=op == "subscribe")

    def channel_message(self, path: str, stream: str, i: int) -> str | None:
        arg = json.loads(stream)
        row = {"instId": arg.get("instId") or arg.get("symbol") or "default", "lastPr": "60000.5",
               "bidPr": "60000.4", "askPr": "60000.6", "ts": "1700000000000"}
        return json.dumps({"action": "snapshot", "arg": arg, "data": [row], "ts": 1700000000000 + i},
                          separators=(",", ":"))

    async def ws_text(self, ws, path: str, text: str) -> None:
        if text == "ping":
            await ws.send("pong")

    async def ws_answer(self, ws, path: str, msg: dict) -> None:
        if msg.get("op") != "trade":
            return
        if "topic" in msg:  # the unified account's order entry
            orders = msg.get("args") if isinstance(msg.get("args"), list) else []
            data = [{"orderId": ORDER_ID, "clientOid": o.get("clientOid", "") if isinstance(o, dict) else ""}
                    for o in orders]
            answer = {"event": "trade", "id": msg.get("id"), "topic": msg.get("topic"), "args": data,
                      "code": "0", "msg": "success", "ts": str(now_ms())}
            if "category" in msg:
                answer["category"] = msg["category"]
            await ws.send(json.dumps(answer))
            return
        args = []
        for a in msg.get("args") or []:
            if not isinstance(a, dict):
                continue
            params = a.get("params") if isinstance(a.get("params"), dict) else {}
            args.append({"id": a.get("id"), "instType": a.get("instType"), "channel": a.get("channel"),
                         "instId": a.get("instId"),
                         "params": {"orderId": ORDER_ID, "clientOid": params.get("clientOid", "")}})
        await ws.send(json.dumps({"event": "trade", "arg": args, "code": 0, "msg": "Success", "ts": now_ms()}))


def serve_forever_in_child() -> None:
    """Benchmark entry point (see base.serve_forever)."""
    serve_forever(BitgetSim(), sys.argv[1:])


# The instrument lists of the product-table fetch, as Bitget answers them.
def _listing(data: list) -> dict:
    return {"code": "00000", "msg": "success", "requestTime": 1765700000000, "data": data}


BitgetSim.LISTINGS = [
    ("GET", "/api/v3/market/instruments", [("category", "SPOT")], _listing([
        {"symbol": "BTCUSDT", "category": "SPOT", "baseCoin": "BTC", "quoteCoin": "USDT", "minOrderQty": "0.000001",
         "minOrderAmount": "1", "pricePrecision": "2", "quantityPrecision": "6", "status": "online"},
        {"symbol": "ETHUSDT", "category": "SPOT", "baseCoin": "ETH", "quoteCoin": "USDT", "pricePrecision": "2",
         "quantityPrecision": "4", "status": "Online"},
        {"symbol": "HALTUSDT", "category": "SPOT", "baseCoin": "HALT", "quoteCoin": "USDT", "status": "halt"},
        {"symbol": "NOSTATUSUSDT", "category": "SPOT", "baseCoin": "NOSTATUS", "quoteCoin": "USDT"}])),
    ("GET", "/api/v2/mix/market/contracts", [("productType", "USDT-FUTURES")], _listing([
        {"symbol": "BTCUSDT", "baseCoin": "BTC", "quoteCoin": "USDT", "minTradeNum": "0.0001", "pricePlace": "1",
         "volumePlace": "4", "sizeMultiplier": "0.0001", "symbolType": "perpetual", "minTradeUSDT": "5",
         "symbolStatus": "normal", "status": "maintain"},
        {"symbol": "BTCUSDT1226", "baseCoin": "BTC", "quoteCoin": "USDT", "minTradeNum": "0.001", "pricePlace": "1",
         "volumePlace": "3", "sizeMultiplier": "0.001", "symbolType": "delivery", "minTradeUSDT": "5",
         "symbolStatus": "normal"},
        {"symbol": "OFFUSDT", "baseCoin": "OFF", "quoteCoin": "USDT", "symbolStatus": "off"}])),
    ("GET", "/api/v3/market/instruments", [("category", "COIN-FUTURES")], _listing([
        {"symbol": "BTCUSD", "category": "COIN-FUTURES", "baseCoin": "BTC", "quoteCoin": "USD", "type": "perpetual",
         "pricePrecision": "1", "quantityPrecision": "0", "minOrderQty": "1", "status": "online"},
        {"symbol": "BTCUSDH26", "category": "COIN-FUTURES", "baseCoin": "BTC", "quoteCoin": "USD",
         "type": "delivery", "pricePrecision": "1", "quantityPrecision": "0", "status": "online"},
        {"symbol": "ETHUSD", "category": "COIN-FUTURES", "baseCoin": "ETH", "quoteCoin": "USD", "status": ""}])),
    ("GET", "/api/v3/market/instruments", [("category", "USDC-FUTURES")], _listing([
        {"symbol": "BTCPERP", "category": "USDC-FUTURES", "baseCoin": "BTC", "quoteCoin": "USDC",
         "pricePrecision": "1", "quantityPrecision": "4", "minOrderQty": "0.0001", "minOrderAmount": "5",
         "status": "online"}])),
]


if __name__ == "__main__":
    serve_forever_in_child()
